// The "Tools" page of the main window driven as a user would: tasks made and changed in the tools'
// editors land in their lists, runs started from a list do their work (a real restore of a real
// backup), entries are opened, moved, sorted and removed, desktop shortcuts are made, and the
// three tabs are pictured.

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

#include "MainFormTestBase.h"
#include "foundation/BuConsts.h"
#include "foundation/PathUtils.h"
#include "foundation/WinShell.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "mainwindow/gui/BuMainForm.h"
#include "mainwindow/gui/ToolTaskLists.h"
#include "support/Files.h"
#include "support/Sandbox.h"
#include "support/gui/GuiTestUtil.h"
#include "support/gui/Screenshots.h"
#include "tools/RestoreRun.h"
#include "tools/RestoreTask.h"
#include "tools/Verify.h"
#include "tools/gui/CleanupDialog.h"
#include "tools/gui/VerifyDialog.h"

namespace {

class ToolListsTest : public MainFormTestBase
{
protected:
    void SetUp() override
    {
        MainFormTestBase::SetUp();
        // "/restore" as the program installs it; nobody confirms in a test
        SetRestoreTaskRunner([this](const std::string& taskFile, int wait, int selAction, TInteraction mode,
                                    IRunHost& host, IInteraction& ask, IProgressSink& progress,
                                    TRunControl& control, TTaskLog& log) {
            return StartRestore(taskFile, wait, selAction, mode,
                                {host, ask, progress, control, log, confirm});
        });
    }
    void TearDown() override
    {
        SetRestoreTaskRunner({});
        TToolTaskPage::ChooseFiles = chooser;
        MainFormTestBase::TearDown();
    }
    std::unique_ptr<TBuMainForm> Program()
    {
        auto p = std::make_unique<TBuMainForm>(folders, interaction, power);
        InstallToolRunners(*p);
        p->InitProgram({"Vastrel"});
        return p;
    }
    template <typename T> static T* W(QWidget* w, const char* name)
    {
        T* found = Find<T>(w, name);
        EXPECT_TRUE(found) << name;
        return found;
    }
    static std::vector<std::string> Rows(QListWidget* list)
    {
        std::vector<std::string> rows;
        for (int i = 0; i < list->count(); ++i)
            rows.push_back(list->item(i)->text().toStdString());
        return rows;
    }
    static void Click(QWidget* w, const char* name)
    {
        QTest::mouseClick(W<QPushButton>(w, name), Qt::LeftButton);
    }

