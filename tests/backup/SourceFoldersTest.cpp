// The editor's source folder list without its window: where entries go, moving, sorting, dropping the
// unavailable ones, the file list of a files entry, the entry texts, and removing a folder together
// with its backup, on backups that real runs of the program made (local and on an FTP server).
#include <gtest/gtest.h>

#include "WholeRunTest.h"
#include "archive/FtpUtils.h"
#include "backup/SourceFolders.h"
#include "support/Files.h"
#include "support/FtpTestServer.h"
#include "support/Sandbox.h"
#include "support/Servers.h"

using namespace wholerun;

namespace {

TTaskSettings TaskWith(const std::vector<std::pair<std::string, bool>>& folders)
{
    TTaskSettings task;
    for (const auto& [path, available] : folders) {
        auto e = std::make_unique<TExtensionList>(task.NewPeriod, sdmNormal);
        e->VPath = e->SPath = path;
        e->IsAvailable = available;
        task.Folders.Add(std::move(e));
    }
    return task;
}

std::vector<std::string> Paths(const TTaskSettings& task)
{
    std::vector<std::string> paths;
    for (const auto& e : task.Folders)
        paths.push_back(e->SPath);
    return paths;
}

} // namespace

TEST(SourceFoldersTest, TheLibrariesAreTheUserFoldersTheDesktopSettingsName)
{
    Sandbox sandbox;
    for (const char* dir : {"home/Desk", "home/Docs", "home/Down"})
        std::filesystem::create_directories(sandbox.Path(dir));
    WriteFileBytes(sandbox.Path("home/.config/user-dirs.dirs"), "# written by xdg-user-dirs-update\n"
                                                                "XDG_DESKTOP_DIR=\"$HOME/Desk\"\n"
                                                                "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
                                                                "XDG_DOWNLOAD_DIR=\"$HOME/Down/\"\n"
                                                                "XDG_MUSIC_DIR=\"$HOME/Gone\"\n"
                                                                "XDG_PICTURES_DIR=\"$HOME/\"\n");
    ::unsetenv("XDG_VIDEOS_DIR");
    std::string s;
    for (const TLibrary& l : DesktopLibraries())
        s += l.Kind + "=" + l.Name + ":" + std::to_string(LibraryFolders(l).size()) + " ";
    // the pictures are switched off (the home folder) and the videos not set; a folder that is gone
    // is offered but holds nothing to add
    EXPECT_EQ("DESKTOP=Desk:1 DOCUMENTS=Docs:1 DOWNLOAD=Down:1 MUSIC=Gone:0 ", s);
    EXPECT_EQ(sandbox.Path("home/Down"), LibraryFolders(DesktopLibraries()[2]).at(0));
}

