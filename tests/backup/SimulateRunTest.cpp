// A simulated run (DoBackup false) selects and compares like a real run and reports what it would do,
// but leaves the destination and the sources exactly as they were.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

#include <gtest/gtest.h>

#include "RunTestUtil.h"
#include "backup/BackupRun.h"
#include "backup/CopyLoop.h"
#include "backup/TaskFile.h"
#include "support/Files.h"

namespace fs = std::filesystem;

namespace {

void SetMTime(const std::string& name, time_t t)
{
    struct utimbuf times
    {
        t, t
    };
    utime(name.c_str(), &times);
}

// Everything below root, folders included, with each entry's content, mode and modification time:
// two equal snapshots mean that nothing was written, deleted, renamed or given other attributes.
std::map<std::string, std::string> Snapshot(const std::string& root)
{
    std::map<std::string, std::string> entries;
    if (!fs::exists(root))
        return entries;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st
        {
        };
        ::lstat(e.path().c_str(), &st);
        std::string value = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                            std::to_string(st.st_mtim.tv_nsec);
        if (S_ISREG(st.st_mode))
            value += " " + ReadFileBytes(e.path().string());
        entries[fs::relative(e.path(), root).string()] = value;
    }
    return entries;
}

class SimulateRunTest : public runtest::RunFrameTest
{
protected:
    void SetUp() override
    {
        runtest::RunFrameTest::SetUp();
        ProgSettings.SecCopySettings.BakPrefix = "~";
        ProgSettings.SecCopySettings.SyncPrefix = "_";
        ProgSettings.SecCopySettings.BakSuffix = "bak";
        ProgSettings.SecCopySettings.SyncSuffix = "sync";
        AttachCopyLoop(engine, loop);
    }
    std::string Src(const std::string& rel = "") { return sandbox.Path("src/" + rel); }
    std::string Dst(const std::string& rel = "") { return sandbox.Path("dest/" + rel); }
    std::string TaskFile(const std::string& extra)
    {
        std::string path = sandbox.Path("tasks/t.buj");
        fs::create_directories(sandbox.Path("tasks"));
        std::ofstream(path) << "[Global]\nDestination=" << sandbox.Path("dest") << "\nDirCount=1\nLogFile=3\n"
                            << extra << "\n[Dir000]\nSource=" << sandbox.Path("src") << "\nBackupMode=1\n";
        return path;
    }
    // Runs the task file as the editor does, real or simulated; the log lines the run added.
    TBuResult Run(const std::string& taskPath, bool doBackup)
    {
        const size_t before = ReadFileBytes(host.DefaultLog).size();
        TTaskFileContext context;
        context.Environment = &environment;
        context.LogDir = host.LogDir();
        context.DefaultLogFile = host.DefaultLogFile();
        TTaskFileReport report;
        engine.Task = TTaskSettings();
        EXPECT_TRUE(LoadTask(engine.Task, taskPath, true, iaQuiet, report, context));
        engine.ActTaskName = taskPath;
        engine.DoBackup = doBackup;
        log.TaskProtMode = engine.Task.TaskProtMode;
        log.CheckLogError(log.OpenLogFile(engine.Task.TaskProtMode, host.DefaultLog, false), false);
        engine.ZipName = engine.MakeZipName(engine.Task.ZipNameEdit);
        const TBuResult r = engine.RunBackupTask(-1, taskPath, iaQuiet);
        log.CloseLogFile(true);
        lastLog = ReadFileBytes(host.DefaultLog).substr(before);
        return r;
    }
    bool Logged(const std::string& text) const { return lastLog.find(text) != std::string::npos; }

    TRecordingProgress progress;
    TRunControl control;
    TRunEnvironment environment;
    TBackupEngine engine{host, interaction, progress, control, log};
    TCopyLoop loop{engine.Task, log, control, progress, interaction};
    std::string lastLog;
};

// The source: a changed file, a new file in a new folder and an unchanged file. The destination: the
// last backup of it with files and a folder the source no longer has, an older version of the changed
// file and a partial copy a killed run left behind.
void MakeTrees(SimulateRunTest& t, const std::string& src, const std::string& dst)
{
    fs::remove_all(src);
    fs::remove_all(dst);
    WriteFileBytes(src + "changed.txt", "new content");
    WriteFileBytes(src + "same.txt", "same");
    WriteFileBytes(src + "newdir/new.txt", "brand new");
    SetMTime(src + "same.txt", 1600000000);
    SetMTime(src + "changed.txt", 1700000000);
    WriteFileBytes(dst + "changed.txt", "old content");
    SetMTime(dst + "changed.txt", 1600000000);
    WriteFileBytes(dst + "same.txt", "same");
    SetMTime(dst + "same.txt", 1600000000);
    WriteFileBytes(dst + "gone.txt", "deleted at the source");
    WriteFileBytes(dst + "olddir/x.txt", "x");
    WriteFileBytes(dst + "olddir/deeper/y.txt", "y");
    ::chmod((dst + "same.txt").c_str(), 0444);
    (void)t;
}

