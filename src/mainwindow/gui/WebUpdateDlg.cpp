#include "mainwindow/gui/WebUpdateDlg.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <memory>
#include <mutex>
#include <thread>

#include "mainwindow/UpdateCheck.h"

namespace {

TDownload* Current = nullptr;
std::function<void(TDownload*)> RunningHook;

} // namespace

TDownload::TDownload(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("Download"));
    setWindowTitle(TrQ("Download file"));
    edUrl = new QLineEdit(this);
    edUrl->setObjectName(QStringLiteral("edUrl"));
    edUrl->setReadOnly(true);
    edFile = new QLineEdit(this);
    edFile->setObjectName(QStringLiteral("edFile"));
    edFile->setReadOnly(true);
    pbDownload = new QProgressBar(this);
    pbDownload->setObjectName(QStringLiteral("pbDownload"));
    pbDownload->setRange(0, 100);
    pbDownload->setValue(0);
    btCancel = new QPushButton(TrQ("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    connect(btCancel, &QPushButton::clicked, this, [this] { FCancel = true; });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(TrQ("Download from URL:"), this));
    layout->addWidget(edUrl);
    layout->addWidget(new QLabel(TrQ("Save as:"), this));
    layout->addWidget(edFile);
    layout->addSpacing(6);
    layout->addWidget(pbDownload);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    resize(520, sizeHint().height());
}

QString TDownload::FocusedHint() const
{
    // the boxes have no hints of their own: their captions tell what they hold
    const QWidget* w = focusWidget();
    if (w == edUrl)
        return TrQ("Download from URL:") + QLatin1Char(' ') + edUrl->text();
    if (w == edFile)
        return TrQ("Save as:") + QLatin1Char(' ') + edFile->text();
    return TDialogBase::FocusedHint();
}

void TDownload::reject()
{
    // Esc and the title bar's close button cancel the download; the window closes when it has ended
    FCancel = true;
}

bool TDownload::Execute(const std::string& ATitle, const std::string& AURL, const std::string& AFilename,
                        const THttpProxyParams& AProxyPar, const THttpSSLParams& ASSLParams, int CheckHash,
                        std::string& ErrorMsg)
{
    setWindowTitle(QStr(ATitle));
    edUrl->setText(QStr(AURL));
    edFile->setText(QStr(AFilename));
    ErrorMsg.clear();
    FCancel = false;
    show();
    raise();

    // the thread reports what arrived; this window draws it
    struct TShared
    {
        std::mutex Lock;
        int64_t Received = 0;
        int64_t Expected = 0;
        std::atomic<bool> Done{false};
        bool Result = false;
        std::string Error;
    };
    auto shared = std::make_shared<TShared>();
    TDownloadRequest request;
    request.Url = AURL;
    request.FileName = AFilename;
    request.CheckHash = CheckHash;
    request.Ssl = ASSLParams;
    request.Proxy = AProxyPar;
    request.ReadTimeoutMs = ReadTimeoutMs;
    request.Cancel = &FCancel;
    request.Progress = [shared](int64_t received, int64_t expected) {
        std::lock_guard<std::mutex> lock(shared->Lock);
        shared->Received = received;
        shared->Expected = expected;
    };
    std::thread worker([shared, request] {
        std::string error;
        const bool ok = DownloadUpdateFile(request, error);
        {
            std::lock_guard<std::mutex> lock(shared->Lock);
            shared->Result = ok;
            shared->Error = error;
        }
        shared->Done = true;
    });
    Current = this;
    bool hooked = false;
    while (!shared->Done) {
        {
            std::lock_guard<std::mutex> lock(shared->Lock);
            if (shared->Expected > 0)
                pbDownload->setValue(static_cast<int>(shared->Received * 100 / shared->Expected));
        }
        if (!hooked && RunningHook) {
            hooked = true;
            RunningHook(this);
        }
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    worker.join();
    Current = nullptr;
    pbDownload->setValue(100);
    hide();
    ErrorMsg = shared->Error;
    return shared->Result;
}

void TDownload::SetRunningHook(std::function<void(TDownload*)> hook)
{
    RunningHook = std::move(hook);
}

TDownload* CurrentDownload()
{
    return Current;
}

bool DownloadFile(const std::string& ATitle, const std::string& AUrl, const std::string& AFilename,
                  std::string& ErrorMsg, int CheckHash, const THttpSSLParams& ASSLParams,
                  const THttpProxyParams& AProxyPar, int readTimeoutMs)
{
    auto dlg = std::make_unique<TDownload>();
    dlg->ReadTimeoutMs = readTimeoutMs;
    return dlg->Execute(ATitle, AUrl, AFilename, AProxyPar, ASSLParams, CheckHash, ErrorMsg);
}
