#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

#include "foundation/IniFileUtils.h"
#include "foundation/WinShell.h"
#include "foundation/gui/NumberEd.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "scheduling/gui/TaskSchedDlg.h"
#include "starter/gui/AppDlg.h"
#include "starter/gui/ShortcutDlg.h"
#include "starter/gui/StarterMain.h"
#include "support/Files.h"
#include "support/Sandbox.h"
#include "support/SchedulerConnections.h"
#include "support/gui/GuiTestUtil.h"
#include "support/gui/Screenshots.h"

namespace {

// Processes that are never started: the window tests do not run groups.
class TNoProcesses : public IStarterProcesses
{
public:
    TProcessHandle Start(const std::string&, const std::string&, const std::string&,
                         const std::vector<std::string>& Argv) override
    {
        Started.push_back(Argv);
        throw EProcessError("not started", 2);
    }
    uint32_t Wait(TProcessHandle, int) override { return 0; }
    std::vector<std::vector<std::string>> Started;
};

// Two groups with tasks, as a user would have set them up.
void FillGroups(TStarterSettings& s)
{
    s.Groups.push_back(std::make_unique<TTaskProperties>("Nightly"));
    auto& a = *s.Groups.back();
    a.User = "backup";
    a.Pwd = "secret";
    a.PwdPrompt = false;
    a.ParProc = true;
    a.StartDelay = 30;
    a.Status = 3;
    a.Delay = 7;
    a.AddTask("/home/u/Documents/Vastrel/Documents.buj", true);
    a.AddTask("/home/u/Documents/Vastrel/Photos.buj", false);
    a.AddTask("/home/u/Documents/Vastrel/Mail archive.buj", true);
    s.Groups.push_back(std::make_unique<TTaskProperties>("Weekly full"));
    auto& b = *s.Groups.back();
    b.User = "archive";
    b.AddTask("/home/u/Documents/Vastrel/Everything.buj", true);
}

class StarterMainTest : public SandboxTest
{
protected:
    void SetUp() override
    {
        starter.Location.SettingsDir = sandbox.Path("settings/");
        starter.Location.IniName = starter.Location.SettingsDir + "QvStarter.ini";
        std::filesystem::create_directories(starter.Location.SettingsDir);
        FillGroups(starter.Settings);
        form = std::make_unique<TMainForm>(starter);
        form->show();
    }
    template <typename T> T* W(const char* name) { return Find<T>(form.get(), name); }

    TGuiStarterHost host;
    TNoProcesses processes;
    TStarter starter{host, processes, nullptr};
    std::unique_ptr<TMainForm> form;
};

TEST_F(StarterMainTest, ShowsAGroupAndStoresEditsBackBeforeAnotherGroupIsShown)
{
    EXPECT_EQ(W<QComboBox>("cbTasks")->count(), 2);
    EXPECT_EQ(W<QLineEdit>("edAccount")->text(), "backup");
    EXPECT_TRUE(W<QRadioButton>("rbPwdFixed")->isChecked());
    EXPECT_TRUE(W<QWidget>("paStat")->isVisible()) << "status mode 3 shows the display time";
    EXPECT_EQ(W<TRangeEdit>("reWait")->Value(), 7);
    QListWidget* list = W<QListWidget>("lbTasks");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->currentRow(), 0);

    // edit the account of the first group, move a task, then add a new group
    W<QLineEdit>("edAccount")->setText("nightly");
    list->setCurrentRow(2);
    QTest::mouseClick(W<QPushButton>("UpBtn"), Qt::LeftButton);
    EXPECT_EQ(list->currentRow(), 1) << "the moved task stays selected";
    WhenModal([](QWidget* dlg) {
        ASSERT_NE(dlg, nullptr);
        auto* combo = dlg->findChild<QComboBox*>();
        ASSERT_NE(combo, nullptr);
        combo->setCurrentText("Monthly");
        QTest::keyClick(dlg, Qt::Key_Return);
    });
    QTest::mouseClick(W<QPushButton>("bbNewGroup"), Qt::LeftButton);
    ASSERT_EQ(starter.Settings.Groups.size(), 3u);
    EXPECT_EQ(form->TaskIndex(), 2);
    EXPECT_EQ(W<QLineEdit>("edAccount")->text(), "");
    EXPECT_TRUE(W<QRadioButton>("rbPwdPrompt")->isChecked()) << "no password: prompt";
    const TTaskProperties& a = *starter.Settings.Groups[0];
    EXPECT_EQ(a.User, "nightly");
    ASSERT_EQ(a.Tasks.size(), 3u);
    EXPECT_EQ(a.Tasks[1].FileName, "/home/u/Documents/Vastrel/Mail archive.buj");
    EXPECT_EQ(a.Tasks[2].FileName, "/home/u/Documents/Vastrel/Photos.buj");
    EXPECT_FALSE(a.Tasks[2].Enabled) << "the tick moves with its task";

