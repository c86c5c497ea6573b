// The table of the editor's quick-jump menu: its tree, what each entry reaches and which entries a
// destination kind offers.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "backup/QuickJump.h"

namespace {

// The path of captions from the top of the menu to item index.
std::string PathOf(size_t index)
{
    const auto& items = QuickJumpItems();
    std::string path = items[index].Caption;
    int level = items[index].Level;
    for (size_t i = index; i-- > 0;)
        if (items[i].Level < level) {
            path = items[i].Caption + " > " + path;
            level = items[i].Level;
        }
    return path;
}

} // namespace

TEST(QuickJumpTest, EveryEntryIsASubMenuOrReachesSomething)
{
    const auto& items = QuickJumpItems();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(0, items.front().Level);
    std::set<std::string> tops;
    size_t leaves = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(PathOf(i));
        if (i > 0) {
            EXPECT_LE(items[i].Level, items[i - 1].Level + 1) << "a level skipped";
        }
        if (items[i].Level == 0)
            tops.insert(items[i].Caption);
        if (IsQuickJumpMenu(i)) {
            EXPECT_TRUE(items[i].Steps.empty());
            EXPECT_EQ(jpNone, items[i].Page);
        } else {
            ++leaves;
            EXPECT_TRUE(items[i].Page != jpNone || !items[i].Steps.empty());
        }
    }
    EXPECT_EQ((std::set<std::string>{"Backup destination", "Directories to be backed up",
                                     "Detailed selections", "Task settings", "Other options"}),
              tops);
    EXPECT_EQ(68u, leaves);
}

TEST(QuickJumpTest, DestinationKindDecidesWhichEntriesShow)
{
    const auto& items = QuickJumpItems();
    std::vector<std::string> folderOnly, ftpOnly;
    for (size_t i = 0; i < items.size(); ++i) {
        const bool folder = QuickJumpItemVisible(items[i], false);
        const bool ftp = QuickJumpItemVisible(items[i], true);
        if (folder && !ftp)
            folderOnly.push_back(PathOf(i));
        if (ftp && !folder)
            ftpOnly.push_back(PathOf(i));
    }
    EXPECT_EQ((std::vector<std::string>{
                  "Backup destination > Local or network > Select backup destination directory",
                  "Backup destination > Local or network > Edit backup destination directory",
                  "Backup destination > Local or network > Use volume name instead of drive letter",
                  "Backup destination > Local or network > Insert placeholder",
                  "Backup destination > Local or network > Connect to network resource using different "
                  "credentials"}),
              folderOnly);
    EXPECT_EQ(std::vector<std::string>{"Backup destination > FTP server > FTP connection"}, ftpOnly);
}

TEST(QuickJumpTest, EntriesReachTheirPageAndControl)
{
    struct TCase
    {
        const char* path;
        TJumpPage page;
        TJumpStepKind lastKind;
        const char* lastControl;
        int value;
    };
    const TCase cases[] = {
        {"Backup destination > FTP server > Select", jpNone, jsFtpDest, "", 0},
        {"Backup destination > Local or network > Edit backup destination directory", jpNone, jsFocus,
         "BuZiel", 0},
        {"Directories to be backed up > Remove selected directory from task", jpSubDirs, jsPress, "RemBtn",
         0},
        {"Detailed selections > Subdirectories > Tagged only", jpSubDirs, jsTick, "rbIncludeDirs", 0},
        {"Detailed selections > Files > Time slot", jpFiles, jsFocus, "cbTimeSlot", 0},
        {"Detailed selections > Types > Include all file types", jpTypes, jsPress, "AlleAnBtn", 0},
        {"Detailed selections > Preconfigured file type lists > Load", jpTypes, jsPress, "LoadFilterBtn", 0},
        {"Task settings > Backup method > Zip archive(s) > Separated by subdirectory", jpSettings, jsTick,
         "rbZipOrg", 0},
        {"Task settings > Backup method > Separate files > Separated by root directory", jpSettings, jsTick,
         "rbRoot", 0},
        {"Task settings > Backup mode", jpSettings, jsFocus, "BuModeCB", 0},
        {"Other options > Settings for automatic E-Mail delivery after backup", jpOptions, jsFocus, "gbMail",
         0},
        {"Other options > Miscellaneous > Task description", jpOptions, jsOptionPage, "", 0},
        {"Other options > Miscellaneous > Power options", jpOptions, jsOptionPage, "", 13},
        {"Other options > Miscellaneous > Removable media", jpOptions, jsOptionPage, "", 14},
    };
    const auto& items = QuickJumpItems();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.path);
        size_t found = items.size();
        for (size_t i = 0; i < items.size(); ++i)
            if (PathOf(i) == c.path)
                found = i;
        ASSERT_LT(found, items.size());
        const TQuickJumpItem& item = items[found];
        EXPECT_EQ(c.page, item.Page);
        ASSERT_FALSE(item.Steps.empty());
        EXPECT_EQ(c.lastKind, item.Steps.back().Kind);
        EXPECT_EQ(c.lastControl, item.Steps.back().Control);
        EXPECT_EQ(c.value, item.Steps.back().Value);
    }
}
