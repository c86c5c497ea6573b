#pragma once
// The window "Download file" that shows the download of an update package: the address, the file it
// is saved as and a progress bar. The download runs in a thread of its own while this window keeps the
// program responsive; Cancel ends it.

#include <atomic>
#include <string>

#include "foundation/gui/GuiUtils.h"
#include "platform/HttpClient.h"

class QLineEdit;
class QProgressBar;
class QPushButton;

class TDownload : public TDialogBase
{
public:
    explicit TDownload(QWidget* parent = nullptr);
    // Downloads AUrl into AFilename with the digest check CheckHash (0 none, 1 MD5, 2 SHA-256); true only
    // for a complete download that passed the check, else false with the reason in ErrorMsg.
    bool Execute(const std::string& ATitle, const std::string& AURL, const std::string& AFilename,
                 const THttpProxyParams& AProxyPar, const THttpSSLParams& ASSLParams, int CheckHash,
                 std::string& ErrorMsg);
    // Milliseconds without a received byte after which the download fails.
    int ReadTimeoutMs = 30000;
    // Called while the download runs (tests look at the window then).
    static void SetRunningHook(std::function<void(TDownload*)> hook);

protected:
    QString FocusedHint() const override;
    void reject() override;

private:
    QLineEdit* edUrl;
    QLineEdit* edFile;
    QProgressBar* pbDownload;
    QPushButton* btCancel;
    std::atomic<bool> FCancel{false};
};

bool DownloadFile(const std::string& ATitle, const std::string& AUrl, const std::string& AFilename,
                  std::string& ErrorMsg, int CheckHash, const THttpSSLParams& ASSLParams,
                  const THttpProxyParams& AProxyPar, int readTimeoutMs = 30000);
// The download window shown now (nullptr when none).
TDownload* CurrentDownload();
