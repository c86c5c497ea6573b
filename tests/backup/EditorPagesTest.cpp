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