    // an existing name (other case) offers to edit that group
    QueueMsgDialogAnswer(mrYes);
    WhenModal([](QWidget* dlg) {
        ASSERT_NE(dlg, nullptr);
        dlg->findChild<QComboBox*>()->setCurrentText("weekly FULL");
        QTest::keyClick(dlg, Qt::Key_Return);
    });
    QTest::mouseClick(W<QPushButton>("bbNewGroup"), Qt::LeftButton);
    EXPECT_EQ(starter.Settings.Groups.size(), 3u);
    EXPECT_EQ(form->TaskIndex(), 1);
    EXPECT_EQ(W<QLineEdit>("edAccount")->text(), "archive");
}

TEST_F(StarterMainTest, DelayControlsFollowParallelProcessingAndKeepTheDelay)
{
    auto* parallel = W<QCheckBox>("cbParallel");
    auto* delay = W<QCheckBox>("cbDelay");
    auto* value = W<TRangeEdit>("reDelay");
    EXPECT_TRUE(delay->isEnabled());
    EXPECT_TRUE(delay->isChecked());
    EXPECT_TRUE(value->isEnabled());
    QTest::mouseClick(parallel, Qt::LeftButton);
    EXPECT_FALSE(delay->isEnabled());
    EXPECT_FALSE(value->isEnabled());
    form->StoreGroup();
    EXPECT_FALSE(starter.Settings.Groups[0]->ParProc);
    EXPECT_EQ(starter.Settings.Groups[0]->StartDelay, 30) << "the stored delay stays";

    // ticking the delay while it is 0 proposes 20 seconds
    QTest::mouseClick(parallel, Qt::LeftButton);
    value->SetValue(0);
    form->UpdateDelayControls();
    EXPECT_FALSE(delay->isChecked());
    QTest::mouseClick(delay, Qt::LeftButton);
    EXPECT_EQ(value->Value(), 20);
    EXPECT_TRUE(value->isEnabled());
}

TEST_F(StarterMainTest, ClosingSavesTheGroupsToTheSettingsFile)
{
    W<QLineEdit>("edAccount")->setText("nightly");
    W<QRadioButton>("rgStatus4")->click();
    W<QCheckBox>("cbSplash")->click();
    form->close();
    TStarterSettings read;
    LoadStarterSettings(starter.Location.IniName, "", read);
    ASSERT_EQ(read.Groups.size(), 2u);
    EXPECT_EQ(read.Groups[0]->User, "nightly");
    EXPECT_EQ(read.Groups[0]->Pwd, "secret");
    EXPECT_EQ(read.Groups[0]->Status, 4);
    EXPECT_TRUE(read.Groups[0]->NoSplash);
    EXPECT_EQ(read.LastTask, "Nightly");
}

TEST_F(StarterMainTest, EditingATaskWithoutTasksOrMainProgramReportsAndStartsNothing)
{
    // the group without tasks
    form->ShowGroup(1);
    W<QListWidget>("lbTasks")->clear();
    ClearMsgDialogLog();
    QueueMsgDialogAnswer(mrOk);
    QTest::mouseClick(W<QPushButton>("bbEdit"), Qt::LeftButton);
    ASSERT_EQ(MsgDialogLog().size(), 1u);
    EXPECT_EQ(MsgDialogLog()[0].Text, "No backup tasks specified!");
    EXPECT_TRUE(processes.Started.empty());
}

