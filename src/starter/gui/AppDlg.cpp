#include "starter/gui/AppDlg.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "foundation/IniFileUtils.h"
#include "foundation/ListUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/WinExecute.h"
#include "foundation/gui/HListBoxWidgets.h"
#include "foundation/gui/NewPwdDlg.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "rtl/Gettext.h"

namespace fs = std::filesystem;

namespace {

template <typename T> T* Named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The program of a command line: its first item, blanks separating and double quotes grouping.
std::string FirstItem(const std::string& cmdLine)
{
    const std::vector<std::string> argv = CommandLineToArgv(cmdLine);
    return argv.empty() ? std::string() : argv.front();
}

bool IsProgramFile(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

} // namespace

TAppDialog::TAppDialog(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("AppDialog"));
    setWindowTitle(TrQ("Start an application under different user account"));
    auto* top = new QVBoxLayout(this);
    auto* accountRow = new QHBoxLayout;
    auto* accountLabel = new QLabel(TrQ("User account:"), this);
    edAccount = Named(new QLineEdit(this), "edAccount");
    accountLabel->setBuddy(edAccount);
    accountRow->addWidget(accountLabel);
    accountRow->addWidget(edAccount, 1);
    top->addLayout(accountRow);

    auto* fileMgrBox = new QGroupBox(TrQ("User selected file manager"), this);
    auto* fl = new QHBoxLayout(fileMgrBox);
    edFileMgr = Named(new QLineEdit(fileMgrBox), "edFileMgr");
    edFileMgr->setToolTip(TrQ("User selected file manager"));
    bbSelFileMgr = Named(new QPushButton(QStringLiteral("…"), fileMgrBox), "bbSelFileMgr");
    bbSelFileMgr->setToolTip(TrQ("Select file manager"));
    bbStartFileMgr = Named(new QPushButton(TrQ("Start"), fileMgrBox), "bbStartFileMgr");
    bbStartFileMgr->setToolTip(TrQ("Run file manager"));
    fl->addWidget(edFileMgr, 1);
    fl->addWidget(bbSelFileMgr);
    fl->addWidget(bbStartFileMgr);
    top->addWidget(fileMgrBox);

    auto* appBox = new QGroupBox(TrQ("Other application"), this);
    auto* al = new QHBoxLayout(appBox);
    cbApp = Named(new QComboBox(appBox), "cbApp");
    cbApp->setEditable(true);
    cbApp->setInsertPolicy(QComboBox::NoInsert);
    cbApp->setToolTip(TrQ("Other application"));
    bbSelApp = Named(new QPushButton(QStringLiteral("…"), appBox), "bbSelApp");
    bbSelApp->setToolTip(TrQ("Select application"));
    bbStartApp = Named(new QPushButton(TrQ("Start"), appBox), "bbStartApp");
    bbStartApp->setToolTip(TrQ("Run selected application"));
    al->addWidget(cbApp, 1);
    al->addWidget(bbSelApp);
    al->addWidget(bbStartApp);
    top->addWidget(appBox);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    CloseBtn = Named(new QPushButton(TrQ("Close"), this), "CloseBtn");
    for (QPushButton* b : {bbSelFileMgr, bbSelApp})
        b->setFixedWidth(32);
    for (QPushButton* b : {bbSelFileMgr, bbStartFileMgr, bbSelApp, bbStartApp})
        b->setAutoDefault(false);
    CloseBtn->setDefault(true);
    bottom->addWidget(CloseBtn);
    top->addLayout(bottom);
    resize(560, sizeHint().height());

