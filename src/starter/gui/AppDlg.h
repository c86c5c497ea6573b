#pragma once
// The dialog that starts a file manager or another program under the account of a backup group, for
// example to look at backup destinations that only that account can reach.

#include <string>

#include "foundation/gui/GuiUtils.h"

class QComboBox;
class QLineEdit;
class QPushButton;

enum TAppMode
{
    amFileMgr,
    amApp,
};

class TAppDialog : public TDialogBase
{
public:
    explicit TAppDialog(QWidget* parent = nullptr);
    // Writes the dialog's state back into the settings file given to LoadFromIni.
    ~TAppDialog() override;

    // Remembers the settings file and section and reads the dialog's state from them.
    void LoadFromIni(const std::string& AIniName, const std::string& ASection);
    // True when a program is to be started: User, Pwd and App then hold the account, its password
    // (asked for when none was given or the account was changed) and the command line.
    bool Execute(std::string& User, std::string& Pwd, std::string& App);
    TAppMode Mode() const { return FMode; }

protected:
    void accept() override;

private:
    void SelectProgram(bool fileManager);
    void SaveToIni();
    std::string FIniName, FSection;
    TAppMode FMode = amFileMgr;
    QLineEdit* edAccount;
    QLineEdit* edFileMgr;
    QPushButton* bbSelFileMgr;
    QPushButton* bbStartFileMgr;
    QComboBox* cbApp;
    QPushButton* bbSelApp;
    QPushButton* bbStartApp;
    QPushButton* CloseBtn;
};

// The new-password dialog without repeat field and show button (strength counted from 8
// characters); true on OK.
bool AskAccountPassword(const std::string& Title, std::string& Pwd);
