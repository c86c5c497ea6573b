// What a start that names a task does: the summary of the task file that the start dialog shows, the
// choice between running, editing, the window and the tools, the after-run action of an interactive
// run, and the lock file that a run left behind.

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/time.h>

#include "foundation/BuConsts.h"
#include "foundation/InitProg.h"
#include "foundation/QvUtilsFolders.h"
#include "mainwindow/BuMain.h"
#include "mainwindow/StartDlgData.h"
#include "platform/EventLog.h"
#include "support/Files.h"
#include "support/PlatformFakes.h"
#include "support/Sandbox.h"

namespace {

class StartDataTest : public SandboxTest
{
protected:
    std::string TaskFile(const std::string& global)
    {
        const std::string path = sandbox.Path("tasks/t.buj");
        WriteFileBytes(path, "[Global]\r\n" + global + "DirCount=1\r\n[Dir000]\r\nEnabled=1\r\nSource=" +
                                 sandbox.Path("src") + "\r\n");
        return path;
    }
};

TEST_F(StartDataTest, TheSummaryShowsNotePicturesDestinationAndMethod)
{
    struct Case
    {
        std::string global;
        int modePicture;
        std::string modeHint;
        bool extPrograms, mail, secCopies;
    } cases[] = {
        {"", -1, "", false, false, false},
        {"Compress=1\r\nEncrypt=3\r\n", 2, "Encrypt and compress files", false, false, false},
        {"Compress=1\r\n", 1, "Compress files", false, false, false},
        {"Encrypt=1\r\n", 0, "Encrypt files", false, false, false},
        {"PreWait=8192\r\nSendMail=1\r\nBakFiles=1\r\n", -1, "", true, true, true},
        {"PostWait=$2001\r\nSyncFiles=1\r\n", -1, "", true, false, true},
        {"PreWait=4096\r\nSendMail=0\r\n", -1, "", false, false, false},
    };
    for (const auto& c : cases) {
        const TStartTaskInfo info = ReadStartTaskInfo(TaskFile(c.global), nullptr, -1);
        ASSERT_TRUE(info.Exists);
        EXPECT_EQ(info.ModePicture, c.modePicture) << c.global;
        EXPECT_EQ(info.Shown[spMode], c.modePicture >= 0) << c.global;
        EXPECT_EQ(info.ModeHint, c.modeHint) << c.global;
        EXPECT_EQ(info.Shown[spExtPrograms], c.extPrograms) << c.global;
        EXPECT_EQ(info.Shown[spMail], c.mail) << c.global;
        EXPECT_EQ(info.Shown[spSecCopies], c.secCopies) << c.global;
        EXPECT_FALSE(info.Shown[spTaskSched]);
        EXPECT_FALSE(info.Shown[spTimeSchedule]);
    }

    // the note is comma text whose "#" stand for double quotes
    TStartTaskInfo info = ReadStartTaskInfo(
        TaskFile("Note=#First line#,Second\r\nDestination=/backup\r\nDestMode=4\r\nZipName=Arch\r\n"
                 "LastBackup=2026-12-01 10:00\r\n"),
        nullptr, 3);
    EXPECT_EQ(info.NoteLines, (std::vector<std::string>{"First line", "Second"}));
    EXPECT_EQ(info.Destination, "/backup/Arch.zip");
    EXPECT_EQ(info.MethodText.rfind("Method: ", 0), 0u) << info.MethodText;
    EXPECT_NE(info.MethodText.find("Zip"), std::string::npos) << info.MethodText;
    EXPECT_EQ(info.LastBackupText, "Last backed up: 2026-12-01 10:00");
    EXPECT_NE(info.DestinationHint.find(sandbox.Path("src")), std::string::npos) << info.DestinationHint;
    EXPECT_EQ(info.DestinationHint.rfind("Directories to be backed up:\r\n", 0), 0u);
    EXPECT_TRUE(info.Shown[spTaskSched]);
    EXPECT_EQ(info.SchedIndex, 3);

    info = ReadStartTaskInfo(TaskFile("Destination=/backup\r\nDestMode=1\r\n"), nullptr, -1);
    EXPECT_EQ(info.Destination, "/backup") << "no zip name outside the zip modes";
    EXPECT_TRUE(info.NoteLines.empty());
    EXPECT_TRUE(info.LastBackupText.empty());

    info = ReadStartTaskInfo(
        TaskFile("FtpBackup=1\r\nDestMode=5\r\nZipName=Z.zip\r\n[Ftp]\r\nHost=ftp.example.org\r\n"
                 "Directory=/up\r\n[Global]\r\n"),
        nullptr, -1);
    EXPECT_NE(info.Destination.find("ftp.example.org"), std::string::npos) << info.Destination;
    EXPECT_EQ(info.Destination.substr(info.Destination.size() - 6), "/Z.zip") << info.Destination;

    // a slot that holds the task: its picture says whether it is active, its hint the schedule
    TAutoTask slot(TaskFile(""));
    slot.BuProcess = asDaily;
    info = ReadStartTaskInfo(TaskFile(""), &slot, -1);
    EXPECT_TRUE(info.Shown[spTimeSchedule]);
    EXPECT_EQ(info.SchedulePicture, 4);
    EXPECT_EQ(info.ScheduleHint, "Time schedule for backup: " + slot.GetScheduleDesc());
    slot.BuProcess = asNone;
    EXPECT_EQ(ReadStartTaskInfo(TaskFile(""), &slot, -1).SchedulePicture, 3);

    EXPECT_FALSE(ReadStartTaskInfo(sandbox.Path("tasks/gone.buj"), nullptr, -1).Exists);
}

TEST(StartActionTest, TheCommandLineAndTheDialogAnswerChooseTheAction)
{
    struct Case
    {
        uint8_t flags;
        std::string tasks;
        bool doEdit;
        std::string first;
        TStartAction action;
    } cases[] = {
        {0, "", false, "", sacWindow},
        {0, "", true, "", sacEdit},
        {sfStartDialogRun, "/t/a.buj", false, "/t/a.buj", sacRun},
        {0, "#", false, "", sacRun},
        {0, "#3", true, "", sacRun},
        {0, "/t/a.buj", false, "/t/a.buj", sacAsk},
        {0, "/t/a.buj", true, "/t/a.buj", sacEdit},
        {0, "/t/a.RSJ", false, "/t/a.RSJ", sacTool},
        {0, "/t/a.cuj", true, "/t/a.cuj", sacTool},
        {0, "/t/a.vfj,/t/b.buj", false, "/t/a.vfj", sacTool},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseStartAction(c.flags, c.tasks, c.doEdit, c.first), c.action) << c.tasks << c.doEdit;

    EXPECT_EQ(StartAnswerAction(saStartBackup), sacRun);
    EXPECT_EQ(StartAnswerAction(saEdit), sacEdit);
    EXPECT_EQ(StartAnswerAction(saControlPanel), sacWindow);
    EXPECT_EQ(StartAnswerAction(saCancel), sacClose);
    EXPECT_EQ(StartAnswerAction(0), sacClose) << "a closed dialog does nothing";
}

TEST(StartActionTest, TheTitleIsNameAndVersionWithoutItsLastNumber)
{
    const std::string name = ProgInternalName, version = ProgVersion;
    ProgInternalName = "Vastrel";
    ProgVersion = "6.3.25.0";
    EXPECT_EQ(GetProgTitle(), "Vastrel 6.3.25");
    ProgInternalName.clear();
    ProgVersion.clear();
    EXPECT_EQ(GetProgTitle(), "Vastrel 6.3");
    ProgInternalName = name;
    ProgVersion = version;
}

TEST_F(StartDataTest, ALockFileLeftBehindIsReportedOnceAndOneOfALiveRunStays)
{
    const std::string dir = sandbox.Path("settings/");
    std::filesystem::create_directories(dir);
    std::string task;
    TDateTime start = 0;
    EXPECT_FALSE(TakeLeftLockFile(dir, task, start)) << "no lock file";

    // a live run holds its lock file: nothing to catch up, and the file stays
    ASSERT_TRUE(CreateLockFile(dir, "/tasks/running.buj"));
    EXPECT_FALSE(TakeLeftLockFile(dir, task, start));
    EXPECT_TRUE(LockFileExists(dir));
    DeleteLockFile();
    EXPECT_FALSE(LockFileExists(dir));

    // a run that could not end left its lock file
    WriteFileBytes(dir + LockFileName, Utf8ToUtf16LeBytes("/tasks/Fotos 2.buj"));
    const TDateTime when = EncodeDateTime(2026, 11, 30, 22, 15, 0, 0);
    const timeval times[2] = {{DateTimeToUnix(when), 0}, {DateTimeToUnix(when), 0}};
    ASSERT_EQ(::utimes((dir + LockFileName).c_str(), times), 0);
    ASSERT_TRUE(TakeLeftLockFile(dir, task, start));
    EXPECT_EQ(task, "/tasks/Fotos 2.buj");
    EXPECT_NEAR(start, when, 1.0 / 86400);
    EXPECT_FALSE(LockFileExists(dir)) << "reported once";
    EXPECT_FALSE(TakeLeftLockFile(dir, task, start));

    EXPECT_EQ(CatchUpQuestion("/tasks/Fotos 2.buj", when),
              "Due to a system error, the following backup could not be completed:\r\n/tasks/Fotos 2.buj\r\n"
              "Start time: " +
                  DateTimeToStr(when) + "\r\nDo you want to catch up on this backup now?");
    EXPECT_EQ(UnfinishedSlotText(3, "/tasks/a.buj"),
              "Due to a system error, the following backup could not be completed:\r\nAutomatic backup 3: "
              "/tasks/a.buj");
}

TEST_F(StartDataTest, RelativeTaskNamesCountFromTheStartFolderWhereTheyExistThere)
{
    WriteFileBytes(sandbox.Path("here/a.buj"), "");
    WriteFileBytes(sandbox.Path("here/b c.rsj"), "");
    const std::string here = sandbox.Path("here");
    EXPECT_EQ(ResolveTaskList("a,\"b c.rsj\",missing,/abs/x.buj", here),
              here + "/a," + "\"" + here + "/b c.rsj\",missing,/abs/x.buj");
    EXPECT_EQ(ResolveTaskList("#", here), "#");
    EXPECT_EQ(ResolveTaskList("a.buj", ""), "a.buj");
    EXPECT_EQ(QuoteTaskItem("say \"hi\""), "\"say \"\"hi\"\"\"");
}

class InteractiveRunTest : public SandboxTest
{
protected:
    TRecordingInteraction interaction;
    TRecordingPowerActions power;
};

TEST_F(InteractiveRunTest, TheRunsAfterActionBecomesTheProgramsUnlessItFailedOrWasStopped)
{
    struct Case
    {
        TBuResult code;
        int exitState;
        bool downTask;
        TDownMode mode;
        std::string call;
    } cases[] = {
        {brShutdown, 0, true, dmShutdown, ""},
        {brLogOff, 4, true, dmLogOff, ""},
        {brShutdown, 5, false, dmNone, ""},
        {brError, 0, false, dmNone, ""},
        {brStandby, 0, false, dmNone, "suspend"},
        {brHibernate, 0, false, dmNone, "hibernate"},
        {brOK, 0, false, dmNone, ""},
    };
    TProgramFolders folders;
    folders.AppDataDir = sandbox.Path("home/.config/");
    folders.DocumentsDir = sandbox.Path("home/Documents/");
    for (const auto& c : cases) {
        power.Calls.clear();
        TBuMainForm form(folders, interaction, power);
        form.InitProgram({"Vastrel"});
        form.SetExitCode(c.exitState, 0);
        form.SetInteractiveRunAction(c.code);
        EXPECT_EQ(form.DownTask(), c.downTask) << c.code << "/" << c.exitState;
        if (c.downTask) {
            EXPECT_EQ(form.Cmd.LogOffMode, c.mode) << c.code;
        }
        EXPECT_EQ(form.Cmd.SuspendMode, c.call.empty()        ? smNone
                                        : c.call == "suspend" ? smStandby
                                                              : smHibernate);
        if (c.call.empty()) {
            EXPECT_TRUE(power.Calls.empty()) << c.code;
        } else {
            ASSERT_EQ(power.Calls.size(), 1u) << c.code;
            EXPECT_NE(power.Calls[0].find(c.call), std::string::npos) << power.Calls[0];
        }
    }
}

TEST_F(InteractiveRunTest, ABatchStartNobodyWatchesLeavesAnEntryInTheSystemLog)
{
    RecordingEventLogSink events;
    EventLogSink::SetCurrent(&events);
    const bool savedSource = EventSourceOk;
    const int32_t savedOrigin = StartOrigin;
    TProgramFolders folders;
    folders.AppDataDir = sandbox.Path("home/.config/");
    folders.DocumentsDir = sandbox.Path("home/Documents/");
    struct Case
    {
        bool source;
        TInteraction mode;
        int32_t origin;
        bool reported;
    } cases[] = {
        {true, iaQuiet, 0, true},   {true, iaQuietError, 0, true}, {true, iaPrompt, 3, true},
        {true, iaPrompt, 0, false}, {true, iaDelay, 0, false},     {false, iaQuiet, 1, false},
    };
    for (const auto& c : cases) {
        events.Records.clear();
        TBuMainForm form(folders, interaction, power);
        form.InitProgram({"Vastrel", "/force", "a.buj", "b.buj"});
        EventSourceOk = c.source;
        StartOrigin = c.origin;
        form.ReportBatchStart(c.mode);
        ASSERT_EQ(events.Records.size(), c.reported ? 1u : 0u) << c.mode << "/" << c.origin;
        if (c.reported) {
            EXPECT_EQ(events.Records[0].EventId, 0x4000000Au);
            EXPECT_EQ(events.Records[0].Strings, (std::vector<std::string>{"a.buj,b.buj"}));
        }
    }
    EventSourceOk = savedSource;
    StartOrigin = savedOrigin;
    EventLogSink::SetCurrent(nullptr);
}

} // namespace