    connect(bbStartFileMgr, &QPushButton::clicked, this, [this] {
        FMode = amFileMgr;
        accept();
    });
    connect(bbStartApp, &QPushButton::clicked, this, [this] {
        FMode = amApp;
        accept();
    });
    connect(bbSelFileMgr, &QPushButton::clicked, this,
            [this] { GuardSlot([this] { SelectProgram(true); }); });
    connect(bbSelApp, &QPushButton::clicked, this, [this] { GuardSlot([this] { SelectProgram(false); }); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TAppDialog::~TAppDialog()
{
    try {
        SaveToIni();
    } catch (const std::exception&) {
        // the dialog's state is a convenience: a settings file that cannot be written loses it
    }
}

void TAppDialog::LoadFromIni(const std::string& AIniName, const std::string& ASection)
{
    FIniName = AIniName;
    FSection = ASection;
    if (FIniName.empty())
        return;
    std::error_code ec;
    if (!fs::exists(FIniName, ec))
        return;
    auto ini = TUnicodeIniFile::CreateForRead(FIniName);
    TStringList history;
    LoadHistoryFromIni(ini, FSection, "App", history, DefaultHistoryCount, false);
    SetComboItems(cbApp, history);
    const int left = ini.ReadInteger(FSection, "Left", x());
    const int top = ini.ReadInteger(FSection, "Top", y());
    resize(ini.ReadInteger(FSection, "Width", width()), ini.ReadInteger(FSection, "Height", height()));
    move(left, top);
    edFileMgr->setText(QStr(ini.ReadString(FSection, "FileManager", "")));
    cbApp->setCurrentText(QStr(ini.ReadString(FSection, "Application", "")));
}

void TAppDialog::SaveToIni()
{
    if (FIniName.empty())
        return;
    auto ini = TUnicodeIniFile::CreateForWrite(FIniName, false);
    SaveHistoryToIni(ini, FSection, "App", true, ComboItems(cbApp), DefaultHistoryCount, false);
    ini.WriteInteger(FSection, "Top", y());
    ini.WriteInteger(FSection, "Left", x());
    ini.WriteInteger(FSection, "Height", height());
    ini.WriteInteger(FSection, "Width", width());
    ini.WriteString(FSection, "FileManager", StdStr(edFileMgr->text()));
    ini.WriteString(FSection, "Application", StdStr(cbApp->currentText()));
    ini.UpdateFile();
}

void TAppDialog::SelectProgram(bool fileManager)
{
    const std::string current =
        fileManager ? StdStr(edFileMgr->text()) : FirstItem(StdStr(cbApp->currentText()));
    std::string dir = current.empty() ? std::string("/usr/bin") : fs::path(current).parent_path().string();
    const QString chosen = QFileDialog::getOpenFileName(this, windowTitle(), QStr(dir),
                                                        TrQ("Programs") + QStringLiteral(" (*);;") +
                                                            TrQ("all") + QStringLiteral(" (*)"));
    if (chosen.isEmpty())
        return;
    if (fileManager)
        edFileMgr->setText(chosen);
    else
        AddToHistoryCombo(cbApp, QuoteIfSpace(StdStr(chosen)));
}

void TAppDialog::accept()
{
    if (FMode == amFileMgr && !IsProgramFile(StdStr(edFileMgr->text()))) {
        ErrorDialog(_("Please specify a file manager!"));
        edFileMgr->setFocus();
        return;
    }
    if (FMode == amApp && !IsProgramFile(FirstItem(StdStr(cbApp->currentText())))) {
        ErrorDialog(_("Please specify an application!"));
        cbApp->setFocus();
        return;
    }
    TDialogBase::accept();
}

bool TAppDialog::Execute(std::string& User, std::string& Pwd, std::string& App)
{
    edAccount->setText(QStr(User));
    if (exec() != QDialog::Accepted)
        return false;
    const std::string account = StdStr(edAccount->text());
    if (Pwd.empty() || !utf8::SameText(account, User)) {
        std::string pwd;
        if (!AskAccountPassword(std::string(_("Password for user: ")) + account, pwd))
            return false;
        Pwd = pwd;
    }
    User = account;
    App = FMode == amApp ? StdStr(cbApp->currentText()) : StdStr(edFileMgr->text());
    if (FMode == amApp)
        AddToHistoryCombo(cbApp, App);
    return true;
}

bool AskAccountPassword(const std::string& Title, std::string& Pwd)
{
    return AskNewPasswordAnsi(Title, Pwd, false, false, 8);
}
