// Whole runs of the program to FTP servers on 127.0.0.1: pyftpdlib (plain and TLS, with faults) and
// vsftpd with TLS. The server's folder is read back from the disk it serves.
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "WholeRunTest.h"
#include "archive/FtpUtils.h"
#include "backup/TaskFileReader.h"
#include "rtl/DateTime.h"
#include "support/FtpTestServer.h"
#include "support/Servers.h"

using namespace wholerun;

namespace {

std::string Short(const std::string& content);

std::string EncodedPassword(const std::string& pwd)
{
    std::string encoded;
    do
        encoded = taskfile::EncodePasswordText(pwd);
    while (encoded.find('"') != std::string::npos);
    return encoded;
}

class FtpRunTest : public WholeRunTest
{
protected:
    std::string Srv(const std::string& rel = "") const
    {
        return sandbox.Path(rel.empty() ? "srv/backup" : "srv/backup/" + rel);
    }

    // A task that backs the source up into the folder "backup" of the server on port.
    std::string WriteFtpTask(int port, Keys keys, Keys ftp = {},
                             const std::string& password = PyFtpServer::Password,
                             const std::string& user = PyFtpServer::User)
    {
        keys["FtpBackup"] = "1";
        Keys section = {{"Host", "127.0.0.1"}, {"Port", std::to_string(port)},
                        {"Username", user},    {"Password", EncodedPassword(password)},
                        {"SubDir", "/backup"}, {"Passive", "1"},
                        {"Retry", "3"},        {"ChangeNames", "0"}};
        for (const auto& [k, v] : ftp)
            section[k] = v;
        return WriteTask(keys, {}, {{"Ftp", section}});
    }

    // The stored files below the server folder with their plain contents.
    std::map<std::string, std::string> ServerFiles(const std::string& root)
    {
        std::map<std::string, std::string> files;
        for (const std::string& rel : FilesBelow(root)) {
            const std::string content = Decode(root + "/" + rel);
            // long contents by size and checksum, so that a difference reads short
            files[rel] = content.size() < 100 ? content : Short(content);
        }
        return files;
    }
};

std::string Short(const std::string& content)
{
    char text[64];
    std::snprintf(text, sizeof text, "%zu bytes, crc %08x", content.size(),
                  UpdateCrc32(0, content.data(), content.size()));
    return text;
}

struct FtpMethodCase
{
    int destMode;
    bool compress;
    bool encrypt;
    std::string prefix; // where the source folder's files lie below the server folder
    std::string ext;    // the extension of the stored form
};

} // namespace

