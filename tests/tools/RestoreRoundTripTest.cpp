// Whole restores through the built program: a backup made by `Vastrel /force`, restored by
// `Vastrel /restore task.rsj`, and the restored tree compared with the source byte for byte.

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

#include "../backup/WholeRunTest.h"
#include "archive/ExtFileTools.h"
#include "backup/TaskFileReader.h"
#include "backup/TaskLog.h"
#include "foundation/FileUtilsTimes.h"
#include "support/Files.h"
#include "support/FtpTestServer.h"
#include "support/Servers.h"
#include "tools/RestoreRun.h"
#include "tools/RestoreTask.h"

namespace fs = std::filesystem;
using namespace wholerun;

namespace {

class RestoreRoundTripTest : public WholeRunTest
{
protected:
    std::string Out(const std::string& rel = "") const
    {
        return sandbox.Path(rel.empty() ? "out" : "out/" + rel);
    }

    TRestoreTask NewTask(const std::string& source, int mode = rmSeparated)
    {
        TRestoreTask t;
        InitRestoreTask(t);
        t.Source = source;
        t.RestMode = mode;
        t.DestDir = Out();
        t.Overwrite = owAll;
        t.ProtMode = 2;
        t.TaskLogName = sandbox.Path("restore.log");
        return t;
    }

    // A restore into Out() of the backup that the pyftpdlib server on port holds at its root.
    TRestoreTask FtpTask(int port)
    {
        TRestoreTask t = NewTask("");
        t.RsFtp = true;
        t.FtpPar.Host = "127.0.0.1";
        t.FtpPar.Port = port;
        t.FtpPar.Username = PyFtpServer::User;
        t.FtpPar.Password = PyFtpServer::Password;
        t.FtpPar.Directory = "/";
        return t;
    }

    // Runs `Vastrel /restore` on the task; returns the exit code.
    int Restore(const TRestoreTask& t, std::string* log = nullptr)
    {
        const std::string rsj = sandbox.Path("task.rsj");
        std::string error;
        EXPECT_TRUE(SaveRestoreTask(rsj, t, error)) << error;
        const std::string logName = sandbox.Path("restore.log");
        const size_t before = fs::exists(logName) ? fs::file_size(logName) : 0;
        ShellResult r = RunShell("timeout 300 " + ShellQuote(VastrelExe) + " /restore " + ShellQuote(rsj));
        const std::string added = fs::exists(logName) ? ReadFileBytes(logName).substr(before) : "";
        if (log)
            *log = added;
        return r.exitCode;
    }
};

TEST_F(RestoreRoundTripTest, EveryMethodRestoresTheSourceTreeIntoAnotherFolder)
{
    VASTREL_REQUIRE_TOOL("unzip");
    const TreeMap source = Tree(Src());
    struct Case
    {
        int destMode;
        std::string zipName;
        std::string restoreFrom; // relative to the destination
        int mode;
    };
    const std::string drv = "Drv/" + SrcRel();
    const Case cases[] = {
        {0, "arch", drv, rmSeparated},
        {1, "arch", SrcRel(), rmSeparated},
        {2, "arch", "", rmSeparated},
        {3, "arch", "src", rmSeparated},
        {4, "arch", "arch.zip", rmSingleZip},
        {5, "-arch", "src-arch.zip", rmSingleZip},
        {6, "arch", drv + "arch.zip", rmZipPerDir},
        {7, "arch", SrcRel() + "arch.zip", rmZipPerDir},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("DestMode " + std::to_string(c.destMode));
        fs::remove_all(Dst());
        fs::remove_all(Out());
        RunOk(WriteTask({{"DestMode", std::to_string(c.destMode)}, {"ZipName", c.zipName}}), CopiedText(4));
        std::string log;
        EXPECT_EQ(0, Restore(NewTask(Dst(c.restoreFrom), c.mode), &log)) << log;
        TreeMap restored = Tree(Out());
        if (c.mode == rmSingleZip && c.destMode == 4) // the archive keeps the full source path
            restored = Tree(Out(SrcRel()));
        // folders without files of their own come back only when they hold something
        EXPECT_EQ(source, restored) << log;
        const std::string a =
            c.mode == rmSingleZip && c.destMode == 4 ? Out(SrcRel() + "a.txt") : Out("a.txt");
        EXPECT_EQ(T0, FileMTime(a));
        if (c.mode == rmSeparated) {
            EXPECT_EQ(T0, FileMTime(Out("sub/deep"))) << "folders get the times of their backup";
        }
        EXPECT_TRUE(Contains(log, "Restored: ")) << log;
    }
}

TEST_F(RestoreRoundTripTest, CompressedAndEncryptedCopiesComeBackAsTheSourceBytes)
{
    struct Case
    {
        std::string name;
        Keys keys;
        bool gz, zip;
    };
    Keys gzip = {{"Compress", "1"}};
    Keys enc = Encrypted();
    Keys gze = enc;
    gze.insert(gzip.begin(), gzip.end());
    Keys zip = {{"Compress", "1"}, {"CompressAsZip", "1"}};
    Keys zipEnc = zip;
    zipEnc.insert(enc.begin(), enc.end());
    const Case cases[] = {{"gzip", gzip, true, false},
                          {"enc", enc, true, false},
                          {"gze", gze, true, false},
                          {"zip", zip, false, true},
                          {"zip+enc", zipEnc, false, true}};
    const TreeMap source = Tree(Src());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Dst());
        fs::remove_all(Out());
        Keys keys = c.keys;
        keys["DestMode"] = "2";
        RunOk(WriteTask(keys), CopiedText(4));
        TRestoreTask t = NewTask(Dst());
        t.GzUnpack = c.gz;
        t.ZipUnpack = c.zip;
        t.DefPwd = Password;
        std::string log;
        EXPECT_EQ(0, Restore(t, &log)) << log;
        ASSERT_TRUE(fs::exists(Out())) << log;
        EXPECT_EQ(source, Tree(Out())) << log;
        EXPECT_EQ(T0, FileMTime(Out("sub/b.dat"))) << log;
    }
}

