// The tags of the sub-folder tree and the directory filters, on real folders.
#include <filesystem>
#include <gtest/gtest.h>

#include "backup/SubDirTree.h"
#include "foundation/TextFilter.h"
#include "support/Sandbox.h"
#include "support/TreeBuilder.h"

namespace {

class SubDirTreeTest : public SandboxTest
{
protected:
    void SetUp() override
    {
        BuildTree(sandbox.Root() / "src", {{"a/a1/deep/", ""},
                                           {"a/a2/", ""},
                                           {"a/a3/", ""},
                                           {"b/", ""},
                                           {"B2/", ""},
                                           {"#temp/", ""},
                                           {"cache/", ""},
                                           {"a/a2/cache/", ""},
                                           {"file.txt", "x"}});
        root = sandbox.Path("src/");
        list.Sorted = true;
        list.CaseSensitive = false;
    }
    void Build(bool includeDirs, bool useJunctions = false)
    {
        tree.Build(root, &list, false, includeDirs, useJunctions);
        Expand(tree.Root());
    }
    void Expand(TSubDirNode* node) { tree.SetChildren(node, lister.ListFolders(node->Data.LinkName)); }
    TSubDirNode* Node(const std::string& rel)
    {
        TSubDirNode* n = tree.FindNode(root + rel);
        EXPECT_NE(nullptr, n) << rel;
        return n;
    }
    std::vector<std::string> Tags() const
    {
        std::vector<std::string> r;
        for (const std::string& s : list)
            r.push_back(s.substr(root.size()));
        return r;
    }
    using Tags_t = std::vector<std::string>;
    TDiskFolderLister lister;
    TSubDirTree tree;
    TStringList list;
    std::string root;
};

TEST_F(SubDirTreeTest, TheListingHoldsOnlyFoldersSortedWithoutCase)
{
    Build(false);
    std::vector<std::string> names;
    for (auto& c : tree.Root()->Children)
        names.push_back(c->Text);
    EXPECT_EQ((std::vector<std::string>{"#temp", "a", "b", "B2", "cache"}), names);
    EXPECT_EQ(root + "a/", TSubDirTree::NodePath(Node("a")));
    EXPECT_FALSE(Node("a")->Listed);
}

TEST_F(SubDirTreeTest, TaggingAFolderTagsItsSubtreeAndMarksItsAncestorsPartial)
{
    for (bool include : {false, true}) {
        SCOPED_TRACE(include ? "Tagged only" : "All except tagged");
        list.Clear();
        Build(include);
        Expand(Node("a"));
        Expand(Node("a/a1"));
        const int base = include ? 2 : 0;
        ASSERT_TRUE(tree.ToggleSubDirTag(Node("a/a1"), true));
        EXPECT_EQ(Tags_t{"a/a1/"}, Tags());
        EXPECT_EQ(base + 1, Node("a/a1")->State);
        EXPECT_EQ(base + 1, Node("a/a1/deep")->State);
        EXPECT_EQ(base + 2, Node("a")->State);
        EXPECT_EQ(base + 2, tree.Root()->State);
        EXPECT_EQ(0, Node("a/a2")->State);
        EXPECT_EQ(0, Node("b")->State);
        // untagging it again clears every state
        ASSERT_TRUE(tree.ToggleSubDirTag(Node("a/a1"), true));
        EXPECT_TRUE(Tags().empty());
        EXPECT_EQ(0, Node("a")->State);
        EXPECT_EQ(0, tree.Root()->State);
    }
}

TEST_F(SubDirTreeTest, UntaggingOneChildOfATaggedFolderKeepsItsSiblingsTagged)
{
    Build(false);
    ASSERT_TRUE(tree.ToggleSubDirTag(Node("a"), true));
    EXPECT_EQ(Tags_t{"a/"}, Tags());
    // the children read later take the tag of their parent
    Expand(Node("a"));
    EXPECT_EQ(tsExcluded, Node("a/a2")->State);
    Expand(Node("a/a1"));
    ASSERT_TRUE(tree.ToggleSubDirTag(Node("a/a1/deep"), true));
    EXPECT_EQ((Tags_t{"a/a2/", "a/a3/"}), Tags());
    EXPECT_EQ(tsNone, Node("a/a1/deep")->State);
    EXPECT_EQ(tsNone, Node("a/a1")->State);
    EXPECT_EQ(tsPartExcluded, Node("a")->State);
    // a direct child of the tagged folder: the parent's tag is replaced by its other children
    list.Clear();
    Build(false);
    Expand(Node("a"));
    ASSERT_TRUE(tree.ToggleSubDirTag(Node("a"), true));
    ASSERT_TRUE(tree.ToggleSubDirTag(Node("a/a2"), true));
    EXPECT_EQ((Tags_t{"a/a1/", "a/a3/"}), Tags());
    EXPECT_EQ(tsPartExcluded, Node("a")->State);
}

TEST_F(SubDirTreeTest, TheRootTagsItsSubFoldersAndAPartialNodeLosesEveryTagBelow)
{
    Build(false);
    ASSERT_TRUE(tree.ToggleSubDirTag(tree.Root(), true));
    EXPECT_EQ((Tags_t{"#temp/", "a/", "b/", "B2/", "cache/"}), Tags());
    EXPECT_EQ(tsPartExcluded, tree.Root()->State);
    for (auto& c : tree.Root()->Children)
        EXPECT_EQ(tsExcluded, c->State) << c->Text;
    // the partial root untags everything
    ASSERT_TRUE(tree.ToggleSubDirTag(tree.Root(), true));
    EXPECT_TRUE(Tags().empty());

    // a tag deep below a folder that is not read: the partial folder drops it too
    list.Add(root + "a/a1/deep/");
    Build(false);
    EXPECT_EQ(tsPartExcluded, tree.Root()->State);
    EXPECT_EQ(tsPartExcluded, Node("a")->State);
    ASSERT_TRUE(tree.ToggleSubDirTag(Node("a"), true));
    EXPECT_TRUE(Tags().empty());
    EXPECT_EQ(tsNone, tree.Root()->State);
}

TEST_F(SubDirTreeTest, OnlyAClickOnTheIconOfAnUnlockedNodeTags)
{
    Build(false);
    EXPECT_FALSE(tree.ToggleSubDirTag(Node("b"), false));
    EXPECT_TRUE(Tags().empty());
    // an entry of single files shows its root locked: nothing can be tagged and nothing is listed
    list.Add(root + "b/");
    tree.Build(root, &list, true, false, false);
    EXPECT_EQ(tsIncluded, tree.Root()->State);
    EXPECT_TRUE(tree.Root()->Listed);
    EXPECT_FALSE(tree.ToggleSubDirTag(tree.Root(), true));
    EXPECT_EQ(Tags_t{"b/"}, Tags());
    EXPECT_EQ("partially excluded", TagStateText(tsPartExcluded));
    EXPECT_EQ("", TagStateText(tsNone));
}

TEST_F(SubDirTreeTest, LinksAreListedOnlyWhenFollowedAndNeverBackToTheirOwnFolder)
{
    BuildTree(sandbox.Root() / "src",
              {TreeEntry::Link("a/up", ".."), TreeEntry::Link("a/self", "."),
               TreeEntry::Link("a/tob", "../b"), TreeEntry::Link("a/file", "../file.txt")});
    for (bool follow : {false, true}) {
        Build(false, follow);
        Expand(Node("a"));
        std::vector<std::string> names;
        for (auto& c : Node("a")->Children)
            names.push_back(c->Text);
        if (follow) {
            EXPECT_EQ((std::vector<std::string>{"a1", "a2", "a3", "tob"}), names);
            EXPECT_EQ(root + "b/", Node("a/tob")->Data.LinkName);
        } else {
            EXPECT_EQ((std::vector<std::string>{"a1", "a2", "a3"}), names);
        }
    }
}

TEST_F(SubDirTreeTest, DirectoryFiltersMatchNamesMasksExpressionsAndPaths)
{
    struct Case
    {
        const char* Filter;
        const char* Path;
        bool Match;
    } cases[] = {
        {"cache", "x/cache/", true},
        {"CACHE", "x/cache/", true},
        {"ca*", "x/cache/", true},
        {"cache", "x/cached/", false},
        {"##temp", "x/#temp/", true},
        {"##temp", "x/temp/", false},
        {"#^c.*e$", "x/cache/", true},
        {"#^c.*e$", "x/cachex/", false},
        {"*/a2/cache/", "/s/a2/cache/", true},
        {"*/a2/cache/", "/s/cache/", false},
        {"*\\a2\\cache\\", "/s/a2/cache/", true},
    };
    for (const Case& c : cases) {
        const TDirFilter f(c.Filter);
        const std::string path = c.Path;
        const std::string name = std::filesystem::path(path.substr(0, path.size() - 1)).filename().string();
        EXPECT_EQ(c.Match, f.Matches(path, name)) << c.Filter << " " << c.Path;
    }
    EXPECT_THROW(TDirFilter("#(unclosed"), EFilterError);
}

TEST_F(SubDirTreeTest, FiltersTagWhatTheyMatchAndAHandTagTurnsThemIntoHandTags)
{
    TExtensionList entry(TTimePeriod(), sdmNormal);
    entry.SPath = root;
    entry.SubDirList.Add(root + "b/"); // by hand
    entry.DirMask.SetCommaText("cache,#(bad,##temp");
    int checkpoints = 0;
    ApplyDirMasks(lister, entry, true, [&] { ++checkpoints; });
    EXPECT_GT(checkpoints, 0);
    ASSERT_EQ(4, entry.SubDirList.Count());
    list.Clear();
    list.AddStrings(entry.SubDirList);
    EXPECT_EQ((Tags_t{"#temp/", "a/a2/cache/", "b/", "cache/"}), Tags());
    for (int i = 0; i < entry.SubDirList.Count(); ++i)
        EXPECT_EQ(entry.SubDirList[i] == root + "b/" ? 0 : FilterTagMarker, entry.SubDirList.Objects(i))
            << entry.SubDirList[i];
    // removing the filters' tags keeps the hand tag
    ApplyDirMasks(lister, entry, false);
    list.Clear();
    list.AddStrings(entry.SubDirList);
    EXPECT_EQ(Tags_t{"b/"}, Tags());
    // a hand tag after a filter: every tag counts as by hand, no filter applied
    ApplyDirMasks(lister, entry, true);
    ClearFilterMarks(entry);
    EXPECT_TRUE(entry.DirMask.Empty());
    for (int i = 0; i < entry.SubDirList.Count(); ++i)
        EXPECT_EQ(0, entry.SubDirList.Objects(i));
}

} // namespace
