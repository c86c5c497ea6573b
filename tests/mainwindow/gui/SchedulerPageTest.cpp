// The main window's Task Scheduler page over a task store in the test's sandbox and a real scheduler
// daemon: the list of the program's scheduled tasks, details and schedules, the wizard's new, edit,
// import and delete, running a task through the daemon, export, sorting, the log of the task shown,
// and the page's picture.

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/WinExecute.h"
#include "foundation/gui/ShowMemo.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "mainwindow/gui/BuMainForm.h"
#include "mainwindow/gui/SchedulerPage.h"
#include "mainwindow/gui/ToolTaskLists.h"
#include "platform/FileText.h"
#include "rtl/DateTime.h"
#include "scheduling/TaskStore.h"
#include "support/FakeProgram.h"
#include "support/Files.h"
#include "support/Sandbox.h"
#include "support/Shell.h"
#include "support/gui/GuiTestUtil.h"
#include "support/gui/Screenshots.h"

#ifndef VASTREL_SCHEDD
#error "VASTREL_SCHEDD must name the daemon program"
#endif

namespace {

std::string ProgramFolder()
{
    std::string exe = VASTREL_EXE;
    return exe.substr(0, exe.rfind('/') + 1);
}

TDateTime At(int y, int mo, int d, int h, int mi)
{
    return EncodeDateTime(y, mo, d, h, mi, 0, 0);
}

// The scheduler daemon of the sandbox as a real process, ended with the object (and with the test
// program, should that crash).
class Daemon
{
public:
    Daemon() : FPid(StartTestChild({VASTREL_SCHEDD, "--foreground"})) {}
    ~Daemon() { Stop(); }
    bool Answers() const
    {
        return WaitFor([] { return SchedDaemonAnswers(200); });
    }
    void Stop()
    {
        if (FPid <= 0)
            return;
        kill(FPid, SIGTERM);
        int status = 0;
        waitpid(FPid, &status, 0);
        FPid = 0;
    }

private:
    pid_t FPid;
};

// Registers a task that runs program with args and triggers of the kinds given.
void AddTask(TWinTaskScheduler& s, const std::string& name, const std::string& program,
             const std::string& args, std::initializer_list<TWinTaskTriggerType> triggers)
{
    auto t = s.NewTask();
    t->SetDate(At(2026, 1, 16, 8, 30));
    t->SetUserId("alice");
    t->SetLogonType(ltToken);
    TWinTaskAction* a = t->NewAction(taExec);
    a->SetPath(program);
    a->SetArguments(args);
    int day = 0;
    for (TWinTaskTriggerType kind : triggers) {
        TWinTaskTrigger* trg = t->NewTrigger(kind);
        trg->SetStartTime(At(2030, 5, 1 + day++, 20, 15));
        if (kind == ttWeekly)
            trg->SetDaysOfWeek(2);
        if (kind == ttLogon)
            trg->SetLogonUserId("alice");
    }
    ASSERT_GE(s.TaskFolder()->RegisterTask(name, t.get(), "", ""), 0);
}

class SchedulerPageTest : public SandboxTest
{
protected:
    void SetUp() override
    {
        ClearMsgDialogLog();
        folders.ProgramDir = ProgramFolder();
        folders.AppDataDir = sandbox.Path("home/.config/");
        folders.DocumentsDir = sandbox.Path("home/Documents/");
        folders.SystemTempDir = sandbox.Path("tmp/");
        std::filesystem::create_directories(TaskDir());
        ASSERT_TRUE(daemon.Answers());
        program = std::make_unique<TBuMainForm>(folders, interaction, power);
        program->InitProgram({"Vastrel"});
        ASSERT_EQ(program->ConnectScheduler(), 0);
        store = program->TaskScheduler.get();
    }
    void TearDown() override
    {
        if (TShowTextDialog* v = TextViewer())
            v->close();
        window.reset();
        daemon.Stop();
        ClearMsgDialogLog();
    }
    std::string TaskDir() const { return sandbox.Path("home/Documents/Vastrel/"); }
    std::string Vastrel() const { return folders.ProgramDir + "Vastrel"; }
    TBuMainWindow& Window()
    {
        if (!window) {
            window = std::make_unique<TBuMainWindow>(*program);
            window->show();
        }
        return *window;
    }
    template <typename T> T* W(const char* name)
    {
        T* found = Find<T>(&Window(), name);
        EXPECT_TRUE(found) << name;
        return found;
    }
    QTreeWidget* List() { return W<QTreeWidget>("lvTasks"); }
    std::vector<std::string> Rows(int column = 0)
    {
        std::vector<std::string> rows;
        for (int i = 0; i < List()->topLevelItemCount(); ++i)
            rows.push_back(List()->topLevelItem(i)->text(column).toStdString());
        return rows;
    }
    void Select(const std::string& name)
    {
        for (int i = 0; i < List()->topLevelItemCount(); ++i)
            if (List()->topLevelItem(i)->text(0).toStdString() == name)
                List()->setCurrentItem(List()->topLevelItem(i));
    }
    std::string Text(const char* name)
    {
        if (auto* e = Find<QLineEdit>(&Window(), name))
            return e->text().toStdString();
        return W<QLabel>(name)->text().toStdString();
    }
    bool Enabled(const char* name) { return W<QPushButton>(name)->isEnabled(); }
    void Click(const char* name) { QTest::mouseClick(W<QPushButton>(name), Qt::LeftButton); }
    // Answers the name question with name, then clicks the wizard through its three steps.
    static void NameThenDone(const std::string& name)
    {
        WhenModal([name](QWidget* input) {
            ASSERT_NE(input, nullptr);
            Find<QComboBox>(input, "TextFeld")->setEditText(QString::fromStdString(name));
            WhenModalOtherThan(input, [](QWidget* w) {
                ASSERT_NE(w, nullptr);
                for (int i = 0; i < 3; ++i)
                    Find<QPushButton>(w, "btnNext")->click();
            });
            Find<QPushButton>(input, "OKBtn")->click();
        });
    }