TEST_F(RestoreRoundTripTest, AWrongPasswordIsReportedAndLeavesNoPartialFile)
{
    Keys keys = Encrypted();
    keys["DestMode"] = "2";
    RunOk(WriteTask(keys), CopiedText(4));
    BuildTree(Out(), {{"a.txt", "my own newer text\n", T0}});
    TRestoreTask t = NewTask(Dst());
    t.DefPwd = "not the password";
    std::string log;
    EXPECT_EQ(4, Restore(t, &log)) << log;
    EXPECT_TRUE(Contains(log, "***")) << log;
    EXPECT_EQ("my own newer text\n", ReadFileBytes(Out("a.txt"))) << "the file in place is not destroyed";
    for (const auto& [path, content] : ReadTree(Out()))
        EXPECT_TRUE(path == "a.txt" || path.ends_with("/")) << path << " was written";
}

// Data that does not compress, so that a split archive gets several segments.
std::string Noise(size_t size)
{
    std::string s(size, '\0');
    uint32_t x = 0x2468ace1;
    for (auto& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// Flips a byte in the middle of the stored data of the zip entry whose name ends with name.
void DamageZipEntry(const std::string& zip, const std::string& name)
{
    std::string data = ReadFileBytes(zip);
    auto u16 = [&](size_t at) {
        return static_cast<uint8_t>(data[at]) | static_cast<uint8_t>(data[at + 1]) << 8;
    };
    for (size_t at = data.find("PK\3\4"); at != std::string::npos; at = data.find("PK\3\4", at + 4)) {
        const size_t nameLength = u16(at + 26);
        if (!data.substr(at + 30, nameLength).ends_with(name))
            continue;
        const size_t start = at + 30 + nameLength + u16(at + 28);
        const size_t stored = u16(at + 18) | static_cast<size_t>(u16(at + 20)) << 16;
        const size_t pos = start + (stored > 0 ? stored / 2 : 8);
        data[pos] = static_cast<char>(data[pos] ^ 0x55);
        WriteFileBytes(zip, data);
        return;
    }
    ADD_FAILURE() << name << " not found in " << zip;
}

TEST_F(RestoreRoundTripTest, ADamagedArchiveOrAMissingSegmentRestoresTheOtherFiles)
{
    BuildTree(Src(), {{"sub/noise.bin", Noise(300000), T0}});
    const TreeMap source = Tree(Src());
    struct Case
    {
        const char* name;
        Keys keys;
        std::function<void()> damage;
        std::string lost; // the file that cannot come back
        bool archive = true;
    };
    const Case cases[] = {
        {"a damaged gzip copy",
         {{"DestMode", "2"}, {"Compress", "1"}},
         [this] {
             std::string data = ReadFileBytes(Dst("sub/b.dat.gz"));
             data[data.size() / 2] = static_cast<char>(data[data.size() / 2] ^ 0x55);
             WriteFileBytes(Dst("sub/b.dat.gz"), data);
         },
         "sub/b.dat",
         false},
        {"a damaged entry",
         {{"DestMode", "4"}},
         [this] { DamageZipEntry(Dst("arch.zip"), "sub/b.dat"); },
         "sub/b.dat"},
        {"a missing segment",
         {{"DestMode", "4"}, {"ZipSize", "100000"}},
         [this] {
             ASSERT_TRUE(fs::exists(Dst(GetZipSegmentName("arch.zip", 2))));
             fs::remove(Dst(GetZipSegmentName("arch.zip", 1)));
         },
         "sub/noise.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Dst());
        fs::remove_all(Out());
        Keys keys = c.keys;
        keys["ZipName"] = "arch";
        RunOk(WriteTask(keys), CopiedText(5));
        c.damage();
        std::string log;
        EXPECT_EQ(4, Restore(c.archive ? NewTask(Dst("arch.zip"), rmSingleZip) : NewTask(Dst()), &log))
            << log;
        EXPECT_TRUE(Contains(log, "***")) << log;
        // a single archive keeps the full source path
        const TreeMap restored = Tree(c.archive ? Out(SrcRel()) : Out());
        EXPECT_EQ(restored.count(c.lost), 0u) << "nothing partial under the final name\n" << log;
        for (const auto& [path, content] : source)
            if (path != c.lost && !path.ends_with("/")) {
                EXPECT_EQ(restored.count(path) ? restored.at(path) : "missing", content) << path << "\n"
                                                                                         << log;
            }
        for (const auto& [path, content] : ReadTree(Out()))
            EXPECT_FALSE(Contains(path, ".tmp") || Contains(path, "~")) << path << " is left behind";
    }
}

TEST_F(RestoreRoundTripTest, OverwriteRulesDecideOverExistingFiles)
{
    RunOk(WriteTask({{"DestMode", "2"}}), CopiedText(4));
    struct Case
    {
        int overwrite;
        int64_t existingTime; // of out/a.txt
        bool replaced;
    };
    const Case cases[] = {
        {owNone, T0 - 1000, false}, {owOlder, T0 - 1000, true}, {owOlder, T0 - 2, false},
        {owOlder, T0 + 50, false},  {owAll, T0 + 50, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.overwrite) + " " + std::to_string(c.existingTime - T0));
        fs::remove_all(Out());
        BuildTree(Out(), {{"a.txt", "existing\n", c.existingTime}});
        TRestoreTask t = NewTask(Dst());
        t.Overwrite = c.overwrite;
        std::string log;
        EXPECT_EQ(0, Restore(t, &log)) << log;
        EXPECT_EQ(c.replaced ? "alpha\n" : "existing\n", ReadFileBytes(Out("a.txt"))) << log;
        EXPECT_TRUE(ReadFileBytes(Out("sub/b.dat")) == Compressible()) << "missing files are always restored";
    }
}

TEST_F(RestoreRoundTripTest, OriginRestoreRebuildsTheSourceFolder)
{
    RunOk(WriteTask({{"DestMode", "0"}}), CopiedText(4));
    const TreeMap source = Tree(Src());
    for (const std::string& from : {Dst(), Dst("Drv/" + SrcRel())}) {
        SCOPED_TRACE(from);
        fs::remove_all(Src());
        TRestoreTask t = NewTask(from);
        t.Origin = true;
        t.DestDir.clear();
        std::string log;
        EXPECT_EQ(0, Restore(t, &log)) << log;
        EXPECT_EQ(source, Tree(Src())) << log;
    }
}

TEST_F(RestoreRoundTripTest, AgeSelectionAndSynchronisationWorkOnARealBackup)
{
    Change("a.txt", "alpha new\n", T0 + 86400 * 10);
    RunOk(WriteTask({{"DestMode", "2"}}), CopiedText(4));
    // Only files newer than a day after T0: just a.txt.
    TRestoreTask t = NewTask(Dst());
    t.AgeMode = 2;
    t.Date = UnixTimeToDateTime(static_cast<uint32_t>(T0 + 86400));
    std::string log;
    EXPECT_EQ(0, Restore(t, &log)) << log;
    EXPECT_EQ((std::vector<std::string>{"a.txt"}), FilesBelow(Out()));

    // Synchronising deletes what the backup does not have, and the folders left empty.
    BuildTree(Out(), {{"extra.txt", "x"}, {"gone/old.txt", "y"}});
    t = NewTask(Dst());
    t.Sync = true;
    EXPECT_EQ(0, Restore(t, &log)) << log;
    EXPECT_EQ(Tree(Src()), Tree(Out())) << log;
    EXPECT_FALSE(fs::exists(Out("gone")));
}

TEST_F(RestoreRoundTripTest, ABackupFolderThatIsMissingOrNotABackupIsReported)
{
    TRestoreTask t = NewTask(sandbox.Path("nowhere"));
    std::string log;
    EXPECT_EQ(3, Restore(t, &log));
    EXPECT_TRUE(Contains(log, "Could not find directory")) << log;
    EXPECT_TRUE(Contains(log, "(S)")) << log;
    EXPECT_FALSE(fs::exists(Out()));

    WriteFileBytes(sandbox.Path("damaged.rsj"), std::string("\xFF\xFE[\0R\0", 6));
    for (const char* name : {"damaged.rsj", "nothere.rsj"}) {
        ShellResult r = RunShell(ShellQuote(VastrelExe) + " /restore " + ShellQuote(sandbox.Path(name)));
        EXPECT_NE(0, r.exitCode) << name;
    }
    EXPECT_FALSE(fs::exists(Out()));
}

TEST_F(RestoreRoundTripTest, ArchiveNamesThatEscapeTheTargetStayInside)
{
    VASTREL_REQUIRE_TOOL("python3");
    const std::string zip = sandbox.Path("evil/arch.zip");
    fs::create_directories(sandbox.Path("evil"));
    ShellResult made = RunShell("/usr/bin/python3 -c " +
                                ShellQuote("import zipfile,sys\n"
                                           "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                                           "z.writestr('../outside.txt','x')\n"
                                           "z.writestr('/abs/path.txt','y')\n"
                                           "z.writestr('ok/inside.txt','z')\n"
                                           "z.close()") +
                                " " + ShellQuote(zip));
    ASSERT_EQ(0, made.exitCode) << made.output;
    std::string log;
    Restore(NewTask(zip, rmSingleZip), &log);
    EXPECT_FALSE(fs::exists(sandbox.Path("outside.txt")));
    EXPECT_FALSE(fs::exists("/abs/path.txt"));
    EXPECT_EQ("z", ReadFileBytes(Out("ok/inside.txt"))) << log;
    for (const auto& [path, content] : ReadTree(sandbox.Path("")))
        EXPECT_FALSE(path == "outside.txt") << path;
}

TEST_F(RestoreRoundTripTest, LinksThatPointOutOfTheTargetNeverTakeAWriteThere)
{
    // A backup that records a link "evil" to a folder outside and also holds files below "evil", and a
    // target whose folder "sub" is a link to another outside folder.
    RunOk(WriteTask({{"DestMode", "2"}}), CopiedText(4));
    const std::string outside = sandbox.Path("outside");
    const std::string elsewhere = sandbox.Path("elsewhere");
    fs::create_directories(outside);
    fs::create_directories(elsewhere);
    WriteFileBytes(Dst("evil.qvlink"), "\xEF\xBB\xBF# Junction\r\n" + outside + "\r\n2\r\n");
    BuildTree(Dst(), {{"evil/planted.txt", "planted", T0}});
    fs::create_directories(Out());
    fs::create_symlink(elsewhere, Out("sub"));
    TRestoreTask t = NewTask(Dst());
    t.Junctions = true;
    std::string log;
    EXPECT_EQ(4, Restore(t, &log)) << log;
    EXPECT_TRUE(Contains(log, "***")) << log;
    EXPECT_TRUE(ReadTree(outside).empty()) << "written through the recorded link\n" << log;
    EXPECT_TRUE(ReadTree(elsewhere).empty()) << "written through the link in the target\n" << log;
    EXPECT_EQ("alpha\n", ReadFileBytes(Out("a.txt"))) << "the rest is restored\n" << log;
}

TEST_F(RestoreRoundTripTest, AnArchiveThatIsNotAZipIsReportedAndWritesNothing)
{
    struct Case
    {
        const char* name;
        int mode;
        std::string archive; // relative to the backup folder
    };
    const Case cases[] = {{"single archive", rmSingleZip, "arch.zip"},
                          {"archive per folder", rmZipPerDir, "arch.zip"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Dst());
        fs::remove_all(Out());
        WriteFileBytes(Dst(c.archive), "this is a text file, not a zip archive\n");
        BuildTree(Out(), {{"arch", "mine", T0}});
        std::string log;
        EXPECT_EQ(4, Restore(NewTask(Dst(c.archive), c.mode), &log)) << log;
        EXPECT_TRUE(Contains(log, "***")) << log;
        EXPECT_EQ((TreeMap{{"arch", "mine"}}), ReadTree(Out())) << log;
    }
}

TEST_F(RestoreRoundTripTest, ADestinationWithoutSpaceKeepsTheFileItWouldReplace)
{
    // a destination of 1 MiB and a backup with a file of 2 MB that replaces an existing one
    fs::create_directories(Out());
    const std::string opts = "size=1m";
    if (::geteuid() != 0 || ::mount("none", Out().c_str(), "tmpfs", 0, opts.c_str()) != 0)
        VASTREL_REQUIRE_SERVER("mounting a small tmpfs needs root");
    struct Unmount
    {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{Out()};
    BuildTree(Src(), {{"big.bin", Noise(2000000), T0 + 10}});
    RunOk(WriteTask({{"DestMode", "2"}}), CopiedText(5));
    BuildTree(Out(), {{"big.bin", "the old big file", T0}});
    TRestoreTask t = NewTask(Dst());
    std::string log;
    EXPECT_EQ(4, Restore(t, &log)) << log;
    EXPECT_TRUE(Contains(log, "***")) << log;
    EXPECT_EQ("the old big file", ReadFileBytes(Out("big.bin"))) << log;
    for (const auto& [path, content] : ReadTree(Out()))
        EXPECT_FALSE(Contains(path, ".part")) << path << " is left behind";
}

TEST_F(RestoreRoundTripTest, BackupsOnAnFtpServerAreRestoredThroughTheServer)
{
    VASTREL_REQUIRE_SERVER(PyFtpServer::MissingReason());
    const TreeMap source = Tree(Src());
    for (bool gzip : {false, true}) {
        SCOPED_TRACE(gzip ? "gzip" : "plain");
        fs::remove_all(Dst());
        fs::remove_all(Out());
        RunOk(WriteTask({{"DestMode", "2"}, {"Compress", gzip ? "1" : "0"}}), CopiedText(4));
        PyFtpServer server(Dst(), "plain");
        ASSERT_TRUE(server.Started()) << server.Error();
        TRestoreTask t = NewTask("");
        t.RsFtp = true;
        t.FtpPar.Host = "127.0.0.1";
        t.FtpPar.Port = server.Port();
        t.FtpPar.Username = PyFtpServer::User;
        t.FtpPar.Password = PyFtpServer::Password;
        t.FtpPar.Directory = "/";
        std::string log;
        EXPECT_EQ(0, Restore(t, &log)) << log;
        ASSERT_TRUE(fs::exists(Out())) << log;
        EXPECT_EQ(source, Tree(Out())) << log;
        EXPECT_EQ(T0, FileMTime(Out("sub/b.dat"))) << log;
    }
}

TEST_F(RestoreRoundTripTest, NamesWithEscapedCharactersComeBackFromAnFtpServerAsTheyWere)
{
    VASTREL_REQUIRE_SERVER(PyFtpServer::MissingReason());
    // Characters the server is not to see go up as escapes ("%" after another one in the list), beside
    // names that hold what reads as an escape of their own.
    BuildTree(Src(), {{"a:b.txt", "colon", T0},
                      {"100%0041.txt", "looks escaped", T0},
                      {"50%.txt", "percent", T0},
                      {"x:y/..%002F..%002Fz.txt", "no way out", T0}});
    const TreeMap source = Tree(Src());
    PyFtpServer server(sandbox.Path("srv"), "plain");
    ASSERT_TRUE(server.Started()) << server.Error();
    std::string password;
    do
        password = taskfile::EncodePasswordText(PyFtpServer::Password);
    while (password.find('"') != std::string::npos);
    const Keys ftp = {{"Host", "127.0.0.1"},
                      {"Port", std::to_string(server.Port())},
                      {"Username", PyFtpServer::User},
                      {"Password", password},
                      {"SubDir", "/backup"},
                      {"Passive", "1"},
                      {"ChangeNames", "0"},
                      {"ReplChar", ":%"}};
    const std::string task = WriteTask({{"DestMode", "2"}, {"FtpBackup", "1"}}, {}, {{"Ftp", ftp}});
    RunOk(task, CopiedText(8));
    for (const std::string& rel : FilesBelow(sandbox.Path("srv/backup")))
        EXPECT_EQ(rel.find(':'), std::string::npos) << rel;
    // the server's names map back to the sources: nothing goes up again
    RunOk(task, CopiedText(0));

    TRestoreTask t = FtpTask(server.Port());
    t.FtpPar.Directory = "/backup";
    t.FtpPar.InvalidChars = ":%";
    t.FtpPar.CaseMode = tcNone;
    std::string log;
    EXPECT_EQ(0, Restore(t, &log)) << log;
    EXPECT_EQ(source, Tree(Out())) << log;
}

TEST_F(RestoreRoundTripTest, AnOriginRestoreFromTheFtpBackupRootGoesBackThroughItsDriveFolder)
{
    VASTREL_REQUIRE_SERVER(PyFtpServer::MissingReason());
    const TreeMap source = Tree(Src());
    // the backup keeps its drive folder: Drv/<the source's path>
    RunOk(WriteTask({{"DestMode", "0"}}), CopiedText(4));
    ASSERT_TRUE(fs::exists(Dst("Drv/" + SrcRel())));
    fs::remove_all(Src());
    PyFtpServer server(Dst(), "plain");
    ASSERT_TRUE(server.Started()) << server.Error();
    TRestoreTask t = NewTask("");
    t.Origin = true;
    t.DestDir.clear();
    t.RsFtp = true;
    t.FtpPar.Host = "127.0.0.1";
    t.FtpPar.Port = server.Port();
    t.FtpPar.Username = PyFtpServer::User;
    t.FtpPar.Password = PyFtpServer::Password;
    t.FtpPar.Directory = "/";
    std::string log;
    EXPECT_EQ(0, Restore(t, &log)) << log;
    EXPECT_EQ(source, Tree(Src())) << log;
}

// Answers the password questions in turn and records them.
class PasswordAnswers : public TRecordingInteraction
{
public:
    std::vector<std::string> Answers;
    std::vector<std::string> Prompts;
    bool AskPassword(const std::string&, const std::string& prompt, std::string& password) override
    {
        Prompts.push_back(prompt);
        if (Prompts.size() > Answers.size())
            return false;
        password = Answers[Prompts.size() - 1];
        return true;
    }
};

TEST_F(RestoreRoundTripTest, AWrongPasswordTypedForAnFtpBackupIsAskedForAgain)
{
    VASTREL_REQUIRE_SERVER(PyFtpServer::MissingReason());
    const TreeMap source = Tree(Src());
    RunOk(WriteTask([] {
              Keys k = Encrypted();
              k["DestMode"] = "2";
              return k;
          }()),
          CopiedText(4));
    PyFtpServer server(Dst(), "plain");
    ASSERT_TRUE(server.Started()) << server.Error();
    TRestoreTask t = NewTask("");
    t.RsFtp = true;
    t.FtpPar.Host = "127.0.0.1";
    t.FtpPar.Port = server.Port();
    t.FtpPar.Username = PyFtpServer::User;
    t.FtpPar.Password = PyFtpServer::Password;
    t.FtpPar.Directory = "/";
    t.DefPwd.clear();
    const std::string rsj = sandbox.Path("task.rsj");
    std::string error;
    ASSERT_TRUE(SaveRestoreTask(rsj, t, error)) << error;

    PasswordAnswers answers;
    answers.Answers = {"not the password", Password};
    TRecordingHost host;
    TRecordingProgress progress;
    TRunControl control;
    TTaskLog log(host, answers);
    THeadlessConfirmFiles confirm;
    EXPECT_EQ(StartRestore(rsj, 0, 0, iaPrompt, {host, answers, progress, control, log, confirm}), brOK);
    ASSERT_EQ(answers.Prompts.size(), 2u);
    EXPECT_TRUE(Contains(answers.Prompts[0], "requires a password!"));
    EXPECT_TRUE(Contains(answers.Prompts[1], "is invalid! Please try again!"));
    EXPECT_EQ(source, Tree(Out())) << "the second password restores every file";
}

// A backup of encrypted single-file zips on the server: their names do not say that they are
// encrypted, so each is first read as it is and then with the password.
class EncryptedZipsOnFtpTest : public RestoreRoundTripTest
{
protected:
    void SetUp() override
    {
        RestoreRoundTripTest::SetUp();
        Keys k = Encrypted();
        k["DestMode"] = "2";
        k["Compress"] = "1";
        k["CompressAsZip"] = "1";
        RunOk(WriteTask(k), CopiedText(4));
        ASSERT_TRUE(fs::exists(Dst("sub/b.dat.zip")));
    }
    // How often the server sent each file.
    std::map<std::string, int> Downloads() const
    {
        std::map<std::string, int> count;
        std::istringstream lines(ReadFileBytes(sandbox.Path("commands.txt")));
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("RETR "))
                ++count[fs::path(line.substr(5)).filename().string()];
        return count;
    }
};

TEST_F(EncryptedZipsOnFtpTest, AFixedPasswordOpensThemAndAWrongOneLeavesNothing)
{
    VASTREL_REQUIRE_SERVER(PyFtpServer::MissingReason());
    const TreeMap source = Tree(Src());
    PyFtpServer server(Dst(), "plain");
    ASSERT_TRUE(server.Started()) << server.Error();
    for (bool right : {true, false}) {
        SCOPED_TRACE(right ? "the right password" : "a wrong password");
        fs::remove_all(Out());
        TRestoreTask t = FtpTask(server.Port());
        t.ZipUnpack = true;
        t.DefPwd = right ? std::string(Password) : "not the password";
        std::string log;
        if (right) {
            EXPECT_EQ(0, Restore(t, &log)) << log;
            EXPECT_EQ(source, Tree(Out())) << log;
            EXPECT_EQ(T0, FileMTime(Out("sub/b.dat"))) << "the time of the zip entry";
        } else {
            EXPECT_EQ(4, Restore(t, &log)) << log;
            EXPECT_TRUE(Contains(log, "Status: No files restored - 4 errors")) << log;
            for (const auto& [path, content] : Tree(Out()))
                EXPECT_TRUE(path.ends_with("/")) << path << " is left behind";
        }
    }
}

TEST_F(EncryptedZipsOnFtpTest, AWrongTypedPasswordIsTriedWithoutDecryptionBeforeItIsAskedAgain)
{
    VASTREL_REQUIRE_SERVER(PyFtpServer::MissingReason());
    const TreeMap source = Tree(Src());
    PyFtpServer server(Dst(), "plain", {"--command-log", sandbox.Path("commands.txt")});
    ASSERT_TRUE(server.Started()) << server.Error();
    TRestoreTask t = FtpTask(server.Port());
    t.ZipUnpack = true;
    t.DefPwd.clear();
    const std::string rsj = sandbox.Path("task.rsj");
    std::string error;
    ASSERT_TRUE(SaveRestoreTask(rsj, t, error)) << error;

    PasswordAnswers answers;
    answers.Answers = {"not the password", Password};
    TRecordingHost host;
    TRecordingProgress progress;
    TRunControl control;
    TTaskLog log(host, answers);
    THeadlessConfirmFiles confirm;
    EXPECT_EQ(StartRestore(rsj, 0, 0, iaPrompt, {host, answers, progress, control, log, confirm}), brOK);
    ASSERT_EQ(answers.Prompts.size(), 2u) << "the password of the first file serves the others";
    EXPECT_TRUE(Contains(answers.Prompts[0], "requires a password!")) << answers.Prompts[0];
    EXPECT_TRUE(Contains(answers.Prompts[1], "is invalid! Please try again!")) << answers.Prompts[1];
    EXPECT_EQ(source, Tree(Out()));

    // The first file: as stored, with the wrong password, once more as stored, with the right one;
    // every other file: as stored, then with the password.
    std::map<std::string, int> downloads = Downloads();
    ASSERT_EQ(downloads.size(), 4u);
    int first = 0;
    for (const auto& [name, count] : downloads) {
        EXPECT_TRUE(count == 2 || count == 4) << name << ": " << count;
        first += count == 4;
    }
    EXPECT_EQ(first, 1);
}

} // namespace