TEST_F(StarterMainTest, TheErrorReportIsEditedInTheMailDialogAndSwitchesTheBox)
{
    starter::TMailData& m = starter.Settings.MailData;
    m.SMTP = "mail.example.org";
    m.Username = "starter";
    m.Recipients = "admin@example.org";
    m.Sender = "starter@example.org";
    auto* box = W<QCheckBox>("cbMail");
    ASSERT_FALSE(box->isChecked());

    // ticking the box opens the settings; Cancel leaves it unticked
    WhenModal([](QWidget* dlg) {
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->objectName(), "MailDialog");
        EXPECT_TRUE(Find<QWidget>(dlg, "lbAttach")->isHidden()) << "no attachments in the error report";
        EXPECT_EQ(Find<QComboBox>(dlg, "edServer")->currentText(), "mail.example.org");
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(m.Enabled);

    // OK with "Only on errors" switches the report on and keeps the settings
    WhenModal([](QWidget* dlg) {
        ASSERT_NE(dlg, nullptr);
        Find<QRadioButton>(dlg, "rbError")->click();
        QTest::keyClick(dlg, Qt::Key_Return);
    });
    QTest::mouseClick(W<QPushButton>("MailBtn"), Qt::LeftButton);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(m.Enabled);
    EXPECT_EQ(m.SMTP, "mail.example.org");
    EXPECT_EQ(m.Recipients, "admin@example.org");

    // unticking switches it off without a dialog
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(m.Enabled);
}

TEST_F(StarterMainTest, ADesktopShortcutStartsTheChosenGroupsInListOrder)
{
    ClearMsgDialogLog();
    WhenModal([](QWidget* dlg) {
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->objectName(), "ShortcutDialog");
        EXPECT_TRUE(Find<QCheckBox>(dlg, "cbWritelog")->isChecked()) << "the window proposes a run log";
        EXPECT_FALSE(Find<QCheckBox>(dlg, "cbTerm")->isEnabled());
        // OK without a group or a name is refused
        QueueMsgDialogAnswer(mrOk);
        QTest::keyClick(dlg, Qt::Key_Return);
        ASSERT_TRUE(dlg->isVisible());
        auto* list = Find<QListWidget>(dlg, "lbConfigs");
        list->item(1)->setSelected(true);
        list->item(0)->setSelected(true);
        QueueMsgDialogAnswer(mrOk);
        QTest::keyClick(dlg, Qt::Key_Return);
        ASSERT_TRUE(dlg->isVisible());
        Find<QLineEdit>(dlg, "edName")->setText("Night/ly");
        QueueMsgDialogAnswer(mrOk);
        QTest::keyClick(dlg, Qt::Key_Return);
        ASSERT_TRUE(dlg->isVisible());
        Find<QLineEdit>(dlg, "edName")->setText("Nightly");
        Find<QRadioButton>(dlg, "rgAction6")->click();
        EXPECT_TRUE(Find<QCheckBox>(dlg, "cbTerm")->isEnabled());
        Find<QCheckBox>(dlg, "cbTerm")->click();
        QTest::keyClick(dlg, Qt::Key_Return);
    });
    QTest::mouseClick(W<QPushButton>("bbDesktop"), Qt::LeftButton);
    ASSERT_EQ(MsgDialogLog().size(), 3u);
    EXPECT_EQ(MsgDialogLog()[0].Text, "Please select at least one backup group!");
    EXPECT_EQ(MsgDialogLog()[1].Text, "Please specify a name for this task!");
    EXPECT_EQ(MsgDialogLog()[2].Text, "\"Night/ly\" contains invalid characters (* ? < > : \" / \\ |)!");

    const std::string link = GetSpecialFolder(CSIDL_DESKTOPDIRECTORY) + "/Nightly.lnk";
    std::string target, arguments, workDir, description;
    bool admin = true;
    ASSERT_EQ(ReadShellLink(link, target, arguments, workDir, description, admin), 0) << link;
    EXPECT_EQ(arguments, "Nightly \"Weekly full\" /force /logmode:1 /end:restart /term");
    EXPECT_EQ(description, "Nightly");
    EXPECT_FALSE(admin);
}

