// What the panel of the selected backup task shows of a task file: which option pictures it shows
// with which hints, the destination of each kind, the description lines and the log hint.

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mainwindow/TaskPanelData.h"
#include "support/Files.h"
#include "support/Sandbox.h"

namespace {

class TaskPanelDataTest : public SandboxTest
{
protected:
    // A task file whose [Global] section starts with global; rest follows the source folder.
    std::string TaskFile(const std::string& global, const std::string& rest = "")
    {
        const std::string path = sandbox.Path("tasks/t.buj");
        WriteFileBytes(path, "[Global]\r\n" + global + "DirCount=1\r\n[Dir000]\r\nEnabled=1\r\nSource=" +
                                 sandbox.Path("src") + "\r\n" + rest);
        return path;
    }
};

TEST_F(TaskPanelDataTest, EachPictureFollowsItsSettingWithItsHint)
{
    struct Case
    {
        std::string global;
        std::string rest;
        int sched;
        // shown pictures in the order mode, security copies, mail, programs, user, Task Scheduler
        std::string shown;
        int modePicture;
        std::string modeHint;
    } cases[] = {
        {"", "", -1, "------", -1, ""},
        {"Compress=1\r\nEncrypt=1\r\n", "", -1, "M-----", 2, "Encrypt and compress files"},
        {"Compress=1\r\nEncrypt=0\r\n", "", -1, "M-----", 1, "Compress files"},
        {"Encrypt=2\r\n", "", -1, "M-----", 0, "Encrypt files"},
        {"Compress=0\r\nEncrypt=0\r\n", "", -1, "------", -1, ""},
        {"BakFiles=1\r\n", "", -1, "-S----", -1, ""},
        {"SyncFiles=1\r\n", "", -1, "-S----", -1, ""},
        {"SendMail=2\r\n", "", -1, "--m---", -1, ""},
        {"SendMail=0\r\n", "", -1, "------", -1, ""},
        {"PreWait=8192\r\n", "", -1, "---P--", -1, ""},
        {"PostWait=$2005\r\n", "", -1, "---P--", -1, ""},
        // a program that waits but is switched off does not count
        {"PreWait=4096\r\nPostWait=30\r\n", "", -1, "------", -1, ""},
        {"", "[User]\r\nUsername=backup-op\r\n", -1, "----U-", -1, ""},
        {"", "[User]\r\nUsername=\r\n", -1, "------", -1, ""},
        {"", "", 0, "-----T", -1, ""},
        {"Compress=1\r\nBakFiles=1\r\nSendMail=1\r\nPreWait=$2000\r\n", "[User]\r\nUsername=u\r\n", 4,
         "MSmPUT", 1, "Compress files"},
    };
    const char marks[tpCount + 1] = "MSmPUT";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.global + c.rest + " sched " + std::to_string(c.sched));
        const TTaskPanelInfo info = ReadTaskPanelInfo(TaskFile(c.global, c.rest), c.sched);
        ASSERT_EQ(info.State, tpsShown);
        std::string shown;
        for (int i = 0; i < tpCount; ++i)
            shown += info.Shown[i] ? marks[i] : '-';
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(info.ModePicture, c.modePicture);
        EXPECT_EQ(info.Hints[tpMode], c.modeHint);
        EXPECT_EQ(info.SchedIndex, c.sched);
    }
    const TTaskPanelInfo info = ReadTaskPanelInfo(TaskFile("", "[User]\r\nUsername=backup-op\r\n"), 2);
    EXPECT_EQ(info.Hints[tpSecCopies], "Security copies");
    EXPECT_EQ(info.Hints[tpMail], "Send mail after backup");
    EXPECT_EQ(info.Hints[tpExtPrograms], "External programs");
    EXPECT_EQ(info.Hints[tpUser], "User account: backup-op");
    EXPECT_EQ(info.Hints[tpTaskSched], "Triggered by Windows Task Scheduler");
}

