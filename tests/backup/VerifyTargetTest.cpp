// Where "Verify backup ..." finds a task's backup and what it compares it with, for every method.
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "backup/VerifyTarget.h"

namespace {

TTaskSettings TaskWith(int destMode, const std::string& first)
{
    TTaskSettings task;
    task.BuZiel = "/media/backup";
    task.DestMode = destMode;
    task.ZipNameEdit = "Docs-%volume%";
    task.DriveId = "Drv?";
    task.BackupCount = 3;
    if (!first.empty()) {
        auto entry = std::make_unique<TExtensionList>(task.NewPeriod, sdmNormal);
        entry->SPath = first;
        task.Folders.Add(std::move(entry));
    }
    return task;
}

} // namespace

TEST(VerifyTargetTest, EveryMethodNamesItsBackupAndComparisonFolder)
{
    struct TCase
    {
        int mode;
        const char* source;
        const char* base;
        const char* dest;
    };
    const TCase cases[] = {
        {0, "/media/backup", "", ""},
        {1, "/media/backup", "", "/"},
        {2, "/media/backup", "", "/home/user/Documents"},
        {3, "/media/backup", "", "/home/user"},
        {4, "/media/backup/Docs-USB.zip", "", "/"},
        {5, "/media/backup/Documents-USB.zip", "", "/home/user/Documents"},
        {6, "/media/backup/Drv/home/user/Documents/Docs-USB.zip", "/media/backup", ""},
        {7, "/media/backup/home/user/Documents/Docs-USB.zip", "/media/backup", "/"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mode);
        const TTaskSettings task = TaskWith(c.mode, "/home/user/Documents");
        const TVerifyBackupRequest r =
            MakeVerifyBackupRequest(task, "/tasks/a.buj", "USB", "/home/user/Docs");
        EXPECT_EQ(c.source, r.Source);
        EXPECT_EQ(c.base, r.Base);
        EXPECT_EQ(c.dest, r.Dest);
        EXPECT_EQ(c.mode, r.DestMode);
        EXPECT_EQ("/tasks/a.buj", r.TaskFile);
        EXPECT_EQ("Drv?", r.DriveId);
        EXPECT_FALSE(r.Ftp);
    }
}

TEST(VerifyTargetTest, WithoutSourcesTheDocumentsFolderIsComparedAndFtpKeepsItsServer)
{
    TTaskSettings task = TaskWith(2, "");
    task.cbCompress = true;
    TVerifyBackupRequest r = MakeVerifyBackupRequest(task, "", "", "/home/user/Docs");
    EXPECT_EQ("/home/user/Docs", r.Dest);
    EXPECT_TRUE(r.UnComp);

    task = TaskWith(1, "/srv/data");
    task.BuFtp = true;
    task.FtpPar.Host = "ftp.example.org";
    task.FtpPar.Directory = "/backups";
    r = MakeVerifyBackupRequest(task, "/tasks/f.buj", "", "/home/user/Docs");
    EXPECT_TRUE(r.Ftp);
    EXPECT_EQ("ftp.example.org", r.FtpPar.Host);
    EXPECT_EQ("/backups", r.FtpPar.Directory);
    EXPECT_EQ("/", r.Dest);
}