    THeadlessConfirmFiles confirm;
    decltype(TToolTaskPage::ChooseFiles) chooser = TToolTaskPage::ChooseFiles;
};

TEST_F(ToolListsTest, AVerifyTaskIsMadeEditedRunAndRemovedFromItsList)
{
    WriteFileBytes(sandbox.Path("src/f.txt"), "same bytes");
    WriteFileBytes(sandbox.Path("bak/f.txt"), "same bytes");
    program = Program();
    TBuMainWindow window(*program);
    window.show();
    window.ShowToolsPage(tkVerify);
    auto* list = W<QListWidget>(&window, "lbMyVerify");
    ASSERT_TRUE(list->isVisible());
    EXPECT_FALSE(W<QPushButton>(&window, "bbVerifyStart")->isEnabled());

    // "New": the editor saves the task; it becomes the current one and is described
    const std::string task = TaskDir() + "check.vfj";
    WhenModal([&](QWidget* w) {
        auto* dlg = dynamic_cast<TVerifyDialog*>(w);
        ASSERT_TRUE(dlg) << "the verify editor is the modal window";
        dlg->Settings.Source = sandbox.Path("bak");
        dlg->Settings.Origin = false;
        dlg->Settings.DestDir = sandbox.Path("src");
        dlg->Settings.ProtMode = 2;
        dlg->Settings.TaskLogName = sandbox.Path("verify.log");
        dlg->ShowSettings();
        dlg->SaveTask(task);
        dlg->close();
    });
    Click(&window, "bbVerifyNew");
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"check.vfj"}));
    EXPECT_EQ(program->CurrentVerify, task);
    EXPECT_EQ(W<QLineEdit>(&window, "edVerifyTask")->text(), QStringLiteral("check"));
    EXPECT_EQ(W<QLineEdit>(&window, "edVerifyFrom")->text().toStdString(), sandbox.Path("bak"));
    EXPECT_EQ(W<QLineEdit>(&window, "edVerifyTo")->text().toStdString(), sandbox.Path("src"));
    EXPECT_EQ(W<QLabel>(&window, "laVerify")->text(), QStringLiteral("Verify separated files from:"));
    EXPECT_TRUE(W<QPushButton>(&window, "bbVerifyStart")->isEnabled());
    EXPECT_FALSE(W<QPushButton>(&window, "bbVerifySched")->isEnabled()) << "no Task Scheduler here";

    // "Edit" opens the task file; a changed age selection shows in the description
    std::string opened;
    WhenModal([&](QWidget* w) {
        auto* dlg = dynamic_cast<TVerifyDialog*>(w);
        ASSERT_TRUE(dlg);
        opened = dlg->VJobName;
        dlg->Settings.AgeMode = 4;
        dlg->Settings.TimeCount = 9;
        dlg->ShowSettings();
        dlg->SaveTask(dlg->VJobName);
        dlg->close();
    });
    Click(&window, "bbVerifyEdit");
    EXPECT_EQ(opened, task);
    EXPECT_TRUE(W<QLabel>(&window, "laVerifyInfo")
                    ->text()
                    .startsWith(QStringLiteral("All files not older than 9 days")))
        << W<QLabel>(&window, "laVerifyInfo")->text().toStdString();

    // "Start" asks first, then verifies on the run thread
    QueueMsgDialogAnswer(mrYes);
    Click(&window, "bbVerifyStart");
    ASSERT_TRUE(WaitFor([&] { return !window.BackupIsRunning(); }));
    EXPECT_EQ(program->ExitState(), 0);
    const std::string log = ReadFileBytes(sandbox.Path("verify.log"));
    EXPECT_NE(log.find("Status: OK (1 file"), std::string::npos) << log;
    EXPECT_EQ(log.find("***"), std::string::npos) << log;

    // the editor's own "Start" runs off the window's thread while the editor stays open
    WriteFileBytes(sandbox.Path("bak/f.txt"), "other bytes");
    bool ranInside = false;
    WhenModal([&](QWidget* w) {
        auto* dlg = dynamic_cast<TVerifyDialog*>(w);
        ASSERT_TRUE(dlg);
        QTest::mouseClick(W<QPushButton>(dlg, "bbtStart"), Qt::LeftButton);
        ranInside = dlg->isVisible();
        dlg->close();
    });
    Click(&window, "bbVerifyEdit");
    EXPECT_TRUE(ranInside);
    EXPECT_FALSE(window.BackupIsRunning());
    EXPECT_EQ(program->ExitState(), 4) << "the changed backup file is an error";

    // "Remove" with the only entry leaves nothing current and the commands off
    QueueMsgDialogAnswer(mrYes);
    list->setCurrentRow(0);
    Click(&window, "bbVerifyRemove");
    EXPECT_TRUE(Rows(list).empty());
    EXPECT_EQ(program->CurrentVerify, "");
    for (const char* b : {"bbVerifyStart", "bbVerifyShortcut", "bbVerifySched"})
        EXPECT_FALSE(W<QPushButton>(&window, b)->isEnabled()) << b;
    EXPECT_TRUE(std::filesystem::exists(task)) << "the task file stays where it is";
}