TEST_F(StarterMainTest, AScheduledTaskMadeFromTheWindowStartsTheStarterWithTheGroups)
{
    // without the scheduler both buttons say why and open nothing
    form->ConnectScheduler = NoScheduler;
    ClearMsgDialogLog();
    QueueMsgDialogAnswer(mrOk);
    QueueMsgDialogAnswer(mrOk);
    QTest::mouseClick(W<QPushButton>("bbNewWinTask"), Qt::LeftButton);
    QTest::mouseClick(W<QPushButton>("bbEditWinTask"), Qt::LeftButton);
    ASSERT_EQ(MsgDialogLog().size(), 2u);
    EXPECT_EQ(MsgDialogLog()[0].Text, TaskSchedulerErrorText(SCHED_E_SERVICE_NOT_RUNNING));
    EXPECT_EQ(form->Wizard(), nullptr);

    auto again = std::make_unique<TMainForm>(starter);
    again->ConnectScheduler = SandboxStore;
    again->StarterExe = "/usr/bin/QvStarter";
    again->show();
    // editing without a task of the starter offers to make one
    QueueMsgDialogAnswer(mrOk); // the wizard's "none found"
    QueueMsgDialogAnswer(mrNo); // do not make one
    QTest::mouseClick(Find<QPushButton>(again.get(), "bbEditWinTask"), Qt::LeftButton);
    ASSERT_NE(again->Wizard(), nullptr);
    EXPECT_EQ(MsgDialogLog().back().Text, "No scheduled tasks using QvStarter found!\r\nCreate new task?");

    WhenModal([](QWidget* dlg) {
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->objectName(), "ShortcutDialog");
        Find<QListWidget>(dlg, "lbConfigs")->item(1)->setSelected(true);
        Find<QLineEdit>(dlg, "edName")->setText("Weekly");
        WhenModal([](QWidget* wizard) {
            ASSERT_NE(wizard, nullptr);
            for (int i = 0; i < 3; ++i)
                Find<QPushButton>(wizard, "btnNext")->click();
        });
        QTest::keyClick(dlg, Qt::Key_Return);
    });
    QTest::mouseClick(Find<QPushButton>(again.get(), "bbNewWinTask"), Qt::LeftButton);
    TWinTaskScheduler s;
    ASSERT_EQ(s.Init(), 0);
    const int pos = s.TaskFolder()->IndexOfTask("Starter-Weekly");
    ASSERT_GE(pos, 0);
    TWinTask* d = s.TaskFolder()->GetTask(pos)->Definition();
    ASSERT_GE(d->ActionCount(), 1);
    EXPECT_EQ(d->GetAction(0)->Path(), "/usr/bin/QvStarter");
    EXPECT_EQ(d->GetAction(0)->Arguments().rfind("\"Weekly full\" /force /logmode:1", 0), 0u)
        << d->GetAction(0)->Arguments();
}

TEST_F(StarterMainTest, TheWindowOpensWhereItWasClosed)
{
    form->move(140, 90);
    form->close();
    TStarterSettings read;
    LoadStarterSettings(starter.Location.IniName, "", read);
    EXPECT_EQ(read.Left, 140);
    EXPECT_EQ(read.Top, 90);
    starter.Settings.Left = read.Left;
    starter.Settings.Top = read.Top;
    TMainForm again(starter);
    again.show();
    EXPECT_EQ(again.pos(), QPoint(140, 90));
}

// Processes that record the programs the user chose and refuse them.
class TRecordingApps : public IStarterProcesses
{
public:
    TProcessHandle Start(const std::string&, const std::string&, const std::string&,
                         const std::vector<std::string>&) override
    {
        throw EProcessError("a program of the suite", 2);
    }
    TProcessHandle StartApplication(const std::string& User, const std::string&, const std::string& Pwd,
                                    const std::vector<std::string>& Argv) override
    {
        Calls.push_back(User + "|" + Pwd);
        Started.push_back(Argv);
        throw EProcessError("The user name or password is incorrect.", 1326);
    }
    uint32_t Wait(TProcessHandle, int) override { return 0; }
    std::vector<std::string> Calls;
    std::vector<std::vector<std::string>> Started;
};

