#pragma once
// The offer of a newer version: download it now ("Yes"), never offer this version again ("No", only
// for the weekly check) or ask again later ("Later", also when it closes by itself after 10 seconds).
// "Yes" hands back whether older downloads are deleted and how the download is verified.

#include <string>

#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/ShowMessageDlg.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;

class TUpdateDialog : public TDialogBase
{
public:
    explicit TUpdateDialog(QWidget* parent = nullptr);
    ~TUpdateDialog() override;
    // CheckHash: 0 no check, 1 MD5, 2 SHA-256. Both values are written back only for mrYes.
    TModalResult Execute(const std::string& AVersion, bool ShowNeg, bool AutoClose, bool& CleanDownload,
                         int& CheckHash);
    // The dialog shown now (nullptr when none).
    static TUpdateDialog* Current();

private:
    QLabel* laVersion;
    QLabel* laQuestion;
    QCheckBox* cbDelete;
    QRadioButton* rbNone;
    QRadioButton* rbMd5;
    QRadioButton* rbSha256;
    QPushButton* btYes;
    QPushButton* btNo;
    QPushButton* btLater;
    QTimer* tmClose;
};

TModalResult ShowUpdateDialog(const std::string& AVersion, bool ShowNeg, bool AutoClose, int& CheckHash,
                              bool& CleanDownload);
// Brings the update dialog to the front while it is shown and active.
void BringUpdateDialogToFront();