TEST_F(FtpRunTest, EachCopyMethodMirrorsTheTreeAndThenUploadsOnlyWhatChanged)
{
    VASTREL_REQUIRE_SERVER(PyFtpServer::MissingReason());
    PyFtpServer server(sandbox.Path("srv"), "plain");
    ASSERT_TRUE(server.Started()) << server.Error();
    const std::string srcName = fs::path(Src()).filename().string();
    const std::vector<FtpMethodCase> cases = {
        {0, false, false, "Drv/" + SrcRel(), ""},
        {1, false, false, SrcRel(), ""},
        {2, true, false, "", ".gz"},
        {3, false, true, srcName + "/", ".enc"},
        {2, true, true, "", ".gze"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("DestMode " + std::to_string(c.destMode) + (c.compress ? " compressed" : "") +
                     (c.encrypt ? " encrypted" : ""));
        fs::remove_all(Srv());
        MakeSource();
        Keys keys = {{"DestMode", std::to_string(c.destMode)},
                     {"Compress", c.compress ? "1" : "0"},
                     {"BakFiles", "1"},
                     {"TimestampFile", "1"}};
        if (c.encrypt)
            for (const auto& [k, v] : Encrypted())
                keys[k] = v;
        const std::string task = WriteFtpTask(server.Port(), keys);
        RunOk(task, CopiedText(4));
        std::map<std::string, std::string> expected = {
            {c.prefix + "a.txt" + c.ext, "alpha\n"},
            {c.prefix + "sub/b.dat" + c.ext, Short(Compressible())},
            {c.prefix + "sub/deep/c.log" + c.ext, "gamma gamma\n"},
            {c.prefix + "sub/deep/empty.bin" + c.ext, ""},
            {"$TimeStamp.qvu", ReadFileBytes(Srv("$TimeStamp.qvu"))},
        };
        EXPECT_EQ(ServerFiles(Srv()), expected);

        // Nothing changed: nothing goes.
        RunOk(task, CopiedText(0));

        // A changed and an added file go; the replaced copy is kept as its older version.
        Change("a.txt", "alpha two\n", T0 + 100);
        Change("sub/new.txt", "new\n", T0 + 100);
        RunOk(task, CopiedText(2));
        const auto files = ServerFiles(Srv());
        EXPECT_EQ(files.at(c.prefix + "a.txt" + c.ext), "alpha two\n");
        EXPECT_EQ(files.at(c.prefix + "sub/new.txt" + c.ext), "new\n");
        bool kept = false;
        for (const auto& [name, content] : files)
            kept = kept || (name.starts_with(c.prefix + "a.") && name != c.prefix + "a.txt" + c.ext &&
                            content == "alpha\n");
        EXPECT_TRUE(kept) << ::testing::PrintToString(files);
        // No hidden upload stays behind.
        for (const auto& [name, content] : files)
            EXPECT_FALSE(Contains(name, ".part")) << name;
    }
}

namespace {

// How often each command came to the server, from its command log.
std::map<std::string, int> CommandCounts(const std::string& logFile)
{
    std::map<std::string, int> counts;
    std::istringstream lines(fs::exists(logFile) ? ReadFileBytes(logFile) : std::string());
    for (std::string line; std::getline(lines, line);)
        ++counts[line.substr(0, line.find(' '))];
    return counts;
}

} // namespace

TEST_F(FtpRunTest, EachFileTakesOneDataConnectionAndEachServerFolderIsListedAtMostOnce)
{
    VASTREL_REQUIRE_SERVER(PyFtpServer::MissingReason());
    const std::string commands = sandbox.Path("commands.txt");
    for (bool mlsd : {true, false}) {
        SCOPED_TRACE(mlsd ? "MLSD" : "LIST");
        std::vector<std::string> args = {"--command-log", commands};
        if (!mlsd)
            args.push_back("--no-mlsd");
        fs::remove_all(sandbox.Path("srv"));
        PyFtpServer server(sandbox.Path("srv"), "plain", args);
        ASSERT_TRUE(server.Started()) << server.Error();
        // Ten more files in each of the three folders.
        MakeSource();
        std::vector<TreeEntry> more;
        for (const char* folder : {"", "sub/", "sub/deep/"})
            for (int i = 0; i < 10; ++i)
                more.push_back(
                    {std::string(folder) + "f" + std::to_string(i) + ".txt", std::to_string(i), T0});
        BuildTree(Src(), more);
        const std::string task = WriteFtpTask(server.Port(), {{"DestMode", "2"}, {"Verify", "0"}});
        const int files = 34, folders = 3;

        // Into an empty server folder: one store per file under its own name, then dated.
        fs::remove(commands);
        RunOk(task, CopiedText(files, false));
        auto counts = CommandCounts(commands);
        EXPECT_EQ(counts["STOR"], files);
        EXPECT_EQ(counts["RNTO"], 0);
        EXPECT_EQ(counts["MFMT"], files);
        EXPECT_EQ(counts["RETR"], 0);
        EXPECT_LE(counts["MLSD"] + counts["LIST"] + counts["NLST"], folders)
            << ::testing::PrintToString(counts);
        EXPECT_EQ(FilesBelow(Srv()).size(), static_cast<size_t>(files));

        // Nothing changed: each folder is listed and nothing goes.
        fs::remove(commands);
        RunOk(task, CopiedText(0, false));
        counts = CommandCounts(commands);
        EXPECT_EQ(counts["STOR"], 0);
        EXPECT_LE(counts["MLSD"] + counts["LIST"] + counts["NLST"], folders)
            << ::testing::PrintToString(counts);

        // Two changed files in one folder: the listing of that folder stays true after the first one.
        Change("sub/f1.txt", "one changed", T0 + 100);
        Change("sub/f2.txt", "two changed", T0 + 100);
        fs::remove(commands);
        RunOk(task, CopiedText(2, false));
        EXPECT_EQ(ReadFileBytes(Srv("sub/f1.txt")), "one changed");
        EXPECT_EQ(ReadFileBytes(Srv("sub/f2.txt")), "two changed");
        // A file that replaces one goes up under a hidden name and takes its place when whole.
        counts = CommandCounts(commands);
        EXPECT_EQ(counts["STOR"], 2);
        EXPECT_EQ(counts["RNTO"], 2);
    }
}

TEST_F(FtpRunTest, AFileAnUploadLeftShortIsUploadedAgainWhateverTheCompareMode)
{
    VASTREL_REQUIRE_SERVER(PyFtpServer::MissingReason());
    PyFtpServer server(sandbox.Path("srv"), "plain");
    ASSERT_TRUE(server.Started()) << server.Error();
    // What an upload that a killed run cut short leaves under the file's own name: its first half, dated
    // by the server when it was written, which is within the tolerance of the source's time when the
    // source was written just before, or later.
    for (int mode : {0, 1, 2, 3}) {
        for (int64_t offset : {int64_t{1}, int64_t{86400}}) {
            SCOPED_TRACE("CompareMode " + std::to_string(mode) + ", " + std::to_string(offset) + " s later");
            fs::remove_all(Srv());
            MakeSource();
            const std::string task =
                WriteFtpTask(server.Port(), {{"DestMode", "2"}, {"CompareMode", std::to_string(mode)}});
            RunOk(task, CopiedText(4));
            const std::string whole = ReadFileBytes(Src("sub/b.dat"));
            WriteFileBytes(Srv("sub/b.dat"), whole.substr(0, whole.size() / 2));
            SetFileMTime(Srv("sub/b.dat"), T0 + offset);
            const TRunResult r = RunOk(task, CopiedText(1));
            EXPECT_EQ(ReadFileBytes(Srv("sub/b.dat")), whole) << r.log;
        }
    }
}

TEST_F(FtpRunTest, OlderVersionsOnTheServerHaveTheNamesALocalRunGivesThem)
{
    VASTREL_REQUIRE_SERVER(PyFtpServer::MissingReason());
    PyFtpServer server(sandbox.Path("srv"), "plain");
    ASSERT_TRUE(server.Started()) << server.Error();
    const std::vector<std::pair<std::string, Keys>> cases = {
        {"beside the file", {{"BakSuffix", "bak"}}},
        {"in a sub-folder", {{"BakSuffix", "old"}, {"BakSecMode", "1"}}},
        {"numbered, three at most", {{"BakSuffix", "bak-#3"}}},
    };
    for (const auto& [name, versionKeys] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(Srv());
        fs::remove_all(Dst());
        MakeSource();
        Keys keys = versionKeys;
        keys["DestMode"] = "2";
        keys["Verify"] = "0";
        keys["BakFiles"] = "1";
        const std::string local = sandbox.Path("local.buj");
        fs::copy_file(WriteTask(keys), local, fs::copy_options::overwrite_existing);
        const std::string ftp = WriteFtpTask(server.Port(), keys);
        RunOk(local, CopiedText(4, false));
        RunOk(ftp, CopiedText(4, false));
        // Four changes of one file, each backed up by both tasks.
        for (int i = 1; i <= 4; ++i) {
            Change("a.txt", "alpha " + std::to_string(i) + "\n", T0 + 100 * i);
            Change("sub/b.dat", "beta " + std::to_string(i) + "\n", T0 + 100 * i);
            RunOk(local, CopiedText(2, false));
            RunOk(ftp, CopiedText(2, false));
        }
        std::map<std::string, std::string> onDisk;
        for (const std::string& rel : FilesBelow(Dst()))
            onDisk[rel] = ReadFileBytes(Dst(rel));
        std::map<std::string, std::string> onServer;
        for (const std::string& rel : FilesBelow(Srv()))
            onServer[rel] = ReadFileBytes(Srv(rel));
        EXPECT_EQ(onServer, onDisk);
        EXPECT_GT(onServer.size(), 5u) << ::testing::PrintToString(onServer);
    }
}

TEST_F(FtpRunTest, AConnectionDroppedInAnUploadIsRetriedAndAPartialUploadNeverStands)
{
    VASTREL_REQUIRE_SERVER(PyFtpServer::MissingReason());
    // The server drops the connection after 20000 bytes of the first data connections: the big file
    // cannot be uploaded in one go.
    PyFtpServer server(sandbox.Path("srv"), "plain", {"--drop-data-after", "20000:3"});
    ASSERT_TRUE(server.Started()) << server.Error();
    const std::string task = WriteFtpTask(server.Port(), {{"DestMode", "2"}}, {{"Retry", "1"}});
    TRunResult first = Run(task, true);
    // Whatever the first run managed, no server file holds less than its source.
    for (const auto& [name, content] : ServerFiles(Srv())) {
        EXPECT_FALSE(Contains(name, ".part")) << name;
        if (name == "sub/b.dat") {
            EXPECT_EQ(content, Short(Compressible()));
        }
    }
    if (first.exitCode != 0) {
        EXPECT_TRUE(Contains(first.log, "  *** ")) << first.log;
    }
    // The next runs converge to a complete backup.
    TRunResult second = Run(task, true);
    if (second.exitCode != 0)
        second = Run(task, true);
    EXPECT_EQ(second.exitCode, 0) << first.log << second.log;
    std::map<std::string, std::string> expected = {{"a.txt", "alpha\n"},
                                                   {"sub/b.dat", Short(Compressible())},
                                                   {"sub/deep/c.log", "gamma gamma\n"},
                                                   {"sub/deep/empty.bin", ""}};
    EXPECT_EQ(ServerFiles(Srv()), expected) << first.log << second.log;
}

TEST_F(FtpRunTest, TheRetrySettingDecidesWhetherADroppedUploadIsResumedAndAFailedOneIsNamed)
{
    VASTREL_REQUIRE_SERVER(PyFtpServer::MissingReason());
    const std::map<std::string, std::string> complete = {{"a.txt", "alpha\n"},
                                                         {"sub/b.dat", Short(Compressible())},
                                                         {"sub/deep/c.log", "gamma gamma\n"},
                                                         {"sub/deep/empty.bin", ""}};
    {
        // Two dropped uploads, three reconnections allowed: the first run completes.
        PyFtpServer server(sandbox.Path("srv"), "plain", {"--drop-data-after", "20000:2"});
        ASSERT_TRUE(server.Started()) << server.Error();
        const TRunResult r =
            Run(WriteFtpTask(server.Port(), {{"DestMode", "2"}, {"Verify", "0"}}, {{"Retry", "3"}}), true);
        EXPECT_EQ(r.exitCode, 0) << r.log;
        EXPECT_EQ(ServerFiles(Srv()), complete) << r.log;
    }
    fs::remove_all(Srv());
    {
        // Every upload of the large file is dropped: the run fails, says which file, and leaves no part of
        // it.
        PyFtpServer server(sandbox.Path("srv"), "plain", {"--drop-data-after", "20000:1000"});
        ASSERT_TRUE(server.Started()) << server.Error();
        const TRunResult r =
            Run(WriteFtpTask(server.Port(), {{"DestMode", "2"}, {"Verify", "0"}}, {{"Retry", "1"}}), true);
        EXPECT_NE(r.exitCode, 0) << r.log;
        EXPECT_FALSE(Contains(r.log, "  Status: OK")) << r.log;
        EXPECT_TRUE(std::regex_search(r.log, std::regex("\\*\\*\\* [^\r\n]*b\\.dat"))) << r.log;
        const auto files = ServerFiles(Srv());
        EXPECT_EQ(files.count("sub/b.dat"), 0u) << r.log;
        for (const auto& [name, content] : files) {
            EXPECT_FALSE(Contains(name, ".part")) << name;
            EXPECT_EQ(content, complete.at(name)) << name;
        }
    }
    // The server takes uploads again: the next run completes the backup.
    PyFtpServer server(sandbox.Path("srv"), "plain");
    ASSERT_TRUE(server.Started()) << server.Error();
    const TRunResult r =
        Run(WriteFtpTask(server.Port(), {{"DestMode", "2"}, {"Verify", "0"}}, {{"Retry", "1"}}), true);
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(ServerFiles(Srv()), complete) << r.log;
}

TEST_F(FtpRunTest, AnUnreachableServerEndsTheRunWithTheDestinationError)
{
    VASTREL_REQUIRE_SERVER(PyFtpServer::MissingReason());
    int port = 0;
    {
        PyFtpServer server(sandbox.Path("srv"), "plain");
        ASSERT_TRUE(server.Started()) << server.Error();
        port = server.Port();
    }
    TRunResult r = Run(WriteFtpTask(port, {{"DestMode", "2"}}, {{"Retry", "1"}}), true);
    EXPECT_EQ(r.exitCode & 0xFF, 2) << r.log;
    EXPECT_TRUE(Contains(r.log, "  *** Connection to FTP server failed")) << r.log;
    // Nothing was written locally in place of the server folder.
    EXPECT_FALSE(fs::exists("/backup/" + SrcRel()));
}

TEST_F(FtpRunTest, AVerboseLogShowsTheServersWelcomeAndStatus)
{
    VASTREL_REQUIRE_SERVER(PyFtpServer::MissingReason());
    PyFtpServer server(sandbox.Path("srv"), "plain");
    ASSERT_TRUE(server.Started()) << server.Error();
    TRunResult r = Run(WriteFtpTask(server.Port(), {{"DestMode", "2"}, {"LogFile", "3"}}));
    EXPECT_EQ(r.exitCode, 0) << r.log << r.output;
    EXPECT_TRUE(std::regex_search(r.log, std::regex("   => FTP welcome message:\r\n(\\S+ )?      pyftpdlib")))
        << r.log;
    EXPECT_TRUE(std::regex_search(
        r.log, std::regex("   => FTP status query:\r\n(\\S+ )?      Response code: 211\r\n")))
        << r.log;
    // The status reply's lines follow, indented alike.
    EXPECT_TRUE(Contains(r.log, "      FTP server status:")) << r.log;
}

TEST_F(FtpRunTest, VsftpdWithTlsReceivesTheTreeAndAnUnchangedRerunUploadsNothing)
{
    VsftpdServer server(true);
    VASTREL_REQUIRE_SERVER(server.SkipReason());
    const std::string task =
        WriteFtpTask(server.Port(), {{"DestMode", "2"}}, {{"UseFTPS", "2"}, {"SubDir", "backup"}},
                     VsftpdServer::Password, server.User());
    RunOk(task, CopiedText(4));
    RunOk(task, CopiedText(0));
    std::map<std::string, std::string> expected = {{"a.txt", "alpha\n"},
                                                   {"sub/b.dat", Short(Compressible())},
                                                   {"sub/deep/c.log", "gamma gamma\n"},
                                                   {"sub/deep/empty.bin", ""}};
    EXPECT_EQ(ServerFiles(server.Root() + "/backup"), expected);
}

TEST_F(FtpRunTest, SynchronisationDeletesWhatTheSourceLostAndNeverEmptiesTheServerFolder)
{
    VASTREL_REQUIRE_SERVER(PyFtpServer::MissingReason());
    PyFtpServer server(sandbox.Path("srv"), "plain");
    ASSERT_TRUE(server.Started()) << server.Error();
    const std::string task = WriteFtpTask(server.Port(), {{"DestMode", "2"}, {"SyncMode", "1"}});
    RunOk(task, CopiedText(4));
    // A file and a folder go at the source: their copies go on the server.
    fs::remove(Src("a.txt"));
    fs::remove_all(Src("sub/deep"));
    TRunResult r = RunOk(task, CopiedText(0));
    EXPECT_TRUE(Contains(r.log, "Synchronization: 3 files deleted")) << r.log;
    std::map<std::string, std::string> expected = {{"sub/b.dat", Short(Compressible())}};
    EXPECT_EQ(ServerFiles(Srv()), expected) << r.log;

    // An emptied source, and one that is not there: the server keeps everything.
    fs::remove_all(Src());
    fs::create_directories(Src());
    r = Run(task, true);
    EXPECT_NE(r.exitCode, 0) << r.log;
    EXPECT_EQ(ServerFiles(Srv()), expected) << r.log;
    fs::remove_all(Src());
    r = Run(task, true);
    EXPECT_NE(r.exitCode, 0) << r.log;
    EXPECT_EQ(ServerFiles(Srv()), expected) << r.log;
}

TEST_F(FtpRunTest, ReplacedCharactersNameTheServerFilesAndSynchronisationKeepsThem)
{
    VASTREL_REQUIRE_SERVER(PyFtpServer::MissingReason());
    PyFtpServer server(sandbox.Path("srv"), "plain");
    ASSERT_TRUE(server.Started()) << server.Error();
    BuildTree(Src(), {{"odd:dir/what?.txt", "a question", T0}});
    const std::string task = WriteFtpTask(
        server.Port(), {{"DestMode", "2"}, {"SyncMode", "1"}, {"ReplMode", "1"}, {"ReplChar", "126"}});
    // the file names take the replacement, folder names stay as they are
    const std::map<std::string, std::string> expected = {{"a.txt", "alpha\n"},
                                                         {"sub/b.dat", Short(Compressible())},
                                                         {"sub/deep/c.log", "gamma gamma\n"},
                                                         {"sub/deep/empty.bin", ""},
                                                         {"odd:dir/what~.txt", "a question"}};
    TRunResult r = Run(task);
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(ServerFiles(Srv()), expected) << r.log;
    r = RunOk(task, CopiedText(0));
    EXPECT_TRUE(Contains(r.log, "Synchronization: No files deleted")) << r.log;
    EXPECT_EQ(ServerFiles(Srv()), expected) << r.log;
}

TEST_F(FtpRunTest, AClearedServerFolderIsClearedOncePerDayAsTheServersTimeStampFileSays)
{
    VASTREL_REQUIRE_SERVER(PyFtpServer::MissingReason());
    PyFtpServer server(sandbox.Path("srv"), "plain");
    ASSERT_TRUE(server.Started()) << server.Error();
    // Differential: the source's server folder is emptied before the backup, at most once a day.
    const std::string task =
        WriteFtpTask(server.Port(), {{"DestMode", "1"}, {"ClearDest", "1"}, {"UseArch", "1"}});
    const std::string folder = SrcRel();
    WriteFileBytes(Srv(folder + "stale.txt"), "stale");
    WriteFileBytes(Srv(folder + "old/deeper.txt"), "old");
    WriteFileBytes(Srv("beside.txt"), "not below the source's folder");
    TRunResult r = Run(task, true);
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(Contains(r.log, "  ->  Contents of directory was deleted: \"/backup/" +
                                    folder.substr(0, folder.size() - 1) + "\" (2 files)"))
        << r.log;
    std::map<std::string, std::string> expected = {{"beside.txt", "not below the source's folder"},
                                                   {folder + "a.txt", "alpha\n"},
                                                   {folder + "sub/b.dat", Short(Compressible())},
                                                   {folder + "sub/deep/c.log", "gamma gamma\n"},
                                                   {folder + "sub/deep/empty.bin", ""}};
    std::map<std::string, std::string> files = ServerFiles(Srv());
    ASSERT_EQ(files.count("$TimeStamp.qvu"), 1u) << r.log;
    const std::string stamp = files["$TimeStamp.qvu"];
    ASSERT_EQ(stamp.size(), 8u);
    double written = 0;
    std::memcpy(&written, stamp.data(), 8);
    EXPECT_NEAR(written, Now(), 1.0 / 24) << "the start of the run";
    files.erase("$TimeStamp.qvu");
    EXPECT_EQ(files, expected) << r.log;

    // Later the same day: the server folder keeps what it has.
    WriteFileBytes(Srv(folder + "second.txt"), "second");
    r = Run(task, true);
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_FALSE(Contains(r.log, "Contents of directory was deleted")) << r.log;
    EXPECT_EQ(ReadFileBytes(Srv(folder + "second.txt")), "second");

    // The time-stamp file says the last clearing was the day before: cleared again.
    const double yesterday = written - 1;
    WriteFileBytes(Srv("$TimeStamp.qvu"), std::string(reinterpret_cast<const char*>(&yesterday), 8));
    r = Run(task, true);
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(Contains(r.log, "Contents of directory was deleted")) << r.log;
    EXPECT_FALSE(fs::exists(Srv(folder + "second.txt"))) << r.log;
    EXPECT_EQ(ReadFileBytes(Srv(folder + "a.txt")), "alpha\n") << r.log;
    EXPECT_EQ(ReadFileBytes(Srv("beside.txt")), "not below the source's folder");
}

TEST_F(FtpRunTest, SyncCopiesKeepAServerFolderWhoseSourceIsGoneUnderTheSyncFolderName)
{
    VASTREL_REQUIRE_SERVER(PyFtpServer::MissingReason());
    PyFtpServer server(sandbox.Path("srv"), "plain");
    ASSERT_TRUE(server.Started()) << server.Error();
    const std::string task =
        WriteFtpTask(server.Port(), {{"DestMode", "2"}, {"SyncMode", "1"}, {"SyncFiles", "1"}});
    RunOk(task, CopiedText(4));
    fs::remove_all(Src("sub/deep"));
    TRunResult r = RunOk(task, CopiedText(0));
    EXPECT_TRUE(Contains(r.log, "Directory was renamed: \"" + std::string("/backup/sub/deep\" to \"") +
                                    "/backup/sub/_deep\" (2 files)"))
        << r.log;
    std::map<std::string, std::string> expected = {{"a.txt", "alpha\n"},
                                                   {"sub/b.dat", Short(Compressible())},
                                                   {"sub/_deep/c.log", "gamma gamma\n"},
                                                   {"sub/_deep/empty.bin", ""}};
    EXPECT_EQ(ServerFiles(Srv()), expected) << r.log;
    // The kept folder stays as it is on the next run.
    r = RunOk(task, CopiedText(0));
    EXPECT_TRUE(Contains(r.log, "Synchronization: No files deleted")) << r.log;
    EXPECT_EQ(ServerFiles(Srv()), expected) << r.log;
}

namespace {

// Data that does not compress, so that a split archive gets several segments.
std::string Noise(size_t size)
{
    std::string s(size, '\0');
    uint32_t x = 0x12345678;
    for (auto& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

struct FtpZipCase
{
    int destMode;
    bool encrypt;
    int64_t splitSize;
    std::vector<std::string> archives; // below the server folder
};

// Every file below dir whose name holds part.
std::vector<std::string> NamesWith(const std::string& dir, const std::string& part)
{
    std::vector<std::string> found;
    for (const std::string& rel : FilesBelow(dir))
        if (Contains(fs::path(rel).filename().string(), part))
            found.push_back(rel);
    return found;
}

} // namespace

TEST_F(FtpRunTest, EachZipMethodUploadsArchivesThatHoldTheSourceAndLeavesNoTemporaryArchive)
{
    VASTREL_REQUIRE_SERVER(PyFtpServer::MissingReason());
    VASTREL_REQUIRE_TOOL("7z");
    VASTREL_REQUIRE_TOOL("unzip");
    VASTREL_REQUIRE_TOOL("zip");
    PyFtpServer server(sandbox.Path("srv"), "plain");
    ASSERT_TRUE(server.Started()) << server.Error();
    // The program builds its archives in its temporary folder, below this one.
    sandbox.SetEnv("TMPDIR", sandbox.Path("tmp"));
    fs::create_directories(sandbox.Path("tmp"));
    const std::string drv = "Drv/" + SrcRel();
    const std::vector<FtpZipCase> cases = {
        {4, false, 0, {"arch.zip"}},
        {4, true, 100000, {"arch.zip"}},
        {5, false, 100000, {"src.zip"}},
        {6, true, 0, {drv + "arch.zip", drv + "sub/arch.zip", drv + "sub/deep/arch.zip"}},
        {7,
         false,
         100000,
         {SrcRel() + "arch.zip", SrcRel() + "sub/arch.zip", SrcRel() + "sub/deep/arch.zip"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("DestMode " + std::to_string(c.destMode) + (c.encrypt ? " AES" : "") +
                     (c.splitSize ? " split" : ""));
        fs::remove_all(Srv());
        MakeSource();
        BuildTree(Src(), {{"sub/noise.bin", Noise(250000), T0}});
        std::map<std::string, std::string> sources;
        for (const std::string& rel : FilesBelow(Src()))
            sources[fs::path(rel).filename().string()] = ReadFileBytes(Src(rel));
        Keys keys = {{"DestMode", std::to_string(c.destMode)}, {"ZipSize", std::to_string(c.splitSize)}};
        if (c.encrypt)
            for (const auto& [k, v] : Encrypted())
                keys[k] = v;
        const std::string task = WriteFtpTask(server.Port(), keys);
        const TRunResult r = RunOk(task, CopiedText(5));
        EXPECT_TRUE(Contains(r.log, "was copied to FTP server and verified (")) << r.log;

        // The archives lie where the method puts them, with their segments, and nothing else.
        std::vector<std::string> archives;
        for (const std::string& rel : FilesBelow(Srv()))
            if (rel.ends_with(".zip"))
                archives.push_back(rel);
        EXPECT_EQ(archives, c.archives);
        EXPECT_TRUE(NamesWith(Srv(), ".part").empty());
        // The program's temporary folder lies below the sandbox's, and no archive stays in it.
        EXPECT_FALSE(fs::is_empty(sandbox.Path("tmp")));
        EXPECT_TRUE(NamesWith(sandbox.Path("tmp"), "QvTemp").empty());
        if (c.splitSize > 0 && c.destMode != 7) {
            EXPECT_TRUE(fs::exists(Srv(GetZipSegmentName(c.archives[0], 0)))) << r.log;
        }

        // Each archive passes the tools' tests, and together they hold the source files.
        const std::string pwd = c.encrypt ? Password : "none";
        const std::string out = sandbox.Path("x");
        fs::remove_all(out);
        for (size_t i = 0; i < archives.size(); ++i) {
            SCOPED_TRACE(archives[i]);
            const std::string zip = Srv(archives[i]);
            const ShellResult t = RunShell("7z t -p" + ShellQuote(pwd) + " " + ShellQuote(zip));
            EXPECT_EQ(t.exitCode, 0) << t.output;
            if (!c.encrypt) {
                std::string whole = zip;
                if (fs::exists(GetZipSegmentName(zip, 0))) {
                    whole = sandbox.Path("joined.zip");
                    fs::remove(whole);
                    const ShellResult j =
                        RunShell("zip -s 0 " + ShellQuote(zip) + " --out " + ShellQuote(whole));
                    ASSERT_EQ(j.exitCode, 0) << j.output;
                }
                const ShellResult u = RunShell("unzip -t " + ShellQuote(whole));
                EXPECT_EQ(u.exitCode, 0) << u.output;
            }
            const ShellResult x = RunShell("7z x -y -p" + ShellQuote(pwd) + " -o" +
                                           ShellQuote(out + "/" + std::to_string(i)) + " " + ShellQuote(zip));
            ASSERT_EQ(x.exitCode, 0) << x.output;
        }
        std::map<std::string, std::string> extracted;
        for (const std::string& rel : FilesBelow(out))
            extracted[fs::path(rel).filename().string()] = ReadFileBytes(out + "/" + rel);
        EXPECT_EQ(extracted.size(), sources.size());
        for (const auto& [name, data] : sources)
            EXPECT_EQ(Short(extracted[name]), Short(data)) << name;
    }
}

TEST_F(FtpRunTest, VsftpdWithTlsTakesEveryMethodAndKeepsOlderVersions)
{
    VsftpdServer server(true);
    VASTREL_REQUIRE_SERVER(server.SkipReason());
    VASTREL_REQUIRE_TOOL("7z");
    sandbox.SetEnv("TMPDIR", sandbox.Path("tmp"));
    fs::create_directories(sandbox.Path("tmp"));
    const std::string root = server.Root() + "/backup";
    const Keys ftps = {{"UseFTPS", "2"}, {"SubDir", "backup"}};
    // The copy methods: a first run, an unchanged rerun and a changed file with its older version kept.
    const std::string srcName = fs::path(Src()).filename().string();
    const std::vector<FtpMethodCase> copies = {
        {0, false, false, "Drv/" + SrcRel(), ""},
        {1, false, false, SrcRel(), ""},
        {2, true, false, "", ".gz"},
        {3, false, true, srcName + "/", ".enc"},
    };
    for (const auto& c : copies) {
        SCOPED_TRACE("DestMode " + std::to_string(c.destMode));
        fs::remove_all(root);
        MakeSource();
        Keys keys = {{"DestMode", std::to_string(c.destMode)},
                     {"Compress", c.compress ? "1" : "0"},
                     {"BakFiles", "1"}};
        if (c.encrypt)
            for (const auto& [k, v] : Encrypted())
                keys[k] = v;
        const std::string task =
            WriteFtpTask(server.Port(), keys, ftps, VsftpdServer::Password, server.User());
        RunOk(task, CopiedText(4));
        RunOk(task, CopiedText(0));
        Change("a.txt", "alpha two\n", T0 + 100);
        RunOk(task, CopiedText(1));
        const auto files = ServerFiles(root);
        EXPECT_EQ(files.at(c.prefix + "a.txt" + c.ext), "alpha two\n");
        EXPECT_EQ(files.at(c.prefix + "sub/deep/c.log" + c.ext), "gamma gamma\n");
        int kept = 0;
        for (const auto& [name, content] : files) {
            EXPECT_FALSE(Contains(name, ".part")) << name;
            if (name.starts_with(c.prefix + "a.") && name != c.prefix + "a.txt" + c.ext &&
                content == "alpha\n")
                ++kept;
        }
        EXPECT_EQ(kept, 1) << ::testing::PrintToString(files);
        EXPECT_EQ(files.size(), 5u) << ::testing::PrintToString(files);
    }
    // The zip methods: their archives pass the tool's test.
    for (int mode : {4, 5, 6, 7}) {
        SCOPED_TRACE("DestMode " + std::to_string(mode));
        fs::remove_all(root);
        MakeSource();
        if (mode == 4)
            BuildTree(Src(), {{"sub/noise.bin", Noise(250000), T0}});
        Keys keys = {{"DestMode", std::to_string(mode)}, {"ZipSize", mode == 4 ? "100000" : "0"}};
        if (mode == 6)
            for (const auto& [k, v] : Encrypted())
                keys[k] = v;
        RunOk(WriteFtpTask(server.Port(), keys, ftps, VsftpdServer::Password, server.User()),
              CopiedText(mode == 4 ? 5 : 4));
        const std::vector<std::string> archives = NamesWith(root, ".zip");
        ASSERT_FALSE(archives.empty());
        EXPECT_TRUE(NamesWith(root, ".part").empty());
        if (mode == 4) {
            EXPECT_TRUE(fs::exists(root + "/" + GetZipSegmentName("arch.zip", 0)));
        }
        for (const std::string& rel : archives) {
            const std::string pwd = mode == 6 ? Password : "none";
            const ShellResult t = RunShell("7z t -p" + ShellQuote(pwd) + " " + ShellQuote(root + "/" + rel));
            EXPECT_EQ(t.exitCode, 0) << rel << t.output;
        }
    }
}

TEST_F(FtpRunTest, ARunArchiveReplacesTheServersArchiveAndItsOldSegments)
{
    VASTREL_REQUIRE_SERVER(PyFtpServer::MissingReason());
    VASTREL_REQUIRE_TOOL("unzip");
    PyFtpServer server(sandbox.Path("srv"), "plain");
    ASSERT_TRUE(server.Started()) << server.Error();
    BuildTree(Src(), {{"sub/noise.bin", Noise(250000), T0}});
    RunOk(WriteFtpTask(server.Port(), {{"DestMode", "4"}, {"ZipSize", "100000"}}), CopiedText(5));
    ASSERT_TRUE(fs::exists(Srv("arch.z01")));
    // The same archive unsplit: the segments of the earlier one would spoil it, they go.
    Change("a.txt", "alpha two\n", T0 + 100);
    RunOk(WriteFtpTask(server.Port(), {{"DestMode", "4"}, {"ZipSize", "0"}}), CopiedText(5));
    EXPECT_EQ(FilesBelow(Srv()), std::vector<std::string>{"arch.zip"});
    const ShellResult u = RunShell("unzip -p " + ShellQuote(Srv("arch.zip")) + " '*a.txt'");
    EXPECT_EQ(u.output, "alpha two\n");
}

TEST_F(FtpRunTest, AZipRunToAServerThatCannotTakeTheArchiveFailsAndLeavesNothingBehind)
{
    VASTREL_REQUIRE_SERVER(PyFtpServer::MissingReason());
    sandbox.SetEnv("TMPDIR", sandbox.Path("tmp"));
    fs::create_directories(sandbox.Path("tmp"));
    {
        // No server at all.
        int port = 0;
        {
            PyFtpServer server(sandbox.Path("srv"), "plain");
            ASSERT_TRUE(server.Started()) << server.Error();
            port = server.Port();
        }
        const TRunResult r = Run(WriteFtpTask(port, {{"DestMode", "4"}}, {{"Retry", "1"}}), true);
        EXPECT_EQ(r.exitCode & 0xFF, 2) << r.log;
        EXPECT_TRUE(Contains(r.log, "  *** Connection to FTP server failed")) << r.log;
        EXPECT_TRUE(NamesWith(sandbox.Path("tmp"), "QvTemp").empty());
    }
    // A server that drops every upload after 20000 bytes: the archive never stands on the server,
    // not even partly, and the run says so.
    BuildTree(Src(), {{"sub/noise.bin", Noise(250000), T0}});
    PyFtpServer server(sandbox.Path("srv"), "plain", {"--drop-data-after", "20000:100"});
    ASSERT_TRUE(server.Started()) << server.Error();
    const std::vector<std::pair<int, std::string>> cases = {
        {4, "arch.zip"}, {5, "src.zip"}, {7, SrcRel() + "sub/arch.zip"}};
    for (const auto& [mode, archive] : cases) {
        SCOPED_TRACE("DestMode " + std::to_string(mode));
        fs::remove_all(Srv());
        const TRunResult r =
            Run(WriteFtpTask(server.Port(), {{"DestMode", std::to_string(mode)}}, {{"Retry", "1"}}), true);
        EXPECT_NE(r.exitCode, 0) << r.log;
        EXPECT_TRUE(Contains(r.log, "  *** Error writing to FTP server: arch.zip (") ||
                    Contains(r.log, "  *** Error writing to FTP server: src.zip ("))
            << r.log;
        EXPECT_FALSE(Contains(r.log, "  Status: OK")) << r.log;
        EXPECT_FALSE(fs::exists(Srv(archive)));
        EXPECT_TRUE(NamesWith(Srv(), ".part").empty());
        EXPECT_TRUE(NamesWith(sandbox.Path("tmp"), "QvTemp").empty());
    }
}