    Daemon daemon;
    TProgramFolders folders;
    TRecordingInteraction interaction;
    TRecordingPowerActions power;
    std::unique_ptr<TBuMainForm> program;
    TWinTaskScheduler* store = nullptr;
    std::unique_ptr<TBuMainWindow> window;
};

TEST_F(SchedulerPageTest, ThePageListsTheProgramsTasksAndPagesThroughTheirSchedules)
{
    AddTask(*store, "Backup-Docs", Vastrel(), TaskDir() + "Docs.buj " + TaskDir() + "Mail.buj /force",
            {ttDaily, ttWeekly, ttLogon});
    AddTask(*store, "Planer", "/usr/bin/QvPlaner", "Weekly", {ttDaily});
    AddTask(*store, "Verify-Photos", "/opt/other/Vastrel", TaskDir() + "Photos.vfj /verify", {ttLogon});
    Window().ShowSchedulerPage();
    EXPECT_EQ(Window().MainPage(), 3);
    EXPECT_FALSE(W<QLabel>("laDaemonState")->isVisible());
    ASSERT_EQ(Rows(), (std::vector<std::string>{"Backup-Docs", "Verify-Photos"}));
    EXPECT_EQ(Rows(1), (std::vector<std::string>{"Not yet run", "Not yet run"}));
    EXPECT_EQ(Rows(2)[1], "on logon");

    // the first task shows with its first schedule
    EXPECT_EQ(Text("laTrigger"), "Backup-Docs: 3 schedules");
    EXPECT_EQ(Text("edBuTask"), "Docs.buj,Mail.buj");
    EXPECT_EQ(Text("laBuTask"), "Backup task:");
    EXPECT_EQ(Text("edUserAccount"), "alice");
    EXPECT_EQ(Text("edStatus"), "Ready");
    EXPECT_TRUE(Enabled("bbEditSchedTask"));
    EXPECT_TRUE(Enabled("bbExport"));
    struct Step
    {
        const char* Click;
        const char* Number;
        bool Previous, Next;
    } steps[] = {{nullptr, "Schedule 1:", false, true},
                 {"bbNextTrigger", "Schedule 2:", true, true},
                 {"bbNextTrigger", "Schedule 3:", true, false},
                 {"bbPrevTrigger", "Schedule 2:", true, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Number);
        if (s.Click)
            Click(s.Click);
        EXPECT_EQ(Text("paTrigger"), s.Number);
        EXPECT_EQ(Enabled("bbPrevTrigger"), s.Previous);
        EXPECT_EQ(Enabled("bbNextTrigger"), s.Next);
        EXPECT_TRUE(Enabled("bbDelTrigger"));
        EXPECT_FALSE(Text("laTriggerText").empty());
    }
    EXPECT_EQ(Window().SchedulerPage()->CurrentTrigger(), 1);

    // another row: its kind and its one schedule
    Select("Verify-Photos");
    EXPECT_EQ(Text("laBuTask"), "Verify task:");
    EXPECT_EQ(Text("edBuTask"), "Photos.vfj");
    EXPECT_EQ(Text("laTrigger"), "Verify-Photos: 1 schedule");
    EXPECT_FALSE(Enabled("bbPrevTrigger") || Enabled("bbNextTrigger"));

    // the list starts by name ascending: a click on "Name" turns it; the selection stays
    QHeaderView* header = List()->header();
    emit header->sectionClicked(0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Verify-Photos", "Backup-Docs"}));
    EXPECT_EQ(List()->currentItem()->text(0), QStringLiteral("Verify-Photos"));
    // the order holds when the list is filled again (F5)
    QTest::keyClick(&Window(), Qt::Key_F5);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Verify-Photos", "Backup-Docs"}));

    // the info panel's look-up finds the task by any of its files
    EXPECT_EQ(program->GetSchedIndex(TaskDir() + "mail.buj"),
              store->TaskFolder()->IndexOfTask("Backup-Docs"));
    EXPECT_EQ(program->GetSchedIndex(TaskDir() + "Other.buj"), -1);
}

TEST_F(SchedulerPageTest, RunImmediatelyStartsTheTaskThroughTheDaemonAndReportsAFailure)
{
    // the task's program: the fake program under the program's name
    // (a script under the program's name that records into the sandbox: the daemon started before
    // the test could set the record file in its environment)
    const std::string bin = sandbox.Path("bin/");
    const std::string record = sandbox.Path("record.txt");
    WriteFileBytes(bin + "Vastrel", "#!/bin/sh\nVASTREL_FAKE_RECORD='" + record + "' exec '" +
                                        FakeProgramPath() + "' \"$@\"\n");
    std::filesystem::permissions(bin + "Vastrel", std::filesystem::perms::owner_all);
    AddTask(*store, "Backup-Now", bin + "Vastrel", TaskDir() + "Now.buj /force", {ttDaily});
    Window().ShowSchedulerPage();
    ASSERT_EQ(Rows(), (std::vector<std::string>{"Backup-Now"}));
    Click("bbRunSchedTask");
    ASSERT_TRUE(WaitFor([&] { return ReadFakeRuns(record).size() == 1; }));
    EXPECT_EQ(ReadFakeRuns(record)[0].args.at(1), TaskDir() + "Now.buj");
    EXPECT_TRUE(WaitFor([&] {
        QTest::keyClick(&Window(), Qt::Key_F5);
        return Rows(1)[0] != "Not yet run";
    }));
    EXPECT_TRUE(MsgDialogLog().empty());

    // without the daemon the run is refused with the task's name
    daemon.Stop();
    QueueMsgDialogAnswer(mrOk);
    Click("bbRunSchedTask");
    ASSERT_FALSE(MsgDialogLog().empty());
    EXPECT_EQ(MsgDialogLog().back().Text, "Could not start task: Backup-Now");
}

TEST_F(SchedulerPageTest, NewScheduleAndDeleteGoThroughTheWizardAndTheListFollows)
{
    WriteFileBytes(TaskDir() + "Docs.buj", "[Global]\r\n");
    program->CurrentTask = TaskDir() + "Docs.buj";
    Window().ShowSchedulerPage();
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(Enabled("bbExport"));

    // a new scheduled task for the backup task; the page shows it
    NameThenDone("Backup-Docs");
    EXPECT_TRUE(Window().NewScheduledTask(TaskDir() + "Docs.buj"));
    ASSERT_EQ(Rows(), (std::vector<std::string>{"Backup-Docs"}));
    EXPECT_EQ(List()->currentItem()->text(0), QStringLiteral("Backup-Docs"));
    EXPECT_EQ(Text("edBuTask"), "Docs.buj");
    EXPECT_EQ(Text("laTrigger"), "Backup-Docs: 1 schedule");

    // "Add new schedule" edits the selected task with a second schedule
    WhenModal([](QWidget* w) {
        ASSERT_NE(w, nullptr);
        for (int i = 0; i < 3; ++i)
            Find<QPushButton>(w, "btnNext")->click();
    });
    Click("bbAddTrigger");
    EXPECT_EQ(Text("laTrigger"), "Backup-Docs: 2 schedules");
    EXPECT_EQ(Text("paTrigger"), "Schedule 2:");

    // "Delete schedule": No keeps it, Yes removes the one shown
    QueueMsgDialogAnswer(mrNo);
    Click("bbDelTrigger");
    EXPECT_EQ(Text("laTrigger"), "Backup-Docs: 2 schedules");
    QueueMsgDialogAnswer(mrYes);
    Click("bbDelTrigger");
    EXPECT_EQ(Text("laTrigger"), "Backup-Docs: 1 schedule");
    EXPECT_EQ(MsgDialogLog().back().Text, "Delete selected schedule?");

    // the name of a task that exists asks to edit that one instead: No makes nothing
    QueueMsgDialogAnswer(mrNo);
    EXPECT_FALSE(Window().NewScheduledTask(TaskDir() + "Docs.buj"));
    EXPECT_EQ(MsgDialogLog().back().Text, "Task \"Backup-Docs\" already exists - edit?");
    // a cancelled name question makes nothing either
    WriteFileBytes(TaskDir() + "Mail.buj", "[Global]\r\n");
    WhenModal([](QWidget* input) {
        ASSERT_NE(input, nullptr);
        ASSERT_TRUE(Find<QPushButton>(input, "CancelBtn"));
        Find<QPushButton>(input, "CancelBtn")->click();
    });
    EXPECT_FALSE(Window().NewScheduledTask(TaskDir() + "Mail.buj"));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Backup-Docs"}));

    // "Delete scheduled task" with a row selected asks, then deletes by name
    QueueMsgDialogAnswer(mrYes);
    Click("bbDeleteScheduled");
    EXPECT_EQ(MsgDialogLog().back().Text, "Delete selected task?");
    EXPECT_TRUE(Rows().empty());
    store->Refresh();
    EXPECT_EQ(store->TaskFolder()->TaskCount(), 0);
    EXPECT_EQ(Text("edBuTask"), "");
    EXPECT_FALSE(Enabled("bbDelTrigger"));
}

TEST_F(SchedulerPageTest, WithNoRowSelectedDeleteOpensTheListOfTheProgramsTasks)
{
    AddTask(*store, "Backup-A", Vastrel(), TaskDir() + "A.buj", {ttDaily});
    Window().ShowSchedulerPage();
    List()->clearSelection();
    EXPECT_FALSE(Enabled("bbExport"));
    QString shown;
    WhenModal([&](QWidget* w) {
        ASSERT_NE(w, nullptr);
        shown = w->objectName();
        EXPECT_EQ(Find<QTreeWidget>(w, "lvTasks")->topLevelItemCount(), 1);
        static_cast<QDialog*>(w)->reject();
    });
    Click("bbDeleteScheduled");
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Backup-A"}));
    for (const auto& m : MsgDialogLog())
        EXPECT_NE(m.Text, "Delete selected task?");
}

TEST_F(SchedulerPageTest, AnExportedTaskImportsAgainWithItsSchedules)
{
    // (the wizard takes only backup task files that exist)
    WriteFileBytes(TaskDir() + "Week.buj", "[Global]\r\n");
    AddTask(*store, "Backup-Week", Vastrel(), TaskDir() + "Week.buj /force", {ttWeekly, ttLogon});
    Window().ShowSchedulerPage();
    const std::string file = sandbox.Path("export/Backup-Week.xml");
    std::filesystem::create_directories(sandbox.Path("export"));
    ASSERT_TRUE(Window().SchedulerPage()->ExportSelected(file, eeUtf16LE));
    EXPECT_EQ(ReadFileBytes(file).substr(0, 2), std::string("\xFF\xFE"));
    // a folder that cannot take the file says so
    QueueMsgDialogAnswer(mrOk);
    EXPECT_FALSE(Window().SchedulerPage()->ExportSelected(sandbox.Path("missing/x.xml"), eeUtf8));
    EXPECT_NE(MsgDialogLog().back().Text.find("Error writing to"), std::string::npos);

    QueueMsgDialogAnswer(mrYes);
    Click("bbDeleteScheduled");
    ASSERT_TRUE(Rows().empty());
    NameThenDone("Backup-Week");
    Window().SchedulerPage()->ImportFrom(file);
    ASSERT_EQ(Rows(), (std::vector<std::string>{"Backup-Week"}));
    EXPECT_EQ(Text("edBuTask"), "Week.buj");
    store->Refresh();
    TWinTask* d = store->TaskFolder()->GetTask(0)->Definition();
    ASSERT_EQ(d->TriggerCount(), 2);
    EXPECT_EQ(d->GetTrigger(1)->TriggerType(), ttLogon);
}

TEST_F(SchedulerPageTest, TheToolListsScheduleTheirTasksThroughTheWizard)
{
    struct Case
    {
        TToolKind Kind;
        const char* File;
        const char* Button;
        const char* Name;
        const char* Switch;
        const char* Label;
    } cases[] = {
        {tkRestore, "Photos.rsj", "bbRestSched", "Restore-Photos", "/restore", "Restore task:"},
        {tkVerify, "Weekly.vfj", "bbVerifySched", "Verify-Weekly", "/verify", "Verify task:"},
        {tkCleanup, "Old files.cuj", "bbCleanSched", "Cleanup-Old files", "/clean", "Cleanup task:"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string file = TaskDir() + c.File;
        WriteFileBytes(file, "[Global]\r\n");
        (c.Kind == tkRestore  ? program->RestoreList
         : c.Kind == tkVerify ? program->VerifyList
                              : program->CleanupList)
            .Add(c.File);
        Window().ShowToolsPage(c.Kind);
        ASSERT_TRUE(Window().ToolsPage()->ShowInfo(c.Kind, c.File));
        ASSERT_TRUE(Enabled(c.Button));
        NameThenDone(c.Name);
        Click(c.Button);
        // the wizard registered a task that runs the tool task with the tool's switch
        store->Refresh();
        const int index = store->TaskFolder()->IndexOfTask(c.Name);
        ASSERT_GE(index, 0);
        TWinTask* d = store->TaskFolder()->GetTask(index)->Definition();
        ASSERT_GE(d->IndexOfNextExecAction(0), 0);
        const std::string args = d->GetAction(d->IndexOfNextExecAction(0))->Arguments();
        EXPECT_NE(args.find(c.File), std::string::npos) << args;
        EXPECT_NE(args.find(c.Switch), std::string::npos) << args;
        EXPECT_EQ(Window().MainPage(), 2) << "the tools page stays";
        // and the Task Scheduler page shows it with the kind of its task
        Window().ShowSchedulerPage();
        Select(c.Name);
        EXPECT_EQ(Text("laBuTask"), c.Label);
        EXPECT_EQ(Text("edBuTask"), c.File);
    }
    // a cancelled wizard registers nothing
    WriteFileBytes(TaskDir() + "Other.rsj", "[Global]\r\n");
    program->RestoreList.Add("Other.rsj");
    Window().ShowToolsPage(tkRestore);
    ASSERT_TRUE(Window().ToolsPage()->ShowInfo(tkRestore, "Other.rsj"));
    WhenModal([](QWidget* input) {
        ASSERT_NE(input, nullptr);
        ASSERT_TRUE(Find<QPushButton>(input, "CancelBtn"));
        Find<QPushButton>(input, "CancelBtn")->click();
    });
    Click("bbRestSched");
    store->Refresh();
    EXPECT_EQ(store->TaskFolder()->TaskCount(), 3);
}

TEST_F(SchedulerPageTest, TheInfoPanelsSchedulerPictureLeadsToTheTaskThatRunsTheBackup)
{
    for (const char* name : {"Docs.buj", "Mail.buj", "Photos.buj"})
        WriteFileBytes(TaskDir() + name, "[Global]\r\n");
    AddTask(*store, "Backup-Photos", Vastrel(), TaskDir() + "Photos.buj", {ttDaily});
    AddTask(*store, "Backup-Two", Vastrel(), TaskDir() + "Docs.buj " + TaskDir() + "mail.BUJ /force",
            {ttWeekly});
    store->Refresh();
    program->BackupList.AddObject("Docs.buj", 0);
    program->BackupList.AddObject("Mail.buj", 0);
    program->BackupList.AddObject("Other.buj", 0);
    WriteFileBytes(TaskDir() + "Other.buj", "[Global]\r\n");
    Window().ShowBackupPage();
    auto* picture = W<QToolButton>("imgSched");
    struct Case
    {
        const char* Task;
        bool Shown;
    } cases[] = {{"Docs.buj", true}, {"Mail.buj", true}, {"Other.buj", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Task);
        ASSERT_TRUE(Window().ShowTaskInfo(c.Task));
        EXPECT_EQ(picture->isVisible(), c.Shown);
        EXPECT_EQ(Window().SchedImageTag(), c.Shown ? store->TaskFolder()->IndexOfTask("Backup-Two") : -1);
    }
    EXPECT_EQ(picture->toolTip(), QStringLiteral("Triggered by Windows Task Scheduler"));
    // a click opens the Task Scheduler page on that task
    ASSERT_TRUE(Window().ShowTaskInfo("Mail.buj"));
    QTest::mouseClick(picture, Qt::LeftButton);
    EXPECT_EQ(Window().MainPage(), 3);
    ASSERT_TRUE(List()->currentItem());
    EXPECT_EQ(List()->currentItem()->text(0), QStringLiteral("Backup-Two"));
    EXPECT_EQ(Text("edBuTask"), "Docs.buj,mail.BUJ");
    // an empty panel has no picture
    Window().ShowBackupPage();
    EXPECT_FALSE(Window().ShowTaskInfo(""));
    EXPECT_FALSE(picture->isVisible());
}

TEST_F(SchedulerPageTest, ThePanelsTaskSchedulerButtonSchedulesTheSelectedTasks)
{
    for (const char* name : {"Docs.buj", "Mail.buj"})
        WriteFileBytes(TaskDir() + name, "[Global]\r\n");
    program->BackupList.AddObject("Docs.buj", 0);
    program->BackupList.AddObject("Mail.buj", 0);
    Window().ShowBackupPage();

    // two selected tasks: one scheduled task runs both, and the page shows it
    Window().SelectEntries({0, 1});
    ASSERT_TRUE(Enabled("bbBuScheduler"));
    EXPECT_EQ(W<QPushButton>("bbBuScheduler")->toolTip(),
              QStringLiteral("Add backup task to Windows Task Scheduler"));
    NameThenDone("Backup-Both");
    Click("bbBuScheduler");
    EXPECT_EQ(Window().MainPage(), 3);
    ASSERT_EQ(Rows(), (std::vector<std::string>{"Backup-Both"}));
    ASSERT_TRUE(List()->currentItem());
    EXPECT_EQ(List()->currentItem()->text(0), QStringLiteral("Backup-Both"));
    EXPECT_EQ(Text("edBuTask"), "Docs.buj,Mail.buj");

    // a cancelled name question makes nothing and stays on the backup page
    Window().ShowBackupPage();
    Window().SelectEntries({1});
    WhenModal([](QWidget* input) {
        ASSERT_NE(input, nullptr);
        Find<QPushButton>(input, "CancelBtn")->click();
    });
    Click("bbBuScheduler");
    EXPECT_EQ(Window().MainPage(), 0);
    store->Refresh();
    EXPECT_EQ(store->TaskFolder()->TaskCount(), 1);
}

TEST_F(SchedulerPageTest, TheTaskUnderTheCaretShowsItsLog)
{
    const std::string docs = TaskDir() + "Docs.buj";
    WriteFileBytes(docs, "[Global]\r\nLogName=" + sandbox.Path("docs.log") + "\r\n");
    WriteFileBytes(sandbox.Path("docs.log"), "Vastrel - docs run\r\n");
    AddTask(*store, "Backup-Two", Vastrel(), TaskDir() + "Check.vfj " + docs, {ttDaily});
    Window().ShowSchedulerPage();
    auto* box = W<QLineEdit>("edBuTask");
    ASSERT_EQ(box->text(), QStringLiteral("Check.vfj,Docs.buj"));
    QMenu* menu = Window().SchedulerPage()->PopupMenu();
    QAction* showLog = menu->findChild<QAction*>(QStringLiteral("pmiShowLog"));
    ASSERT_TRUE(showLog);
    box->setCursorPosition(2);
    emit menu->aboutToShow();
    EXPECT_FALSE(showLog->isEnabled()) << "a verify task has no backup log";
    box->setCursorPosition(12);
    emit menu->aboutToShow();
    ASSERT_TRUE(showLog->isEnabled());
    showLog->trigger();
    ASSERT_TRUE(TextViewer());
    EXPECT_TRUE(
        TextViewer()->findChild<QPlainTextEdit*>()->toPlainText().contains(QStringLiteral("docs run")));
}

// ---- picture

const TScreenshotShow shotScheduler("mainwindow-taskscheduler", [](const TScreenshotSaver& save) {
    Sandbox box;
    Daemon daemon;
    ASSERT_TRUE(daemon.Answers());
    TProgramFolders folders;
    folders.ProgramDir = ProgramFolder();
    folders.AppDataDir = box.Path("home/.config/");
    folders.DocumentsDir = box.Path("home/Documents/");
    folders.SystemTempDir = box.Path("tmp/");
    const std::string dir = box.Path("home/Documents/Vastrel/");
    std::filesystem::create_directories(dir);
    TRecordingInteraction interaction;
    TRecordingPowerActions power;
    TBuMainForm program(folders, interaction, power);
    program.InitProgram({"Vastrel"});
    ASSERT_EQ(program.ConnectScheduler(), 0);
    const std::string exe = folders.ProgramDir + "Vastrel";
    AddTask(*program.TaskScheduler, "Backup-Documents", exe, dir + "Documents.buj /force /hide",
            {ttDaily, ttWeekly});
    AddTask(*program.TaskScheduler, "Backup-Photos", exe,
            dir + "Photos.buj " + dir + "Mail archive.buj /force", {ttWeekly});
    AddTask(*program.TaskScheduler, "Verify-Photos", exe, dir + "Photos.vfj /verify", {ttLogon});
    TBuMainWindow window(program);
    window.resize(1000, 660);
    window.show();
    window.ShowSchedulerPage();
    save(&window);
    daemon.Stop();
});

const TScreenshotShow shotScheduled("mainwindow-backups-scheduled", [](const TScreenshotSaver& save) {
    Sandbox box;
    Daemon daemon;
    ASSERT_TRUE(daemon.Answers());
    TProgramFolders folders;
    folders.ProgramDir = ProgramFolder();
    folders.AppDataDir = box.Path("home/.config/");
    folders.DocumentsDir = box.Path("home/Documents/");
    folders.SystemTempDir = box.Path("tmp/");
    const std::string dir = box.Path("home/Documents/Vastrel/");
    WriteFileBytes(dir + "Documents.buj", "[Global]\r\nNote=Daily copy of Documents\r\nDestination=" +
                                              box.Path("backup") + "\r\nLogFile=1\r\n");
    WriteFileBytes(dir + "Photos.buj", "[Global]\r\nDestination=" + box.Path("backup") + "\r\n");
    TRecordingInteraction interaction;
    TRecordingPowerActions power;
    TBuMainForm program(folders, interaction, power);
    program.InitProgram({"Vastrel"});
    ASSERT_EQ(program.ConnectScheduler(), 0);
    AddTask(*program.TaskScheduler, "Backup-Documents", folders.ProgramDir + "Vastrel",
            dir + "Documents.buj /force", {ttDaily});
    program.TaskScheduler->Refresh();
    program.BackupList.AddObject("Documents.buj", 0);
    program.BackupList.AddObject("Photos.buj", 0);
    program.CurrentTask = dir + "Documents.buj";
    TBuMainWindow window(program);
    window.resize(1000, 660);
    window.show();
    window.ShowBackupPage();
    WaitFor([&] { return !Find<QLabel>(&window, "paDestHint")->text().startsWith(QChar(0x2026)); });
    save(&window);
    daemon.Stop();
});

} // namespace
