// A start that names a task file: the start dialog and its four answers, "/edit" with and without a
// lock file that a run left behind, and task files that a second start hands over for editing.

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

#include "MainFormTestBase.h"
#include "backup/gui/BackupForm.h"
#include "foundation/BuConsts.h"
#include "foundation/QvUtilsFolders.h"
#include "foundation/QvUtilsTexts.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "mainwindow/gui/BuMainForm.h"
#include "mainwindow/gui/StartDlg.h"
#include "support/Files.h"
#include "support/Sandbox.h"
#include "support/gui/GuiTestUtil.h"
#include "support/gui/Screenshots.h"

namespace {

class StartDialogTest : public MainFormTestBase
{
protected:
    static std::vector<std::string> Rows(QListWidget* list)
    {
        std::vector<std::string> rows;
        for (int i = 0; i < list->count(); ++i)
            rows.push_back(list->item(i)->text().toStdString());
        return rows;
    }
    // Answers the editor that opens next: remembers its task and closes it.
    static void CloseEditorWhenShown(std::string& opened)
    {
        WhenModal([&opened](QWidget* w) {
            auto* form = dynamic_cast<TBackupForm*>(w);
            ASSERT_TRUE(form) << "the task editor is the modal window";
            opened = form->Task.ActTaskName;
            form->close();
        });
    }
};

TEST_F(StartDialogTest, TheDialogShowsTheTaskAndEachButtonGivesItsAnswer)
{
    const std::string task = Task("nightly", "Note=#Every night#,at ten\r\nCompress=1\r\nSendMail=1\r\n");
    struct Case
    {
        const char* button;
        TModalResult result;
    } cases[] = {{"bbStart", mrOk}, {"bbEdit", mrYes}, {"bbControlPanel", mrNo}, {"bbCancel", mrCancel}};
    for (const auto& c : cases) {
        TStartDialog dlg;
        WhenModal([&](QWidget* w) {
            ASSERT_EQ(w, &dlg);
            EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Vastrel 6.3"));
            EXPECT_EQ(Find<QPlainTextEdit>(&dlg, "meNote")->toPlainText(),
                      QStringLiteral("Every night\nat ten"));
            EXPECT_TRUE(Find<QLabel>(&dlg, "imMode")->isVisible());
            EXPECT_EQ(Find<QLabel>(&dlg, "imMode")->text(), QStringLiteral("Compress files"));
            EXPECT_TRUE(Find<QLabel>(&dlg, "imMail")->isVisible());
            EXPECT_FALSE(Find<QLabel>(&dlg, "imSecCopies")->isVisible());
            EXPECT_EQ(Find<QLineEdit>(&dlg, "edDestination")->text().toStdString(),
                      sandbox.Path("dest-nightly"));
            EXPECT_EQ(Find<QLabel>(&dlg, "laTaskName")->toolTip().toStdString(), task);
            QTest::mouseClick(Find<QPushButton>(&dlg, c.button), Qt::LeftButton);
        });
        EXPECT_EQ(dlg.Execute("Vastrel 6.3", task, ReadStartTaskInfo(task, nullptr, -1)), c.result)
            << c.button;
    }
    // Esc is "Cancel"
    TStartDialog dlg;
    WhenModal([&](QWidget*) { QTest::keyClick(&dlg, Qt::Key_Escape); });
    EXPECT_EQ(dlg.Execute("Vastrel", task, ReadStartTaskInfo(task, nullptr, -1)), mrCancel);

    // a task file that is gone is said, and nothing is done
    const std::string gone = TaskDir() + "gone.buj";
    QueueMsgDialogAnswer(mrOk);
    EXPECT_EQ(ShowStartDialog("Vastrel", gone, nullptr, -1), mrCancel);
    ASSERT_EQ(MsgDialogLog().size(), 1u);
    EXPECT_EQ(MsgDialogLog()[0].Text, "Vastrel\r\nFile\r\n\"" + gone + "\"\r\nnot found!");
}

TEST_F(StartDialogTest, AStartWithATaskFileDoesWhatTheDialogAnswers)
{
    const std::string task = Task("chosen");
    // "Control Panel": the window with the task on top of the list
    {
        program = Program({"Vastrel", "/noupdate", task});
        TBuMainWindow window(*program);
        bool ended = false;
        window.OnEndProgram = [&] { ended = true; };
        WhenModal(
            [](QWidget* w) { QTest::mouseClick(Find<QPushButton>(w, "bbControlPanel"), Qt::LeftButton); });
        window.Dispatch();
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(ended);
        EXPECT_EQ(Rows(Find<QListWidget>(&window, "lbMyBackups")), (std::vector<std::string>{"chosen.buj"}));
        EXPECT_FALSE(Ran("chosen"));
    }
    // "Edit": the editor, then the window
    {
        program = Program({"Vastrel", "/noupdate", task});
        TBuMainWindow window(*program);
        std::string opened;
        WhenModal([&](QWidget* w) {
            WhenModalOtherThan(w, [&](QWidget* editor) {
                auto* form = dynamic_cast<TBackupForm*>(editor);
                ASSERT_TRUE(form) << "the task editor follows the start dialog";
                opened = form->Task.ActTaskName;
                form->close();
            });
            QTest::mouseClick(Find<QPushButton>(w, "bbEdit"), Qt::LeftButton);
        });
        window.Dispatch();
        EXPECT_EQ(opened, task);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(program->CurrentTask, task);
    }
    // "Cancel": the program ends without a window
    {
        program = Program({"Vastrel", "/noupdate", task});
        TBuMainWindow window(*program);
        bool ended = false;
        window.OnEndProgram = [&] { ended = true; };
        WhenModal([](QWidget* w) { QTest::mouseClick(Find<QPushButton>(w, "bbCancel"), Qt::LeftButton); });
        window.Dispatch();
        EXPECT_TRUE(ended);
        EXPECT_FALSE(window.isVisible());
    }
    // "Start backup": the task runs, then the program ends with its exit code
    {
        program = Program({"Vastrel", "/noupdate", task});
        TBuMainWindow window(*program);
        bool ended = false;
        window.OnEndProgram = [&] { ended = true; };
        WhenModal([](QWidget* w) { QTest::mouseClick(Find<QPushButton>(w, "bbStart"), Qt::LeftButton); });
        window.Dispatch();
        ASSERT_TRUE(WaitFor([&] { return ended; }, std::chrono::seconds(60)));
        EXPECT_TRUE(Ran("chosen"));
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(program->FinishProgram(), 0);
    }
    // a second start that chose "Start backup" runs the task without asking again
    {
        std::filesystem::remove(sandbox.Path("chosen.log"));
        program = Program({"Vastrel", "/noupdate", task});
        program->StartFlags = sfStartDialogRun;
        TBuMainWindow window(*program);
        bool ended = false;
        window.OnEndProgram = [&] { ended = true; };
        window.Dispatch();
        ASSERT_TRUE(WaitFor([&] { return ended; }, std::chrono::seconds(60)));
        EXPECT_TRUE(Ran("chosen"));
    }
}

TEST_F(StartDialogTest, EditOpensOnlyTheEditorAfterOfferingToCatchUpALeftBackup)
{
    const std::string task = Task("edited");
    const std::string left = Task("left");
    program = Program({"Vastrel", "/noupdate", "/edit", task});
    // a run of "left" could not end: its lock file is still there
    WriteFileBytes(program->SettingsDir() + LockFileName, Utf8ToUtf16LeBytes(left));
    TBuMainWindow window(*program);
    bool ended = false;
    window.OnEndProgram = [&] { ended = true; };
    QueueMsgDialogAnswer(mrYes);
    std::string opened;
    bool ranFirst = false;
    WhenModal([&](QWidget* w) {
        auto* form = dynamic_cast<TBackupForm*>(w);
        ASSERT_TRUE(form) << "the task editor is the modal window";
        opened = form->Task.ActTaskName;
        ranFirst = Ran("left");
        form->close();
    });
    window.Dispatch();
    ASSERT_TRUE(WaitFor([&] { return ended; }, std::chrono::seconds(60)));
    EXPECT_EQ(opened, task);
    EXPECT_TRUE(ranFirst) << "the catch-up run comes before the editor";
    EXPECT_FALSE(window.isVisible()) << "\"/edit\" shows only the editor";
    ASSERT_EQ(MsgDialogLog().size(), 1u);
    EXPECT_EQ(MsgDialogLog()[0].Text.rfind(
                  "Due to a system error, the following backup could not be completed:\r\n" + left +
                      "\r\nStart time: ",
                  0),
              0u)
        << MsgDialogLog()[0].Text;
    EXPECT_FALSE(LockFileExists(program->SettingsDir()));

    // a lock file that a live run holds is no left backup: no question, and it stays
    ClearMsgDialogLog();
    auto again = Program({"Vastrel", "/noupdate", "/edit", task});
    ASSERT_TRUE(CreateLockFile(again->SettingsDir(), left));
    TBuMainWindow second(*again);
    ended = false;
    second.OnEndProgram = [&] { ended = true; };
    opened.clear();
    CloseEditorWhenShown(opened);
    second.Dispatch();
    ASSERT_TRUE(WaitFor([&] { return ended; }, std::chrono::seconds(60)));
    EXPECT_EQ(opened, task);
    EXPECT_TRUE(MsgDialogLog().empty());
    EXPECT_TRUE(LockFileExists(again->SettingsDir()));
    DeleteLockFile();
}

TEST_F(StartDialogTest, ATaskHandedOverForEditingOpensNowAfterARunOrNotBesideTheEditor)
{
    const std::string task = Task("handed");
    const std::string other = Task("other");
    program = Program({"Vastrel", "/noupdate"});
    TBuMainWindow window(*program);
    uint32_t code = 0;
    auto server = TInstanceServer::TryCreate(sandbox.Path("runtime"), code);
    ASSERT_TRUE(server);
    window.SetInstanceServer(server.get());
    auto handOver = [&](const std::string& file, std::atomic<bool>& done) {
        return std::thread([&, file] {
            int exitCode = -1;
            HandOver(sandbox.Path("runtime"), THandOver{hmEdit, sandbox.Path(""), {"Vastrel", file}},
                     exitCode);
            done = true;
        });
    };

    // at once: the editor opens on it and the window comes up
    std::string opened;
    CloseEditorWhenShown(opened);
    std::atomic<bool> done{false};
    std::thread second = handOver(task, done);
    ASSERT_TRUE(WaitFor([&] { return done.load() && !opened.empty(); }, std::chrono::seconds(30)));
    second.join();
    EXPECT_EQ(opened, task);
    EXPECT_TRUE(window.isVisible());

    // during a run: when the run is over
    std::atomic<bool> release{false};
    window.StartRun([&] {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return 0;
    });
    done = false;
    second = handOver(other, done);
    ASSERT_TRUE(WaitFor([&] { return done.load(); }, std::chrono::seconds(30)));
    second.join();
    EXPECT_EQ(window.OpenTaskName, other);
    opened.clear();
    CloseEditorWhenShown(opened);
    release = true;
    ASSERT_TRUE(WaitFor([&] { return !opened.empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(opened, other);
    EXPECT_TRUE(window.OpenTaskName.empty());

    // while the editor is open: said, and the editor keeps its task
    QueueMsgDialogAnswer(mrOk);
    opened.clear();
    WhenModal([&](QWidget* w) {
        auto* form = dynamic_cast<TBackupForm*>(w);
        ASSERT_TRUE(form);
        std::atomic<bool> sent{false};
        std::thread third = handOver(task, sent);
        EXPECT_TRUE(
            WaitFor([&] { return sent.load() && !MsgDialogLog().empty(); }, std::chrono::seconds(30)));
        third.join();
        opened = form->Task.ActTaskName;
        form->close();
    });
    window.EditCurrentTask(0);
    EXPECT_EQ(opened, other);
    ASSERT_EQ(MsgDialogLog().size(), 1u);
    EXPECT_EQ(MsgDialogLog()[0].Text, "The editor window is already opened for another task!");
}

TEST_F(StartDialogTest, AnAutomaticStartSaysWhatFailedOrStoppedBeforeItChecksTheSlots)
{
    const std::string task = Task("slotted");
    {
        auto setup = Program({"Vastrel"});
        setup->LastError = 403; // slot 4 ended with "Source directory not found"
        ASSERT_TRUE(setup->SaveToIni());
    }
    {
        program = Program({"Vastrel", "/auto", "/noupdate"});
        TBuMainWindow window(*program);
        bool ended = false;
        window.OnEndProgram = [&] { ended = true; };
        QueueMsgDialogAnswer(mrOk);
        window.Dispatch();
        ASSERT_TRUE(WaitFor([&] { return ended; }, std::chrono::seconds(60)));
        ASSERT_EQ(MsgDialogLog().size(), 1u);
        EXPECT_EQ(MsgDialogLog()[0].Text, "There were errors during backup on last logoff/shutdown:\r\n"
                                          "Automatic backup 4: " +
                                              GetErrorStateText(3));
        EXPECT_EQ(program->LastError, 0);
    }
    ClearMsgDialogLog();
    {
        // the error is said once; a lock file of an active slot's task is reported, not offered
        auto setup = Program({"Vastrel"});
        EXPECT_EQ(setup->LastError, 0);
        setup->AutoTasks[0]->TaskPath = task;
        setup->AutoTasks[0]->TaskName = "slotted";
        setup->AutoTasks[0]->BuProcess = asByRequest;
        ASSERT_TRUE(setup->SaveToIni());
        WriteFileBytes(setup->SettingsDir() + LockFileName, Utf8ToUtf16LeBytes(task));
    }
    program = Program({"Vastrel", "/auto", "/noupdate"});
    TBuMainWindow window(*program);
    QueueMsgDialogAnswer(mrOk);
    window.Dispatch();
    ASSERT_TRUE(WaitFor([&] { return !window.BackupIsRunning(); }, std::chrono::seconds(60)));
    ASSERT_EQ(MsgDialogLog().size(), 1u);
    EXPECT_EQ(MsgDialogLog()[0].Text, UnfinishedSlotText(1, task));
    EXPECT_FALSE(Ran("slotted")) << "a slot catches up by its own schedule";
    EXPECT_FALSE(LockFileExists(program->SettingsDir()));
}

// ---- pictures

const TScreenshotShow shotStart("start-dialog", [](const TScreenshotSaver& save) {
    Sandbox sandbox;
    const std::string task = sandbox.Path("Documents/Vastrel/Photos and family videos.buj");
    WriteFileBytes(task,
                   "[Global]\r\nDestination=/media/backup/Photos\r\nDestMode=4\r\nZipName=Photos-%date%\r\n"
                   "Compress=1\r\nEncrypt=3\r\nBakFiles=1\r\nSendMail=1\r\nPreWait=8192\r\n"
                   "LastBackup=2026-12-10 22:00:14\r\nNote=Photos of the family,#Videos, 2020 to 2026#\r\n"
                   "DirCount=2\r\n[Dir000]\r\nEnabled=1\r\nSource=/home/user/Pictures\r\nFileCount=1520\r\n"
                   "ByteCountL=900000000\r\n[Dir001]\r\nEnabled=1\r\nSource=/home/user/Videos\r\n");
    TAutoTask slot(task);
    slot.BuProcess = asDailyAt;
    TStartDialog dlg;
    dlg.Show("Vastrel 6.3", task, ReadStartTaskInfo(task, &slot, 0));
    dlg.show();
    save(&dlg);
});

const TScreenshotShow shotStartPlain("start-dialog-plain", [](const TScreenshotSaver& save) {
    Sandbox sandbox;
    const std::string task = sandbox.Path("Documents/Vastrel/Letters.buj");
    WriteFileBytes(task,
                   "[Global]\r\nDestination=/media/usb/Letters\r\nDirCount=1\r\n[Dir000]\r\nEnabled=1\r\n"
                   "Source=/home/user/Letters\r\n");
    TStartDialog dlg;
    dlg.Show("Vastrel 6.3", task, ReadStartTaskInfo(task, nullptr, -1));
    dlg.show();
    save(&dlg);
});

} // namespace