TEST_F(TaskPanelDataTest, DestinationOfEachKindDescriptionAndLog)
{
    // a local zip task: the folder, a path delimiter, the name and ".zip"
    TTaskPanelInfo info = ReadTaskPanelInfo(
        TaskFile("Destination=/backup\r\nDestMode=4\r\nZipName=archive\r\nLogFile=3\r\n"
                 "Note=first line,\"second, with comma\",#quoted#\r\nLastBackup=2026-12-01 10:00\r\n"),
        -1);
    EXPECT_EQ(info.Destination, "/backup/archive.zip");
    EXPECT_EQ(info.DestKind, 1);
    EXPECT_EQ(info.DestFolder, "/backup");
    EXPECT_EQ(info.NoteLines, (std::vector<std::string>{"first line", "second, with comma", "quoted"}));
    EXPECT_EQ(info.LogMode, 3);
    EXPECT_EQ(info.LogCaption.rfind("Log: ", 0), 0u) << info.LogCaption;
    EXPECT_EQ(info.LastBackupText, "Last backed up: 2026-12-01 10:00");
    EXPECT_EQ(info.DirsHint.rfind("Directories to be backed up:\r\n", 0), 0u) << info.DirsHint;
    EXPECT_NE(info.DirsHint.find(sandbox.Path("src")), std::string::npos) << info.DirsHint;
    EXPECT_EQ(info.MethodText.rfind("Method: ", 0), 0u);

    // a folder task: no zip name outside the zip modes, one empty description line
    info = ReadTaskPanelInfo(TaskFile("Destination=/backup\r\nDestMode=1\r\nZipName=archive\r\n"), -1);
    EXPECT_EQ(info.Destination, "/backup");
    EXPECT_EQ(info.DestKind, 0);
    EXPECT_EQ(info.NoteLines, (std::vector<std::string>{""}));
    EXPECT_EQ(info.LogMode, 1);
    EXPECT_TRUE(info.LastBackupText.empty());

    // an FTP task: the server's address from the task's FTP section, with the zip name
    info = ReadTaskPanelInfo(TaskFile("FtpBackup=1\r\nDestMode=5\r\nZipName=Z.zip\r\n",
                                      "[Ftp]\r\nHost=ftp.example.org\r\nDirectory=/up\r\n"),
                             -1);
    EXPECT_EQ(info.DestKind, 2);
    EXPECT_NE(info.Destination.find("ftp.example.org"), std::string::npos) << info.Destination;
    EXPECT_EQ(info.Destination.substr(info.Destination.size() - 6), "/Z.zip") << info.Destination;
    EXPECT_TRUE(info.DestFolder.empty());

    // the log hint: a log on a destination that is not there cannot be shown
    info = ReadTaskPanelInfo(TaskFile("LogName=%DEST%/logs/t.log\r\n"), -1);
    EXPECT_EQ(ShowLogHint(info, 2), "Log not available:\r\n%DEST%/logs/t.log");
    EXPECT_EQ(ShowLogHint(info, 0).rfind("Show log file:\r\n", 0), 0u);
    info = ReadTaskPanelInfo(TaskFile("LogName=/var/tmp/t.log\r\n"), -1);
    EXPECT_EQ(ShowLogHint(info, 2), "Show log file:\r\n/var/tmp/t.log");
}

TEST(ServerDestinationTest, FreeSpaceOrNotConnected)
{
    EXPECT_EQ(ServerDestinationText(true, 1536ull << 20, 4ull << 30),
              "Backup destination on server (1.50 GiB free of 4 GiB)");
    EXPECT_EQ(ServerDestinationText(false, 0, 0), "Backup destination on server (not connected)");
}

TEST_F(TaskPanelDataTest, AMissingOrUnreadableFileShowsNothing)
{
    EXPECT_EQ(ReadTaskPanelInfo("", 3).State, tpsNone);
    TTaskPanelInfo info = ReadTaskPanelInfo(sandbox.Path("tasks/gone.buj"), 3);
    EXPECT_EQ(info.State, tpsNone);
    EXPECT_EQ(info.LogMode, -1);
    EXPECT_FALSE(info.Shown[tpTaskSched]);

    // a folder in place of the file is no task file
    std::filesystem::create_directories(sandbox.Path("tasks/folder.buj"));
    EXPECT_EQ(ReadTaskPanelInfo(sandbox.Path("tasks/folder.buj"), 3).State, tpsNone);
    // a file that cannot be opened is a read error (the administrator reads every file)
    if (::geteuid() != 0) {
        const std::string path = TaskFile("Compress=1\r\n");
        ASSERT_EQ(::chmod(path.c_str(), 0), 0);
        info = ReadTaskPanelInfo(path, 3);
        EXPECT_EQ(info.State, tpsReadError);
        EXPECT_EQ(info.LogMode, -1);
        for (bool shown : info.Shown)
            EXPECT_FALSE(shown);
    }
}

} // namespace