TEST_F(ToolListsTest, ARestoreTaskOfARealBackupRunsFromTheList)
{
    // a real backup by the backup engine, without a drive folder
    WriteFileBytes(sandbox.Path("photos/a.jpg"), "first picture");
    WriteFileBytes(sandbox.Path("photos/sub/b.jpg"), "second picture");
    const std::string buj = TaskDir() + "photos.buj";
    WriteFileBytes(buj, "[Global]\r\nDestination=" + sandbox.Path("backup") +
                            "\r\nDestMode=2\r\nLogName=" + sandbox.Path("backup.log") +
                            "\r\nDirCount=1\r\n[Dir000]\r\nSource=" + sandbox.Path("photos") +
                            "\r\nBackupMode=1\r\n");
    program = Program();
    program->RunBackupTasks("\"" + buj + "\"", 1, iaQuiet, 3);
    ASSERT_TRUE(std::filesystem::exists(sandbox.Path("backup/sub/b.jpg")))
        << ReadFileBytes(sandbox.Path("backup.log"));

    TRestoreTask t;
    InitRestoreTask(t);
    t.Source = sandbox.Path("backup");
    t.DestDir = sandbox.Path("restored");
    t.ProtMode = 2;
    t.TaskLogName = sandbox.Path("restore.log");
    std::string error;
    ASSERT_TRUE(SaveRestoreTask(TaskDir() + "photos.rsj", t, error)) << error;
    program->RestoreList.Add("photos.rsj");
    program->RestoreList.Add("gone.rsj");

    TBuMainWindow window(*program);
    window.show();
    window.ShowToolsPage(tkRestore);
    auto* list = W<QListWidget>(&window, "lbMyRestores");
    EXPECT_EQ(program->CurrentRest, TaskDir() + "photos.rsj");
    EXPECT_EQ(W<QLineEdit>(&window, "edRestFrom")->text().toStdString(), sandbox.Path("backup"));
    EXPECT_EQ(W<QLineEdit>(&window, "edRestTo")->text().toStdString(), sandbox.Path("restored"));
    EXPECT_EQ(W<QLabel>(&window, "laRestInfo")->text(), QStringLiteral("All files\noverwrite no files"));

    // a click on an entry whose file is gone says so and drops it
    QueueMsgDialogAnswer(mrOk);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"photos.rsj"}));
    ASSERT_FALSE(MsgDialogLog().empty());
    EXPECT_NE(MsgDialogLog().back().Text.find("gone.rsj"), std::string::npos);

    // "Start": the backup comes back into the chosen folder
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    Click(&window, "bbRestStart");
    ASSERT_TRUE(WaitFor([&] { return !window.BackupIsRunning(); }));
    EXPECT_EQ(ReadFileBytes(sandbox.Path("restored/a.jpg")), "first picture")
        << ReadFileBytes(sandbox.Path("restore.log"));
    EXPECT_EQ(ReadFileBytes(sandbox.Path("restored/sub/b.jpg")), "second picture");
    EXPECT_EQ(program->ExitState(), 0);

    // "Shortcut": a desktop entry that restores the task
    QueueMsgDialogAnswer(mrYes);
    Click(&window, "bbRestShortcut");
    const std::string link =
        ShellLinkFileName(AddPathDelimiter(GetKnownFolder(FOLDERID_Desktop)) + "Qv-Rest-photos");
    ASSERT_TRUE(std::filesystem::exists(link)) << link;
    EXPECT_NE(ReadFileBytes(link).find("photos.rsj /r /h"), std::string::npos) << ReadFileBytes(link);

    // "Open" of several files: the chooser's first ends on top and becomes current
    for (const char* n : {"x.rsj", "y.rsj"})
        SaveRestoreTask(TaskDir() + n, t, error);
    TToolTaskPage::ChooseFiles = [&](QWidget*, const std::string& title, const std::string&,
                                     const std::string&) {
        EXPECT_EQ(title, "Load restore task");
        return std::vector<std::string>{TaskDir() + "y.rsj", TaskDir() + "x.rsj"};
    };
    Click(&window, "bbRestOpen");
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"y.rsj", "x.rsj", "photos.rsj"}));
    EXPECT_EQ(program->CurrentRest, TaskDir() + "y.rsj");

    // move down, then sort: the selected entry stays selected
    Click(&window, "bbRestDown");
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"x.rsj", "y.rsj", "photos.rsj"}));
    QueueMsgDialogAnswer(mrYes);
    Click(&window, "bbRestSort");
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"photos.rsj", "x.rsj", "y.rsj"}));
    EXPECT_EQ(list->currentRow(), 2);

    // the tray's recent restore tasks: a gone file is said and dropped
    program->RestoreList.Add("gone.rsj");
    auto* recent = window.findChild<QMenu*>(QStringLiteral("itRestore"));
    ASSERT_TRUE(recent);
    emit recent->aboutToShow();
    ASSERT_EQ(recent->actions().size(), 4);
    EXPECT_EQ(recent->actions().back()->text(), QStringLiteral("gone.rsj"));
    QueueMsgDialogAnswer(mrOk);
    recent->actions().back()->trigger();
    EXPECT_EQ(program->RestoreList.Count(), 3);
    EXPECT_NE(MsgDialogLog().back().Text.find("gone.rsj"), std::string::npos);

    // the lists are stored in the settings file
    ASSERT_TRUE(program->SaveToIni());
    auto again = Program();
    EXPECT_EQ(again->RestoreList.Count(), 3);
    EXPECT_EQ(again->RestoreList[0], "photos.rsj");
}