TEST(SourceFoldersTest, EntriesMoveOneStepWithinTheList)
{
    struct Case
    {
        int index;
        bool up;
        int result;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {0, true, -1, {"/a", "/b", "/c"}},  // the first cannot go up
        {2, false, -1, {"/a", "/b", "/c"}}, // the last cannot go down
        {1, true, 0, {"/b", "/a", "/c"}},    {1, false, 2, {"/a", "/c", "/b"}},
        {-1, false, -1, {"/a", "/b", "/c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + (c.up ? " up" : " down"));
        TTaskSettings task = TaskWith({{"/a", true}, {"/b", true}, {"/c", true}});
        EXPECT_EQ(MoveSourceEntry(task.Folders, c.index, c.up), c.result);
        EXPECT_EQ(Paths(task), c.order);
    }
    TTaskSettings one = TaskWith({{"/a", true}});
    EXPECT_EQ(MoveSourceEntry(one.Folders, 0, false), -1);
}

TEST(SourceFoldersTest, SortingOrdersByTextWithoutCaseAndFollowsTheSelectedEntry)
{
    TTaskSettings task =
        TaskWith({{"/home/b", true}, {"/home/C", true}, {"/home/a", true}, {"/home/B", true}});
    const int kept = SortSourceEntries(
        task.Folders, [](const TExtensionList& e) { return e.SPath; }, 1);
    EXPECT_EQ(Paths(task), (std::vector<std::string>{"/home/a", "/home/b", "/home/B", "/home/C"}));
    EXPECT_EQ(kept, 3);
}

TEST(SourceFoldersTest, UnavailableEntriesAreDroppedAndTheSelectionStaysInTheList)
{
    TTaskSettings task = TaskWith({{"/a", false}, {"/b", true}, {"/c", false}, {"/d", true}});
    EXPECT_EQ(RemoveUnavailableEntries(task.Folders), 2);
    EXPECT_EQ(Paths(task), (std::vector<std::string>{"/b", "/d"}));
    EXPECT_EQ(RemoveUnavailableEntries(task.Folders), 0);

    EXPECT_EQ(SelectionAfterRemoval(1, 3), 1);
    EXPECT_EQ(SelectionAfterRemoval(3, 3), 2); // the last was removed: the new last
    EXPECT_EQ(SelectionAfterRemoval(0, 0), -1);
    EXPECT_EQ(InsertPosition(-1), 0);
    EXPECT_EQ(InsertPosition(1), 2); // after the second of three: the third item
}

TEST(SourceFoldersTest, AFileListKeepsNamesWithBlanksAndCommasAndBecomesTheFilesFilter)
{
    const std::vector<std::string> names = {"/data/My File.txt", "/data/b,c.doc", "/data/plain.log"};
    const std::string text = JoinFileList(names);
    EXPECT_EQ(text, "\"/data/My File.txt\",\"/data/b,c.doc\",/data/plain.log");
    EXPECT_EQ(SplitFileList(text), names);
    EXPECT_EQ(SplitFileList(""), std::vector<std::string>{});
    EXPECT_EQ(FilesEntryFolder(names), "/data");
    EXPECT_EQ(FilesEntryFolder({"/top.txt"}), "/");

    TTaskSettings task;
    TExtensionList entry(task.NewPeriod, sdmFiles);
    entry.VPath = entry.SPath = "/data";
    entry.IsAvailable = true;
    ApplyFilesSelection(entry, names);
    EXPECT_EQ(entry.FFilter.Mode(), fmInclude);
    EXPECT_FALSE(entry.FFilter.Regular());
    EXPECT_EQ(entry.FFilter.GetFilter(), "My File.txt|b,c.doc|plain.log");
    EXPECT_EQ(entry.DirMask.CommaText(), "*");
    EXPECT_TRUE(entry.FFilter.MatchesFilter("plain.log"));
    EXPECT_FALSE(entry.FFilter.MatchesFilter("other.log"));
}

TEST(SourceFoldersTest, EntryTextsShowKindSelectionAndAvailability)
{
    TTaskSettings task;
    TExtensionList plain(task.NewPeriod, sdmNormal);
    plain.VPath = plain.SPath = "/home/me";
    plain.IsAvailable = true;
    EXPECT_EQ(SourceEntryText(plain, true, true, false), "/home/me [all]");
    plain.ICount = 3;
    plain.IBytes = 2048;
    EXPECT_EQ(SourceEntryText(plain, true, true, true), "/home/me [all]\r\n   3 files totaling 2.00 KiB");
    TExtensionList files(task.NewPeriod, sdmFiles);
    files.VPath = files.SPath = "/home/me";
    files.IsAvailable = true;
    EXPECT_EQ(SourceEntryText(files, true, true, false).substr(0, 13), "/home/me [F] ");
    plain.IsAvailable = false;
    EXPECT_EQ(SourceEntryText(plain, true, true, false), "/home/me (not available)");
}

TEST(SourceFoldersTest, AnOverlappingFolderIsNamedInTheQuestion)
{
    TTaskSettings task = TaskWith({{"/srv/a", true}, {"/srv/b", true}});
    task.DestMode = 1;
    const TSourceCandidate inside = ExamineSourceFolder(task, "/srv/b/x", false, -1);
    EXPECT_EQ(inside.Overlap, 1);
    EXPECT_EQ(
        OverlapQuestion(task, inside),
        "Overlapping directories:\r\n/srv/b/x\r\noverlaps existing entry 2:\r\n/srv/b\r\n=> Add directory "
        "anyway?");
    // The folder that is replaced does not count.
    EXPECT_EQ(ExamineSourceFolder(task, "/srv/b/x", false, 1).Overlap, -1);
    EXPECT_EQ(OverlapQuestion(task, ExamineSourceFolder(task, "/srv/c", false, -1)), "");
}

// What removing an entry offers, by method and layout.
TEST(SourceFoldersTest, DeletionIsOfferedOnlyWhereTheFolderBackupStandsApart)
{
    struct Case
    {
        std::string name;
        int destMode;
        bool clearDest;
        std::vector<std::string> sources;
        std::string base;
        TRemovalQuestion question;
        std::string dest; // when deletion is offered
    };
    const std::vector<Case> cases = {
        {"drive folders", 0, false, {"/home/a", "/home/b"}, "/bk", rqOfferDeletion, "/bk/Drv/home/a"},
        {"full paths", 1, false, {"/home/a", "/home/b"}, "/bk/", rqOfferDeletion, "/bk/home/a"},
        {"root names", 3, false, {"/home/a", "/srv/b"}, "/bk", rqOfferDeletion, "/bk/a"},
        {"one folder for all", 2, false, {"/home/a", "/home/b"}, "/bk", rqRemoveOnly, ""},
        {"one zip", 4, false, {"/home/a"}, "/bk", rqRemoveOnly, ""},
        {"zip per folder", 5, false, {"/home/a"}, "/bk", rqRemoveOnly, ""},
        {"cleared destination", 1, true, {"/home/a"}, "/bk", rqRemoveOnly, ""},
        {"source inside the destination", 1, false, {"/bk/in", "/home/b"}, "/bk", rqRemoveOnly, ""},
        {"the root folder is the whole destination", 1, false, {"/", "/home/b"}, "/bk", rqRemoveOnly, ""},
        {"another backup lies inside", 1, false, {"/home", "/home/b"}, "/bk", rqRemoveOnly, ""},
        {"it lies in another backup", 1, false, {"/home/b", "/home"}, "/bk", rqRemoveOnly, ""},
        {"same root name twice", 3, false, {"/home/a", "/srv/a"}, "/bk", rqRemoveOnly, ""},
        {"no destination", 1, false, {"/home/a"}, "", rqRemoveOnly, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTaskSettings task;
        for (const auto& s : c.sources) {
            auto e = std::make_unique<TExtensionList>(task.NewPeriod, sdmNormal);
            e->VPath = e->SPath = s;
            e->IsAvailable = true;
            task.Folders.Add(std::move(e));
        }
        task.DestMode = c.destMode;
        task.ClearDest = c.clearDest;
        task.DriveId = "Drv?";
        task.BuZiel = c.base;
        const TFolderRemovalPlan plan = PlanFolderRemoval(task, 0, RemovalBaseDir(task, ""));
        EXPECT_EQ(plan.Question, c.question);
        if (c.question == rqOfferDeletion) {
            EXPECT_EQ(plan.Dest, c.dest);
        }
    }
}

TEST(SourceFoldersTest, TheBaseFolderTakesPlaceholdersAndTheCommandLineFolder)
{
    TTaskSettings task;
    task.BuZiel = "/bk/%volume%";
    task.BackupCount = 7;
    EXPECT_EQ(RemovalBaseDir(task, "DISK"), "/bk/DISK");
    EXPECT_EQ(RemovalBaseDir(task, "DISK", "extra"), "/bk/DISK/extra");
    EXPECT_EQ(RemovalBaseDir(task, "DISK", "/elsewhere"), "/elsewhere");
    task.BuFtp = true;
    task.FtpPar.Directory = "/backup/%volume%";
    EXPECT_EQ(RemovalBaseDir(task, "DISK"), "/backup/DISK");
}

namespace {

// Two source folders backed up by real runs of the program.
class SourceFoldersRunTest : public WholeRunTest
{
protected:
    std::string One() const { return sandbox.Path("one"); }
    std::string Two() const { return sandbox.Path("two"); }
    void MakeSources()
    {
        fs::remove_all(One());
        fs::remove_all(Two());
        BuildTree(One(), {{"a.txt", "alpha\n", T0}, {"sub/b.txt", "beta\n", T0}});
        BuildTree(Two(), {{"c.txt", "gamma\n", T0}, {"sub/d.txt", "delta\n", T0}});
    }
    TTaskSettings Load()
    {
        TTaskSettings task;
        TTaskFileReport report;
        EXPECT_TRUE(LoadTask(task, TaskPath(), true, iaNone, report));
        return task;
    }
};

// Every entry of before that does not lie in dir, as it was.
TreeMap Outside(const TreeMap& before, const std::string& dirRel)
{
    TreeMap kept;
    for (const auto& [path, content] : before)
        if (!(path + "/").starts_with(dirRel + "/") && path != dirRel + "/")
            kept[path] = content;
    return kept;
}

} // namespace

TEST_F(SourceFoldersRunTest, RemovingAFolderDeletesExactlyItsBackupForEachFolderMethod)
{
    struct Case
    {
        int destMode;
        std::string oneRel; // where the first folder's backup lies below the destination
    };
    const std::vector<Case> cases = {
        {0, "Drv" + One()},
        {1, One().substr(1)},
        {3, "one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("DestMode " + std::to_string(c.destMode));
        MakeSources();
        fs::remove_all(Dst());
        RunOk(WriteTask({{"DestMode", std::to_string(c.destMode)}, {"TimestampFile", "1"}}, {One(), Two()}),
              CopiedText(2));
        const TreeMap before = Tree(Dst());
        ASSERT_TRUE(before.count(c.oneRel + "/a.txt")) << ::testing::PrintToString(before);

        TTaskSettings task = Load();
        const TFolderRemovalPlan plan = PlanFolderRemoval(task, 0, RemovalBaseDir(task, ""));
        ASSERT_EQ(plan.Question, rqOfferDeletion);
        EXPECT_EQ(plan.Dest, Dst(c.oneRel));
        int deleted = -1;
        EXPECT_TRUE(DeleteFolderBackup(task, plan.Dest, deleted));
        EXPECT_EQ(deleted, 2);
        EXPECT_FALSE(fs::exists(plan.Dest));
        EXPECT_EQ(Tree(Dst()), Outside(before, c.oneRel));
        EXPECT_EQ(ReadFileBytes(One() + "/a.txt"), "alpha\n"); // the source stays
        EXPECT_TRUE(fs::exists(Dst("$TimeStamp.qvu")));
    }
}

TEST_F(SourceFoldersRunTest, TheOneFolderMethodAndZipArchivesOfferNoDeletion)
{
    for (int mode : {2, 4}) {
        SCOPED_TRACE("DestMode " + std::to_string(mode));
        MakeSources();
        fs::remove_all(Dst());
        RunOk(WriteTask({{"DestMode", std::to_string(mode)}}, {One(), Two()}), CopiedText(2));
        TTaskSettings task = Load();
        EXPECT_EQ(PlanFolderRemoval(task, 0, RemovalBaseDir(task, "")).Question, rqRemoveOnly);
        EXPECT_EQ(PlanFolderRemoval(task, 1, RemovalBaseDir(task, "")).Question, rqRemoveOnly);
    }
}

TEST_F(SourceFoldersRunTest, ADeletionNeverTakesASourceFolderWithIt)
{
    MakeSources();
    // A source folder that lies inside what is to be deleted stays, with every file.
    BuildTree(Dst("held"), {{"old.txt", "old\n", T0}});
    BuildTree(Dst("held/src"), {{"keep.txt", "keep\n", T0}});
    TTaskSettings task;
    auto e = std::make_unique<TExtensionList>(task.NewPeriod, sdmNormal);
    e->VPath = e->SPath = Dst("held/src");
    task.Folders.Add(std::move(e));
    int deleted = 0;
    EXPECT_FALSE(DeleteFolderBackup(task, Dst("held"), deleted));
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(fs::exists(Dst("held/old.txt")));
    EXPECT_EQ(ReadFileBytes(Dst("held/src/keep.txt")), "keep\n");
    // A folder that does not exist is nothing to delete.
    EXPECT_TRUE(DeleteFolderBackup(task, Dst("missing"), deleted));
    EXPECT_EQ(deleted, 0);
}

TEST_F(SourceFoldersRunTest, FtpRemovalDeletesTheFolderBackupOnTheServer)
{
    VASTREL_REQUIRE_SERVER(PyFtpServer::MissingReason());
    PyFtpServer server(sandbox.Path("srv"), "plain");
    ASSERT_TRUE(server.Started()) << server.Error();
    MakeSources();
    Keys section = {{"Host", "127.0.0.1"},
                    {"Port", std::to_string(server.Port())},
                    {"Username", PyFtpServer::User},
                    {"SubDir", "/backup"},
                    {"Passive", "1"},
                    {"ChangeNames", "0"}};
    RunOk(WriteTask({{"FtpBackup", "1"}, {"DestMode", "3"}}, {One(), Two()},
                    {{"Ftp",
                      [&] {
                          Keys s = section;
                          std::string encoded;
                          do
                              encoded = taskfile::EncodePasswordText(PyFtpServer::Password);
                          while (encoded.find('"') != std::string::npos);
                          s["Password"] = encoded;
                          return s;
                      }()}}),
          CopiedText(2));
    const std::string srv = sandbox.Path("srv/backup");
    ASSERT_TRUE(fs::exists(srv + "/one/a.txt"));

    TTaskSettings task = Load();
    const std::string password = task.FtpPar.Password;
    const TFolderRemovalPlan plan = PlanFolderRemoval(task, 0, RemovalBaseDir(task, ""));
    ASSERT_EQ(plan.Question, rqOfferDeletion);
    EXPECT_TRUE(plan.Ftp);

    // A stored user without password asks; Cancel fails the connection and deletes nothing.
    task.FtpPar.Password.clear();
    TRecordingInteraction cancel;
    std::unique_ptr<TExtFtp> ftp;
    TFtpRemoval r = DeleteFtpFolderBackup(task, plan, task.Folders[0].SPath, cancel, ftp);
    EXPECT_EQ(r.Result, frNotConnected);
    EXPECT_EQ(RemovalMessage(r), "Connection to FTP server failed");
    EXPECT_EQ(cancel.Calls.size(), 1u);
    EXPECT_TRUE(fs::exists(srv + "/one/a.txt"));

    // The answer is kept in the task's settings; exactly the folder's backup goes.
    TRecordingInteraction answer;
    answer.Password = password;
    r = DeleteFtpFolderBackup(task, plan, task.Folders[0].SPath, answer, ftp);
    EXPECT_EQ(r.Result, frDeleted) << RemovalMessage(r);
    EXPECT_EQ(r.Deleted, 2);
    EXPECT_EQ(task.FtpPar.Password, password);
    EXPECT_EQ(RemovalMessage(r), "Directory was deleted: \"/backup/one\"\r\n2 files deleted");
    EXPECT_FALSE(fs::exists(srv + "/one"));
    EXPECT_EQ(ReadFileBytes(srv + "/two/c.txt"), "gamma\n");
    EXPECT_EQ(ReadFileBytes(srv + "/two/sub/d.txt"), "delta\n");
    ASSERT_TRUE(ftp);
    EXPECT_FALSE(ftp->Connected());

    // The folder is gone now: it cannot be changed to; the connection itself worked.
    r = DeleteFtpFolderBackup(task, plan, task.Folders[0].SPath, answer, ftp);
    EXPECT_EQ(r.Result, frNoDirectory);
    EXPECT_EQ(RemovalMessage(r), "Could not change to directory: \"/backup/one\"");

    // A server link in its place is not followed: what it leads to stays.
    fs::create_directories(sandbox.Path("srv/elsewhere"));
    WriteFileBytes(sandbox.Path("srv/elsewhere/precious.txt"), "keep");
    fs::create_directory_symlink("../elsewhere", srv + "/one");
    r = DeleteFtpFolderBackup(task, plan, task.Folders[0].SPath, answer, ftp);
    EXPECT_EQ(r.Result, frFailed) << RemovalMessage(r);
    EXPECT_EQ(r.Deleted, 0);
    EXPECT_EQ(ReadFileBytes(sandbox.Path("srv/elsewhere/precious.txt")), "keep");
    EXPECT_TRUE(fs::is_symlink(srv + "/one"));
}