TEST_F(StarterMainTest, AChosenApplicationStartsUnderTheGroupsAccountWithItsArguments)
{
    form.reset();
    TRecordingApps apps;
    TStarter own(host, apps, nullptr);
    own.Location = starter.Location;
    FillGroups(own.Settings);
    const std::string viewer = sandbox.Path("tools/my viewer");
    WriteFileBytes(viewer, "#!/bin/sh\n");
    {
        TMainForm w(own);
        w.show();
        ClearMsgDialogLog();
        WhenModal([&](QWidget* dlg) {
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->objectName(), "AppDialog");
            EXPECT_EQ(Find<QLineEdit>(dlg, "edAccount")->text(), "backup");
            // a program that does not exist keeps the dialog open
            Find<QComboBox>(dlg, "cbApp")->setCurrentText("/nowhere/viewer /backup");
            QueueMsgDialogAnswer(mrOk);
            Find<QPushButton>(dlg, "bbStartApp")->click();
            ASSERT_TRUE(dlg->isVisible());
            Find<QComboBox>(dlg, "cbApp")
                ->setCurrentText(QString::fromStdString("\"" + viewer + "\" /backup"));
            Find<QPushButton>(dlg, "bbStartApp")->click();
        });
        QueueMsgDialogAnswer(mrOk);
        QTest::mouseClick(Find<QPushButton>(&w, "bbStartApp"), Qt::LeftButton);
        ASSERT_EQ(MsgDialogLog().size(), 2u);
        EXPECT_EQ(MsgDialogLog()[0].Text, "Please specify an application!");
        EXPECT_EQ(MsgDialogLog()[1].Text,
                  "Error starting application: The user name or password is incorrect.");
        // the group's fixed password with its unchanged account: no question
        EXPECT_EQ(apps.Calls, std::vector<std::string>{"backup|secret"});
        EXPECT_EQ(apps.Started, (std::vector<std::vector<std::string>>{{viewer, "/backup"}}));

        // another account in the dialog: its password is asked for, the group keeps its own
        std::string title;
        bool withoutRepeat = false;
        WhenModal([&](QWidget* dlg) {
            ASSERT_NE(dlg, nullptr);
            Find<QLineEdit>(dlg, "edAccount")->setText("auditor");
            WhenModal([&](QWidget* pwd) {
                ASSERT_NE(pwd, nullptr);
                title = pwd->windowTitle().toStdString();
                withoutRepeat = !Find<QWidget>(pwd, "paConfirm")->isVisible();
                Find<QLineEdit>(pwd, "edtPwd")->setText("audit-pw");
                QTest::keyClick(pwd, Qt::Key_Return);
            });
            Find<QPushButton>(dlg, "bbStartApp")->click();
        });
        QueueMsgDialogAnswer(mrOk);
        QTest::mouseClick(Find<QPushButton>(&w, "bbStartApp"), Qt::LeftButton);
        EXPECT_EQ(title, "Password for user: auditor");
        EXPECT_TRUE(withoutRepeat);
        EXPECT_EQ(apps.Calls.back(), "auditor|audit-pw");
        w.close();
    }
    // the dialog keeps its application and history in the settings file
    auto ini = TUnicodeIniFile::CreateForRead(starter.Location.IniName);
    EXPECT_EQ(ini.ReadString("Applications", "Application", ""), "\"" + viewer + "\" /backup");
    EXPECT_EQ(ini.ReadString("Applications", "App0", ""), "\"" + viewer + "\" /backup");
    EXPECT_EQ(own.Settings.Groups[0]->User, "backup");
}

static const TScreenshotShow shot("starter", [](const TScreenshotSaver& save) {
    TGuiStarterHost host;
    TNoProcesses processes;
    TStarter starter(host, processes, nullptr);
    FillGroups(starter.Settings);
    TMainForm form(starter);
    form.show();
    save(&form);
});

static const TScreenshotShow shortcutShot("starter-shortcut", [](const TScreenshotSaver& save) {
    ScreenshotModal(save, [] {
        TShortcutDialog dlg("/home/u/.config/Vastrel6/");
        std::string name = "Nightly", cmdLine = "Nightly /logmode:1 /end:shutdown /term";
        dlg.Execute("Create Desktop shortcut", "Name of shortcut:", true,
                    {"Nightly", "Weekly full", "Photos"}, name, cmdLine, "");
    });
});

static const TScreenshotShow appShot("starter-application", [](const TScreenshotSaver& save) {
    ScreenshotModal(save, [] {
        TAppDialog dlg;
        std::string user = "backup", pwd = "secret", app;
        Find<QLineEdit>(&dlg, "edFileMgr")->setText("/usr/bin/thunar");
        Find<QComboBox>(&dlg, "cbApp")->addItems({"/usr/bin/gnome-disks", "/usr/bin/xterm -e mc"});
        dlg.Execute(user, pwd, app);
    });
});

} // namespace