struct TSimCase
{
    const char* name;
    const char* keys;
    int copied;  // files a real run copies
    int deleted; // files a real synchronisation deletes or renames
};

} // namespace

TEST_F(SimulateRunTest, SimulatedRunLeavesSourceAndDestinationUntouchedAndCountsWhatItWouldDo)
{
    const TSimCase cases[] = {
        {"plain copy into one folder", "DestMode=2", 2, -1},
        {"synchronisation deleting files and a folder", "DestMode=2\nSyncMode=1", 2, 3},
        {"synchronisation before the copy, keeping sync copies",
         "DestMode=2\nSyncMode=1\nSyncBefore=1\nSyncFiles=1", 2, 3},
        {"older versions, time-stamp file, emptied folders, moved sources",
         "DestMode=2\nBakFiles=1\nTimestampFile=1\nEmptyDirs=1\nDeleteFile=1", 2, -1},
        {"cleared destination", "DestMode=2\nClearDest=1\nArchBit=1", 3, -1},
        {"full path below the destination", "DestMode=1", 3, -1},
        {"one zip archive", "DestMode=4\nZipName=simulated", 3, -1},
        {"an archive per folder", "DestMode=7", 3, -1},
    };
    for (const TSimCase& c : cases) {
        SCOPED_TRACE(c.name);
        MakeTrees(*this, Src(), Dst());
        const std::string task = TaskFile(c.keys);
        const auto srcBefore = Snapshot(Src());
        const auto dstBefore = Snapshot(Dst());
        EXPECT_EQ(Run(task, false), brOK) << lastLog;
        EXPECT_EQ(Snapshot(Dst()), dstBefore) << lastLog;
        EXPECT_EQ(Snapshot(Src()), srcBefore) << lastLog;
        EXPECT_TRUE(Logged(SimulationText())) << lastLog;
        const std::string copied = "Status: " + std::to_string(c.copied) + " files copied";
        EXPECT_TRUE(Logged(copied)) << lastLog;
        if (c.deleted >= 0) {
            EXPECT_TRUE(Logged("Synchronization: " + std::to_string(c.deleted) + " files deleted"))
                << lastLog;
        }
        EXPECT_EQ(host.FExitState, 0) << lastLog;

        // The real run does what the simulation counted.
        const std::string simulated = lastLog;
        EXPECT_EQ(Run(task, true), brOK) << lastLog;
        EXPECT_TRUE(Logged(copied)) << lastLog << "\nsimulated:\n" << simulated;
        if (c.deleted >= 0) {
            EXPECT_TRUE(Logged("Synchronization: " + std::to_string(c.deleted) + " files deleted"))
                << lastLog;
        }
        EXPECT_NE(Snapshot(Dst()), dstBefore);
    }
}

TEST_F(SimulateRunTest, MissingDestinationIsNotCreatedAndEveryFileCounts)
{
    MakeTrees(*this, Src(), Dst());
    fs::remove_all(Dst());
    const std::string task = TaskFile("DestMode=0");
    EXPECT_EQ(Run(task, false), brOK) << lastLog;
    EXPECT_FALSE(fs::exists(Dst())) << lastLog;
    EXPECT_TRUE(Logged("Simulation - directory would be created")) << lastLog;
    EXPECT_TRUE(Logged("Status: 3 files copied")) << lastLog;
    EXPECT_TRUE(Logged("Simulation - would be copied: \"newdir/new.txt\"")) << lastLog;
}

TEST_F(SimulateRunTest, SimulationStartsNoExternalProgram)
{
    MakeTrees(*this, Src(), Dst());
    const std::string marker = sandbox.Path("ran");
    const std::string task =
        TaskFile("DestMode=2\nPreCommand=touch " + marker + "\nPreWait=8192\nPostCommand=touch " + marker +
                 "\nPostWait=8192\nPostConditions=0");
    EXPECT_EQ(Run(task, false), brOK) << lastLog;
    EXPECT_FALSE(fs::exists(marker)) << lastLog;
    EXPECT_TRUE(Logged("External program before backup was skipped (Simulation)")) << lastLog;
    // the same task really run starts them
    EXPECT_EQ(Run(task, true), brOK) << lastLog;
    EXPECT_TRUE(fs::exists(marker)) << lastLog;
}

TEST_F(SimulateRunTest, FtpDestinationIsRefusedWithAClearMessage)
{
    MakeTrees(*this, Src(), Dst());
    const std::string task = TaskFile("DestMode=2\nFtpBackup=1\n[Ftp]\nHost=127.0.0.1\nPort=1");
    const auto dstBefore = Snapshot(Dst());
    Run(task, false);
    EXPECT_EQ(6, host.FExitState) << lastLog;
    EXPECT_TRUE(Logged("A simulated backup is not available for FTP destinations")) << lastLog;
    EXPECT_EQ(Snapshot(Dst()), dstBefore);
}
