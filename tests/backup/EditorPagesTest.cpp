// The page decisions of the task editor that need no window, as tables.
#include <gtest/gtest.h>

#include "backup/EditorPages.h"

TEST(EditorPagesTest, ZipSizeTextsAreReadOrRefused)
{
    struct Case
    {
        const char* Text;
        bool Ok;
        int64_t Size;
    } cases[] = {
        {"unlimited", true, 0},
        {"UNLIMITED", true, 0},
        {"  unbegrenzt ", true, 0},
        {"65536", true, 65536},
        {"64 KiB", true, 65536},
        {"64K", false, 0},
        {"66K", true, 66000},
        {"100 MiB", true, 104857600},
        {"2 GiB", true, int64_t(2) << 30},
        {"65535", false, 0},
        {"0", false, 0},
        {"", false, 0},
        {"ten", false, 0},
        {"-1 MiB", false, 0},
    };
    for (const Case& c : cases) {
        int64_t size = -1;
        EXPECT_EQ(c.Ok, ParseZipSizeText(c.Text, "unbegrenzt", size)) << c.Text;
        EXPECT_EQ(c.Size, size) << c.Text;
    }
    // What the box shows reads back as the same size.
    for (int64_t size :
         {int64_t(65536), int64_t(10) << 20, int64_t(650) << 20, int64_t(4) << 30, int64_t(100001)}) {
        int64_t back = 0;
        ASSERT_TRUE(ParseZipSizeText(ZipSizeText(size, "unlimited"), "unlimited", back)) << size;
        EXPECT_EQ(size, back);
    }
    EXPECT_EQ("unlimited", ZipSizeText(0, "unlimited"));
}

TEST(EditorPagesTest, ComparisonStateAndPriorities)
{
    struct Ignore
    {
        int Bits;
        TFileSystem Src, Dst;
        bool Shown;
    } ignores[] = {
        {2, fsExt4, fsFat, true},    {2, fsExtFat, fsNtfs, true}, {2, fsFat, fsFat, false},
        {2, fsExt4, fsBTRFS, false}, {3, fsExt4, fsExt4, false},  {1, fsExt4, fsExt4, true},
        {0, fsExt4, fsFat, false},
    };
    for (const Ignore& c : ignores)
        EXPECT_EQ(c.Shown, ShownDstIgnore(c.Bits, c.Src, c.Dst)) << c.Bits << " " << c.Src << " " << c.Dst;
    // the dialog's answer: with the file systems known it is stored as chosen; while one is pending an
    // unchanged tick keeps the automatic choice, a changed one is the user's
    struct Chosen
    {
        int Bits;
        bool Shown, Chosen, Pending;
        int Stored;
    } chosen[] = {
        {2, false, false, false, 0}, {2, true, true, false, 1}, {2, false, false, true, 2},
        {3, false, false, true, 3},  {2, false, true, true, 1}, {1, true, false, true, 0},
    };
    for (const Chosen& c : chosen)
        EXPECT_EQ(c.Stored, ChosenDstIgnore(c.Bits, c.Shown, c.Chosen, c.Pending))
            << c.Bits << " " << c.Shown << " " << c.Chosen << " " << c.Pending;

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(i, PriorityIndex(PriorityOfIndex(i)));
    EXPECT_EQ(0, PriorityIndex(tpIdle));
    EXPECT_EQ(0, PriorityIndex(tpTimeCritical));
    EXPECT_EQ(tpNormal, PriorityOfIndex(7));
}

TEST(EditorPagesTest, LogWordAndLogNameOfTheOptionPages)
{
    // Applying the log settings keeps "delete previous entries" and the other bits.
    EXPECT_EQ(0x100 | 2 | LogErrorSummary,
              ApplyLogSettings(0x100 | 3 | LogWarnings | LogPrint, 2, false, false, true));
    EXPECT_EQ(0x200 | 1 | LogWarnings | LogPrint,
              ApplyLogSettings(0x200 | LogErrorSummary, 1, true, true, false));
    struct Name
    {
        const char* Typed;
        const char* Stored;
    } names[] = {
        {"%taskname%", "%taskname%.log"},
        {"daily.LOG", "daily.LOG"},
        {"/var/log/q/daily.log", "/var/log/q/daily.log"},
        {"/home/u/logs/sub/a", "sub/a.log"},
        {"/home/u/logs/b.Log", "b.Log"},
        {"x.txt", "x.txt.log"},
    };
    for (const Name& n : names)
        EXPECT_EQ(n.Stored, TaskLogNameToStore(n.Typed, "/home/u/logs")) << n.Typed;
    EXPECT_EQ(524288, ShownBufferKiB(1 << 30, false));
    EXPECT_EQ(16384, ShownBufferKiB(1 << 30, true));
    EXPECT_EQ(64, ShownBufferKiB(1024, false));
    EXPECT_EQ(4096, ShownBufferKiB(4 << 20, false));
}