TEST_F(ToolListsTest, ACleanupTaskHandedOverForEditingOpensOnItsTab)
{
    WriteFileBytes(sandbox.Path("old/f.txt"), "x");
    TCleanupSettings s = DefaultCleanupSettings();
    s.Directory = sandbox.Path("old");
    SaveCleanupTask(TaskDir() + "tidy.cuj", s);
    program = Program();
    TBuMainWindow window(*program);
    window.show();
    std::string opened;
    WhenModal([&](QWidget* w) {
        auto* dlg = dynamic_cast<TCleanUpDialog*>(w);
        ASSERT_TRUE(dlg) << "the cleanup editor is the modal window";
        opened = dlg->CJobName;
        dlg->close();
    });
    EXPECT_EQ(window.ToolsPage()->OpenTask(tkCleanup, TaskDir() + "tidy.cuj"), 3);
    EXPECT_EQ(opened, TaskDir() + "tidy.cuj");
    window.ShowToolsPage(tkCleanup);
    EXPECT_EQ(Rows(W<QListWidget>(&window, "lbMyCleanup")), (std::vector<std::string>{"tidy.cuj"}));
    EXPECT_EQ(W<QLineEdit>(&window, "edCleanDir")->text().toStdString(), sandbox.Path("old"));
    EXPECT_EQ(W<QLabel>(&window, "laCleanInfo")->text(), QStringLiteral("All files\nolder than 4 weeks\n"));
    // a missing file is said and not listed
    QueueMsgDialogAnswer(mrOk);
    EXPECT_EQ(window.ToolsPage()->OpenTask(tkVerify, TaskDir() + "none.vfj"), 4);
    EXPECT_EQ(program->VerifyList.Count(), 0);
}

// ---- pictures

struct ToolShot
{
    Sandbox sandbox;
    TRecordingInteraction interaction;
    TRecordingPowerActions power;
    std::unique_ptr<TBuMainForm> program;
    std::unique_ptr<TBuMainWindow> window;
    ToolShot()
    {
        TProgramFolders f = SandboxFolders(sandbox);
        const std::string dir = f.DocumentsDir + "Vastrel/";
        std::filesystem::create_directories(dir);
        WriteFileBytes(dir + "Photos.rsj",
                       "[Restore]\r\nSource=/media/backup/Photos\r\nDestDir=/home/user/"
                       "Restored\r\nMode=5\r\nTimeCount=2\r\nFilterMode=1\r\nFilter=*.jpg\r\n"
                       "Overwrite=1\r\n");
        WriteFileBytes(dir + "Documents.rsj", "[Restore]\r\nSource=/media/backup/docs.zip\r\nOrigin=1\r\n"
                                              "RestoreMode=2\r\n");
        WriteFileBytes(dir + "Weekly check.vfj",
                       "[Verify]\r\nSource=/media/backup/Photos\r\nOrigin=1\r\nMode=4\r\nTimeCount=7\r\n");
        WriteFileBytes(dir + "Old versions.cuj",
                       "[Cleanup]\r\nDirectory=/media/backup\r\nSubject=2\r\nMode=3\r\n"
                       "TimeCount=6\r\nTypes=2\r\nTypeList=tmp,log\r\nSync=1\r\n");
        program = std::make_unique<TBuMainForm>(f, interaction, power);
        program->InitProgram({"Vastrel"});
        program->RestoreList.Add("Photos.rsj");
        program->RestoreList.Add("Documents.rsj");
        program->VerifyList.Add("Weekly check.vfj");
        program->CleanupList.Add("Old versions.cuj");
        window = std::make_unique<TBuMainWindow>(*program);
        window->resize(1000, 660);
        window->show();
    }
};

const TScreenshotShow shotRestore("mainwindow-tools-restore", [](const TScreenshotSaver& save) {
    ToolShot d;
    d.window->ShowToolsPage(tkRestore);
    save(d.window.get());
});
const TScreenshotShow shotVerify("mainwindow-tools-verify", [](const TScreenshotSaver& save) {
    ToolShot d;
    d.window->ShowToolsPage(tkVerify);
    save(d.window.get());
});
const TScreenshotShow shotCleanup("mainwindow-tools-cleanup", [](const TScreenshotSaver& save) {
    ToolShot d;
    d.window->ShowToolsPage(tkCleanup);
    save(d.window.get());
});

} // namespace
