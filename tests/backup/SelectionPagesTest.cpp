// The decisions of the editor's selection pages as tables, the type-list files, and the preview of
// every ticked folder against what a real run of the task then copies.
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

#include "RunTestUtil.h"
#include "backup/BackupRun.h"
#include "backup/CopyLoop.h"
#include "backup/SelectionPages.h"
#include "backup/TaskFile.h"
#include "backup/TaskSettings.h"
#include "foundation/QvUtilsTexts.h"
#include "support/TreeBuilder.h"

namespace {

TEST(SelectionPagesTest, AttributeBoxesGiveTheMode)
{
    EXPECT_EQ(amIgnore, AttrModeOf(false, false));
    EXPECT_EQ(amInclude, AttrModeOf(true, false));
    EXPECT_EQ(amExclude, AttrModeOf(false, true));
}

TEST(SelectionPagesTest, SizeLimitsAreTakenAsTheModeNeedsThem)
{
    struct Case
    {
        TSizeMode Mode;
        int Which;
        const char *Min, *Max;
        int Result;
        int64_t MinSize, MaxSize;
    } cases[] = {
        {szSmaller, 2, "junk", "10 KiB", 0, 0, 10240},
        {szSmaller, 1, "5 KiB", "junk", 0, 0, 999}, // the minimum is not used
        {szSmaller, 3, "5 KiB", "x", 2, 0, 999},
        {szLarger, 1, "5 KiB", "junk", 0, 5120, 999},
        {szLarger, 2, "5 KiB", "1 KiB", 0, 0, 999},
        {szLarger, 1, "-3", "", 1, 0, 999},
        {szBetween, 3, "junk", "2 MiB", 0, 0, int64_t(2) << 20}, // the maximum first, the minimum not read
        {szBetween, 1, "4 KiB", "junk", 0, 4096, 999},
        {szBetween, 2, "4 KiB", "many", 2, 0, 999},
        {szAll, 3, "junk", "junk", 0, 0, 999},
    };
    for (const Case& c : cases) {
        TSizeLimits l;
        l.Mode = c.Mode;
        l.MinSize = 0;
        l.MaxSize = 999;
        std::string minText = c.Min, maxText = c.Max;
        EXPECT_EQ(c.Result, ReadSizeLimits(l, c.Which, minText, maxText)) << c.Mode << " " << c.Which;
        EXPECT_EQ(c.MinSize, l.MinSize) << c.Mode << " " << c.Which;
        EXPECT_EQ(c.MaxSize, l.MaxSize) << c.Mode << " " << c.Which;
    }
    // a taken limit is shown again as a size text
    TSizeLimits l;
    l.Mode = szSmaller;
    std::string minText, maxText = "10240";
    ASSERT_EQ(0, ReadSizeLimits(l, 2, minText, maxText));
    EXPECT_EQ(FormatSize(false, 10240), maxText);
}

TEST(SelectionPagesTest, SizeAndTimeGroupsShowWhatTheModeNeeds)
{
    struct SizeCase
    {
        TSizeMode Mode;
        bool Min, Max, And;
        int MinRow, MaxRow;
    } sizes[] = {
        {szAll, false, false, false, 0, 0},
        {szSmaller, false, true, false, 0, 1},
        {szLarger, true, false, false, 2, 0},
        {szBetween, true, true, true, 1, 3},
    };
    for (const SizeCase& c : sizes) {
        const TSizeEditLayout l = ArrangeSizeEdits(c.Mode);
        EXPECT_EQ(c.Min, l.MinVisible) << c.Mode;
        EXPECT_EQ(c.Max, l.MaxVisible) << c.Mode;
        EXPECT_EQ(c.And, l.AndVisible) << c.Mode;
        if (c.Min) {
            EXPECT_EQ(c.MinRow, l.MinRow) << c.Mode;
        }
        if (c.Max) {
            EXPECT_EQ(c.MaxRow, l.MaxRow) << c.Mode;
        }
    }
    struct TimeCase
    {
        TTimeMode Mode;
        bool From, FromTime, FromLabel, To, Days, Since, Apply, Timestamp;
    } times[] = {
        {tmAll, false, false, false, false, false, false, false, false},
        {tmNewer, true, false, false, false, false, false, true, true},
        {tmOlder, false, false, false, true, false, false, true, true},
        {tmSpan, true, false, true, true, false, false, true, true},
        {tmToday, false, true, false, false, false, false, true, true},
        {tmLastDays, false, false, false, false, true, false, true, true},
        {tmPrevDays, false, false, false, false, true, false, true, true},
        {tmUpdate, false, false, false, false, false, true, false, true},
    };
    for (const TimeCase& c : times) {
        const TTimeSlotLayout l = ArrangeTimeSlot(c.Mode);
        EXPECT_EQ(c.From, l.FromDate) << c.Mode;
        EXPECT_EQ(c.FromTime, l.FromTime) << c.Mode;
        EXPECT_EQ(c.FromLabel, l.FromLabel && l.ToLabel) << c.Mode;
        EXPECT_EQ(c.To, l.ToDate) << c.Mode;
        EXPECT_EQ(c.Days, l.Days) << c.Mode;
        EXPECT_EQ(c.Since, l.Since) << c.Mode;
        EXPECT_EQ(c.Apply, l.Apply) << c.Mode;
        EXPECT_EQ(c.Timestamp, l.Timestamp) << c.Mode;
    }
    EXPECT_EQ(1, ArrangeTimeSlot(tmSpan).ToRow);
    EXPECT_EQ(1, ArrangeTimeSlot(tmSpan).ApplyRow);
}

TEST(SelectionPagesTest, TypeListsSortByTheClickedColumn)
{
    // a new column: counts and sizes descending, types ascending; the same column turns
    EXPECT_EQ(1 | TypeSortDescending, NextTypeSortTag(0, 1));
    EXPECT_EQ(1, NextTypeSortTag(1 | TypeSortDescending, 1));
    EXPECT_EQ(2 | TypeSortDescending, NextTypeSortTag(1, 2));
    EXPECT_EQ(0, NextTypeSortTag(2, 0));
    EXPECT_EQ(TypeSortDescending, NextTypeSortTag(0, 0));

    TExtListData small, big;
    small.FileCount = 2;
    small.SizeCount = int64_t(5) << 32;
    big.FileCount = 10;
    big.SizeCount = int64_t(6) << 32;
    EXPECT_LT(CompareTypeEntries(0, "jpg", big, "PDF", small), 0);
    EXPECT_GT(CompareTypeEntries(TypeSortDescending, "jpg", big, "PDF", small), 0);
    EXPECT_EQ(0, CompareTypeEntries(0, "txt", big, "TXT", small));
    EXPECT_LT(CompareTypeEntries(1, "a", small, "b", big), 0);
    EXPECT_GT(CompareTypeEntries(1 | TypeSortDescending, "a", small, "b", big), 0);
    EXPECT_LT(CompareTypeEntries(2, "a", small, "b", big), 0) << "sizes above 4 GiB compare as 64 bits";
}

TEST(SelectionPagesTest, SizeGaugeColourAndLevel)
{
    struct Case
    {
        int64_t Size;
        bool Red, Full;
        int Level;
    } cases[] = {
        {0, false, true, 0},
        {1024, false, true, 0},
        {1025, false, false, 0},
        {30720, false, false, 2}, // 1.5 rounds to even
        {51200, false, false, 2}, // 2.5 rounds to even
        {102400, false, false, 5},
        {102401, false, false, 6}, // just above one half
        {1048576, false, false, 10},
        {1048577, true, false, 1},
        {10485760, true, false, 5},
        {20971520, true, false, 6},
        {int64_t(1) << 40, true, false, 10},
    };
    for (const Case& c : cases) {
        const TSizeGauge g = SizeGauge(c.Size);
        EXPECT_EQ(c.Red, g.Red) << c.Size;
        EXPECT_EQ(c.Full, g.Full) << c.Size;
        EXPECT_EQ(c.Level, g.Level) << c.Size;
    }
}

class TypeListFileTest : public SandboxTest
{
};

TEST_F(TypeListFileTest, AFileHoldsTheListOfItsModeAndReadsBack)
{
    TExtensionList entry(TTaskSettings::DefaultNewPeriod(), sdmNormal);
    entry.InclMode = buInclude;
    entry.Include.SetCommaText("JPG,PNG");
    entry.Exclude.SetCommaText("TMP");
    entry.Include.Data(0).FileCount = 7;
    entry.FFilter.SetMode(fmInclude);
    TExtensionList named(TTaskSettings::DefaultNewPeriod(), sdmNormal);
    TakeTypeSelection(named, entry);
    EXPECT_EQ(buInclude, named.InclMode);
    EXPECT_EQ("JPG,PNG", named.Include.CommaText());
    EXPECT_EQ(0, named.Include.Data(0).FileCount);
    EXPECT_EQ(fmOff, named.FFilter.Mode());

    const std::string file = sandbox.Path("pictures.but");
    WriteTypeListFile(file, "Pictures", named, "6.0");
    const std::string bytes = ReadFileBytes(file);
    EXPECT_EQ(std::string("\xFF\xFE", 2), bytes.substr(0, 2));
    EXPECT_EQ(std::string::npos, bytes.find(std::string("E\0x\0c\0l\0u\0d\0e\0", 14))) << "one key only";

    TExtensionList read(TTaskSettings::DefaultNewPeriod(), sdmNormal);
    read.Exclude.SetCommaText("BAK");
    std::string name;
    ASSERT_TRUE(ReadTypeListFile(file, name, read));
    EXPECT_EQ("Pictures", name);
    EXPECT_EQ(buInclude, read.InclMode);
    EXPECT_EQ("JPG,PNG", read.Include.CommaText());
    EXPECT_EQ("BAK", read.Exclude.CommaText()) << "the list of the other mode stays";

    WriteFileBytes(sandbox.Path("empty.but"), "[Filter]\nMode=1\n");
    EXPECT_FALSE(ReadTypeListFile(sandbox.Path("empty.but"), name, read));
    // a file without mode means "only these"
    WriteFileBytes(sandbox.Path("nomode.but"), "[Filter]\nName=Docs\nInclude=PDF\n");
    ASSERT_TRUE(ReadTypeListFile(sandbox.Path("nomode.but"), name, read));
    EXPECT_EQ(buInclude, read.InclMode);
    EXPECT_EQ("PDF", read.Include.CommaText());
}

TEST(SelectionPagesTest, PreviewFlagsAndArchiveTest)
{
    TExtensionList e(TTaskSettings::DefaultNewPeriod(), sdmNormal);
    EXPECT_EQ(0u, SelectionPreviewFlags(e, true, false));
    e.IncludeDirs = true;
    EXPECT_EQ(PreviewFlagNotExcluded, SelectionPreviewFlags(e, true, false));
    EXPECT_EQ(0u, SelectionPreviewFlags(e, false, false));
    e.TmPeriod.TmRef = trCreate;
    EXPECT_EQ(PreviewFlagCreated | PreviewFlagNotEmpty, SelectionPreviewFlags(e, false, true));

    TTaskSettings t;
    for (int method = 0; method < 8; ++method) {
        t.DestMode = method;
        t.UseArchivCB = false;
        EXPECT_EQ(method < 4, PreviewArchiveTest(t)) << method;
        t.UseArchivCB = true;
        EXPECT_TRUE(PreviewArchiveTest(t)) << method;
    }
    EXPECT_EQ("No files", PreviewSummary(0, 0));
    EXPECT_EQ("1 file totaling 3 B", PreviewSummary(1, 3));
}

// The preview of all ticked folders lists exactly the files a run of the task then copies.
class BackupInfoRunTest : public runtest::RunFrameTest
{
};

TEST_F(BackupInfoRunTest, PreviewOfAllFoldersListsWhatARunCopies)
{
    BuildTree(sandbox.Root() / "one", {{"keep.txt", "12345"},
                                       {"skip.tmp", "x"},
                                       {"big.txt", std::string(5000, 'b')},
                                       {"sub/in.txt", "abc"},
                                       {"sub/cache/c.txt", "c"},
                                       {"tagged/t.txt", "t"}});
    BuildTree(sandbox.Root() / "two", {{"a.doc", "aa"}, {"b.txt", "bbb"}, {"deep/x/y.doc", "y"}});
    BuildTree(sandbox.Root() / "three", {{"never.txt", "n"}});

    TTaskSettings task;
    task.BuZiel = sandbox.Path("dest");
    task.DestMode = 2; // the files of every source folder below the destination itself
    auto add = [&](const char* dir) -> TExtensionList& {
        auto e = std::make_unique<TExtensionList>(TTaskSettings::DefaultNewPeriod(), sdmNormal);
        e->SPath = e->VPath = sandbox.Path(dir) + "/";
        e->Selected = true;
        task.Folders.Add(std::move(e));
        return task.Folders[task.Folders.Count() - 1];
    };
    TExtensionList& one = add("one");
    one.InclMode = buExclude;
    one.Exclude.SetCommaText("TMP");
    one.SizeLimits.Mode = szSmaller;
    one.SizeLimits.MaxSize = 1000;
    one.SubDirList.Add(sandbox.Path("one/tagged/"));
    one.DirMask.SetCommaText("cache");
    one.SubDirList.AddObject(sandbox.Path("one/sub/cache/"), 1);
    TExtensionList& two = add("two");
    two.FFilter.SetMode(fmInclude);
    two.FFilter.SetFilter("*.doc");
    add("three").Selected = false;

    const std::string file = sandbox.Path("tasks/info.buj");
    std::filesystem::create_directories(sandbox.Path("tasks"));
    TTaskFileReport report;
    ASSERT_TRUE(SaveTask(task, file, {}, report));

    TTaskSettings loaded;
    ASSERT_TRUE(LoadTask(loaded, file, true, iaNone, report));
    TStringList lines;
    int count = 0;
    int64_t size = 0;
    PreviewAllFolders(loaded, MakePreviewContext(loaded, Date()), lines, count, size);

    std::set<std::string> previewed;
    std::string folder;
    for (const std::string& line : lines) {
        if (line[0] == '*')
            folder = line.substr(1);
        else if (line[0] == ' ')
            previewed.insert(folder + line.substr(1, line.find('|') - 1));
    }
    EXPECT_EQ((std::set<std::string>{sandbox.Path("one/keep.txt"), sandbox.Path("one/sub/in.txt"),
                                     sandbox.Path("two/a.doc"), sandbox.Path("two/deep/x/y.doc")}),
              previewed);
    EXPECT_EQ(4, count);
    EXPECT_EQ(5 + 3 + 2 + 1, size);

    TRecordingProgress progress;
    TRunControl control;
    TBackupEngine engine{host, interaction, progress, control, log};
    TCopyLoop loop{engine.Task, log, control, progress, interaction};
    AttachCopyLoop(engine, loop);
    ASSERT_EQ(brOK, engine.DoBackupJob(0, iaQuiet, 3, file));
    std::set<std::string> copied;
    for (const auto& [path, content] : ReadTree(sandbox.Root() / "dest"))
        if (!path.ends_with("/"))
            copied.insert(path);
    // both folders go into the destination itself
    EXPECT_EQ((std::set<std::string>{"keep.txt", "sub/in.txt", "a.doc", "deep/x/y.doc"}), copied);
}

} // namespace

TEST(TypeRowToSelectTest, AnIndexFindsItsRowAndANegativeValueIsARowPosition)
{
    struct TCase
    {
        std::vector<int> Rows;
        int Item;
        int Row;
    };
    const TCase cases[] = {
        {{2, 0, 1}, 0, 1},  // the row that shows type 0
        {{2, 0, 1}, 2, 0},  //
        {{2, 0, 1}, 5, -1}, // no row shows it
        {{2, 0, 1}, -1, 0}, // -1: the first row
        {{2, 0, 1}, -3, 2}, // -3: the third
        {{2, 0, 1}, -9, 2}, // shorter: the last
        {{}, -1, -1},       // empty: none
        {{}, 0, -1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.Row, TypeRowToSelect(c.Rows, c.Item)) << c.Item << " of " << c.Rows.size();
}