TEST(EditorPagesTest, TaskPasswordChanges)
{
    struct Case
    {
        const char* Stored;
        const char* Pwd;
        const char* Confirm;
        TTaskPwdChange Result;
    } cases[] = {
        {"", "secret", "secret", tpcStore},   {"", "a", "b", tpcMismatch},
        {"old", "new", "new", tpcAskCurrent}, {"old", "", "", tpcAskCurrent},
        {"old", "old", "old", tpcUnchanged},  {"old", "new", "nw", tpcMismatch},
        {"", "", "", tpcUnchanged},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.Result, TaskPasswordChange(c.Stored, c.Pwd, c.Confirm)) << c.Stored << "|" << c.Pwd;
}

namespace {
// Answers the questions in order and records them.
struct TScript
{
    std::vector<bool> Answers;
    std::vector<std::string> Asked;
    TEditorQuestion Ask()
    {
        return [this](const std::string& text) {
            Asked.push_back(text);
            const bool a = Asked.size() <= Answers.size() && Answers[Asked.size() - 1];
            return a;
        };
    }
};

TTaskSettings TaskWithFolder()
{
    TTaskSettings task;
    auto entry = std::make_unique<TExtensionList>(task.NewPeriod, sdmNormal);
    entry->SyncCount = 17;
    task.Folders.Add(std::move(entry));
    return task;
}
} // namespace

TEST(EditorPagesTest, SynchronisationChoicesAskAndKeepTheTaskConsistent)
{
    struct Case
    {
        const char* Name;
        int SyncBefore;
        bool SourceDelete;
        int Item;
        std::vector<bool> Answers;
        size_t Questions;
        int SyncAfter;
        bool SourceDeleteAfter;
        int SyncCount;
    } cases[] = {
        {"switching on asks the warning", 0, false, 2, {true}, 1, 2, false, 0},
        {"a refused warning leaves it off", 0, false, 1, {false}, 1, 0, false, 17},
        {"another mode while on asks nothing", 1, false, 3, {}, 0, 3, false, 17},
        {"off asks nothing", 2, false, 0, {}, 0, 0, false, 17},
        {"on while deleting sources: Yes drops the deletion", 0, true, 1, {true, true}, 2, 1, false, 0},
        {"on while deleting sources: No keeps sync off", 0, true, 1, {false}, 1, 0, true, 17},
    };
    for (const Case& c : cases) {
        TTaskSettings task = TaskWithFolder();
        task.SyncMode = c.SyncBefore;
        task.cbSourceDelete = c.SourceDelete;
        task.KeepSyncCB = task.cbSyncRecycle = c.SyncBefore != 0;
        TScript script{c.Answers, {}};
        ChooseSyncMode(task, c.Item, script.Ask(), script.Ask());
        EXPECT_EQ(c.Questions, script.Asked.size()) << c.Name;
        EXPECT_EQ(c.SyncAfter, task.SyncMode) << c.Name;
        EXPECT_EQ(c.SourceDeleteAfter, task.cbSourceDelete) << c.Name;
        EXPECT_EQ(c.SyncCount, task.Folders[0].SyncCount) << c.Name;
        if (task.SyncMode == 0) {
            EXPECT_FALSE(task.KeepSyncCB) << c.Name;
            EXPECT_FALSE(task.cbSyncRecycle) << c.Name;
        }
    }
}

TEST(EditorPagesTest, DeletingSourceFilesNeedsConsentAndSwitchesSynchronisationOff)
{
    struct Case
    {
        const char* Name;
        int Sync;
        bool Confirm;
        std::vector<bool> Answers;
        bool Changed, Deletes, Verify;
        int Dirs, SyncAfter;
    } cases[] = {
        {"confirmed without sync", 0, true, {}, true, true, true, 3, 0},
        {"refused deletion", 0, false, {}, false, false, false, 0, 0},
        {"confirmed, sync switched off", 2, true, {true}, true, true, true, 3, 0},
        {"confirmed, sync kept: nothing changes", 2, true, {false}, false, false, false, 0, 2},
    };
    for (const Case& c : cases) {
        TTaskSettings task = TaskWithFolder();
        task.SyncMode = c.Sync;
        task.DelSourceDelDir = 1;
        TScript script{c.Answers, {}};
        const bool changed = ChooseSourceDelete(
            task, true,
            [&](int& dirs) {
                dirs = 3;
                return c.Confirm;
            },
            script.Ask());
        EXPECT_EQ(c.Changed, changed) << c.Name;
        EXPECT_EQ(c.Deletes, task.cbSourceDelete) << c.Name;
        EXPECT_EQ(c.Verify, task.cbVerify) << c.Name;
        EXPECT_EQ(c.Dirs, task.DelSourceDelDir) << c.Name;
        EXPECT_EQ(c.SyncAfter, task.SyncMode) << c.Name;
    }
}
