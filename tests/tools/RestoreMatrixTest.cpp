// Round trips through the built programs over every method and stored form: a generated tree with
// awkward names, empty files and folders, links, a large sparse file, permissions, times and extended
// attributes is backed up by `Vastrel /force`, restored by `Vastrel /restore task.rsj` into its original
// place and into another folder, and the restored tree is compared with what the source was.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "../backup/WholeRunTest.h"
#include "support/Files.h"
#include "support/FtpTestServer.h"
#include "support/Servers.h"
#include "tools/RestoreTask.h"

namespace fs = std::filesystem;
using namespace wholerun;

namespace {

// The size of the sparse file: large enough that a copy which fills its holes shows in the disk
// usage, small enough for a sanitised build on two cores (every case reads it several times).
constexpr int64_t SparseSize = 256ll << 20;
// Data blocks of the sparse file: at its start, in its middle and at its end.
constexpr int64_t SparseBlock = 64 << 10;
const int64_t SparseData[] = {0, SparseSize / 2, SparseSize - SparseBlock};

// One path of a tree as the comparison sees it.
struct TEntryState
{
    char type = '?'; // 'f' file, 'd' folder, 'l' symbolic link
    int64_t size = 0;
    uint32_t crc = 0;
    int64_t mtime = 0;
    unsigned mode = 0;
    int64_t allocated = 0; // bytes on disk
    std::string link;      // the target of a link
    std::map<std::string, std::string> xattrs;
};
using TTreeState = std::map<std::string, TEntryState>;

std::map<std::string, std::string> UserXattrs(const std::string& path)
{
    std::map<std::string, std::string> result;
    char names[4096];
    const ssize_t n = ::llistxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; n > 0 && at < n; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        const std::string name = names + at;
        if (!name.starts_with("user.") || name.starts_with("user.vastrel."))
            continue;
        char value[4096];
        const ssize_t v = ::lgetxattr(path.c_str(), name.c_str(), value, sizeof value);
        result[name] = v >= 0 ? std::string(value, static_cast<size_t>(v)) : "?";
    }
    return result;
}

// The CRC of a file's content, read in large blocks (a sparse file's holes read as zeros).
uint32_t FileCrc(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0xFFFFFFFF;
    std::vector<uint8_t> buffer(4 << 20);
    uint32_t crc = 0;
    for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;)
        crc = UpdateCrc32(crc, buffer.data(), static_cast<size_t>(got));
    ::close(fd);
    return crc;
}

TTreeState ReadState(const std::string& root)
{
    TTreeState state;
    if (!fs::exists(root))
        return state;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().string();
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        TEntryState e;
        e.mtime = st.st_mtim.tv_sec;
        e.mode = st.st_mode & 07777;
        if (S_ISLNK(st.st_mode)) {
            e.type = 'l';
            e.link = fs::read_symlink(it->path()).string();
            e.mode = 0;
        } else if (S_ISDIR(st.st_mode)) {
            e.type = 'd';
            e.xattrs = UserXattrs(path);
        } else {
            e.type = 'f';
            e.size = st.st_size;
            e.crc = FileCrc(path);
            e.allocated = static_cast<int64_t>(st.st_blocks) * 512;
            e.xattrs = UserXattrs(path);
        }
        state[it->path().lexically_relative(root).string() + (e.type == 'd' ? "/" : "")] = e;
    }
    return state;
}

// How a stored form keeps a tree: what the restored tree is expected to hold.
struct TKeeps
{
    bool folderLinks = false; // links to folders come back as links
    bool emptyFolders = true; // folders without files come back
    bool folderTimes = true;  // folders get their times back
    int modes = 2;            // 2 permission bits, 1 only whether the owner may write, 0 none
    bool xattrs = false;      // extended attributes in the user namespace
    bool sparse = false;      // the sparse file comes back sparse
};

unsigned ModeKept(const TEntryState& e, const TKeeps& keeps)
{
    return e.type == 'l' || keeps.modes == 0 ? 0 : keeps.modes == 1 ? e.mode & 0200 : e.mode;
}

// The source state as a restore of a backup that keeps keeps should give it back. sourceRoot: where
// the source was; a link to a folder is recorded with its target's full path.
// An entry reduced to what the form keeps.
void KeepOnly(TEntryState& e, const TKeeps& keeps)
{
    e.mode = ModeKept(e, keeps);
    if (!keeps.xattrs)
        e.xattrs.clear();
    if (e.type == 'd' && !keeps.folderTimes)
        e.mtime = 0;
    e.allocated = 0;
}

TTreeState Expected(const TTreeState& source, const TKeeps& keeps, const std::string& sourceRoot)
{
    TTreeState expected;
    for (auto [path, e] : source) {
        if (e.type == 'l') {
            const auto target =
                source.find((fs::path(path).parent_path() / e.link).lexically_normal().string() + "/");
            if (target != source.end()) { // a link to a folder
                if (!keeps.folderLinks)
                    continue;
                e.mtime = 0;
                e.link = (fs::path(sourceRoot) / fs::path(path).parent_path() / e.link).lexically_normal();
            } else { // a link to a file is backed up as that file
                const auto file = source.find((fs::path(path).parent_path() / e.link).lexically_normal());
                if (file == source.end())
                    continue;
                e = file->second;
            }
        }
        KeepOnly(e, keeps);
        expected[path] = e;
    }
    if (!keeps.emptyFolders) {
        // a folder comes back only with a file somewhere below it
        for (auto it = expected.begin(); it != expected.end();) {
            bool holds = false;
            if (it->second.type == 'd')
                for (const auto& [path, e] : expected)
                    holds = holds || (e.type != 'd' && path.starts_with(it->first));
            it = it->second.type == 'd' && !holds ? expected.erase(it) : std::next(it);
        }
    }
    return expected;
}

// The restored state reduced to what expected checks.
TTreeState Comparable(TTreeState restored, const TKeeps& keeps)
{
    for (auto& [path, e] : restored) {
        if (e.type == 'l')
            e.mtime = 0;
        KeepOnly(e, keeps);
    }
    return restored;
}

std::string Describe(const TTreeState& state)
{
    std::string text;
    for (const auto& [path, e] : state) {
        char line[256];
        std::snprintf(line, sizeof line, "%c %lld %08x t=%lld m=%o", e.type, static_cast<long long>(e.size),
                      e.crc, static_cast<long long>(e.mtime), e.mode);
        text += "  " + path + ": " + line + (e.link.empty() ? "" : " -> " + e.link);
        for (const auto& [name, value] : e.xattrs)
            text += " " + name + "=" + value;
        text += "\n";
    }
    return text;
}

// The stored forms of a backup.
enum class TForm
{
    Plain,
    Compressed, // gzip copies (methods 0-3) or deflated archives
    AsZip,      // single-file zip archives
    Encrypted,  // .enc copies or AES archives
    CompressedEncrypted,
    Versions, // two runs that keep the replaced files as older versions
    Ftp,
    FtpCompressedEncrypted,
};

struct TRoundTripCase
{
    int destMode;
    TForm form;
};

std::string CaseName(const ::testing::TestParamInfo<TRoundTripCase>& info)
{
    static const char* const forms[] = {"Plain",
                                        "Compressed",
                                        "AsZip",
                                        "Encrypted",
                                        "CompressedEncrypted",
                                        "Versions",
                                        "Ftp",
                                        "FtpCompressedEncrypted"};
    return "Method" + std::to_string(info.param.destMode) + forms[static_cast<int>(info.param.form)];
}

class RestoreMatrixTest : public WholeRunTest, public ::testing::WithParamInterface<TRoundTripCase>
{
protected:
    std::string Out(const std::string& rel = "") const
    {
        return sandbox.Path(rel.empty() ? "out" : "out/" + rel);
    }
    std::string Srv() const { return sandbox.Path("srv"); }

    // The generated source tree; returns false (with a message) where the file system refuses
    // extended attributes.
    bool MakeAwkwardSource()
    {
        fs::remove_all(Src());
        BuildTree(Src(), {{"plain.txt", "plain text\n", T0},
                          {"with space & 'quotes\".txt", "quoted\n", T0 - 3600},
                          {"ünïcödé ñame – €.txt", "unicode\n", T0 - 7200},
                          {"%percent #hash [brackets] {braces}.txt", "marks\n", T0 - 86400},
                          {".hidden", "hidden\n", T0 + 60},
                          {"trailing dot.", "dot\n", T0},
                          {std::string(200, 'n') + ".txt", "long name\n", T0},
                          {"no-extension", "none\n", T0},
                          {"empty.bin", "", T0},
                          {"read-only.txt", "fixed\n", T0},
                          {"script.sh", "#!/bin/sh\necho hi\n", T0},
                          {"sub/b.dat", Compressible(), T0 - 100},
                          {"sub/deep/c.log", "gamma\n", T0 - 200},
                          {"sub/deep/empty.bin", "", T0 - 300},
                          {"empty folder/", ""},
                          {"nested/empty/folder/", ""},
                          {"big/", ""},
                          TreeEntry::Link("link-to-plain", "plain.txt"),
                          TreeEntry::Link("link-to-sub", "sub")});
        // the sparse file: holes between three blocks of data
        const std::string sparse = Src("big/sparse.img");
        {
            const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            EXPECT_GE(fd, 0);
            EXPECT_EQ(0, ::ftruncate(fd, SparseSize));
            const std::string block = Noise(SparseBlock);
            for (int64_t at : SparseData)
                EXPECT_EQ(SparseBlock, ::pwrite(fd, block.data(), block.size(), at));
            ::close(fd);
        }
        ::chmod(Src("read-only.txt").c_str(), 0444);
        ::chmod(Src("script.sh").c_str(), 0750);
        ::chmod(Src("sub/deep").c_str(), 0700);
        bool xattrs = true;
        for (const char* rel : {"plain.txt", "sub/b.dat", "sub/deep/c.log"}) {
            const std::string value = std::string("comment of ") + rel;
            if (::setxattr(Src(rel).c_str(), "user.comment", value.data(), value.size(), 0) != 0) {
                if (errno != ENOTSUP && errno != EOPNOTSUPP)
                    ADD_FAILURE() << "setxattr: " << std::strerror(errno);
                xattrs = false;
                break;
            }
        }
        if (!xattrs)
            std::printf("The file system of the sandbox refuses extended attributes: they are not "
                        "compared.\n");
        for (const char* rel : {"sparse.img"})
            SetFileMTime(Src(std::string("big/") + rel), T0 - 5000);
        for (const char* rel :
             {"sub/deep", "sub", "empty folder", "nested/empty/folder", "nested/empty", "nested", "big"})
            SetFileMTime(Src(rel), T0 - 1000);
        return xattrs;
    }

    // Data that does not compress.
    static std::string Noise(size_t size)
    {
        std::string s(size, '\0');
        uint32_t x = 0x13579bdf;
        for (auto& c : s) {
            x = x * 1664525u + 1013904223u;
            c = static_cast<char>(x >> 24);
        }
        return s;
    }

    // What the stored form of the case keeps.
    TKeeps KeepsOf(const TRoundTripCase& c, bool xattrs) const
    {
        const bool zip = c.destMode >= 4;
        const bool ftp = c.form == TForm::Ftp || c.form == TForm::FtpCompressedEncrypted;
        TKeeps k;
        k.folderLinks = !zip && !ftp;
        k.emptyFolders = !zip || c.destMode >= 6; // an archive per folder keeps the folders
        k.folderTimes = !zip && !ftp;
        k.modes = ftp ? 0 : zip ? 1 : 2;
        k.xattrs = xattrs && !zip && !ftp && (c.form == TForm::Plain || c.form == TForm::Versions);
        k.sparse = !zip && !ftp && (c.form == TForm::Plain || c.form == TForm::Versions);
        return k;
    }

    Keys BackupKeys(const TRoundTripCase& c, int port) const
    {
        Keys keys = {{"DestMode", std::to_string(c.destMode)},
                     {"ZipName", c.destMode == 5 ? "" : "arch"},
                     {"CopyPermissions", "1"},
                     {"CopyAltStreams", "1"},
                     {"IgnoreJunctions", "0"}};
        const bool compress = c.form == TForm::Compressed || c.form == TForm::AsZip ||
                              c.form == TForm::CompressedEncrypted || c.form == TForm::FtpCompressedEncrypted;
        const bool encrypt = c.form == TForm::Encrypted || c.form == TForm::CompressedEncrypted ||
                             c.form == TForm::FtpCompressedEncrypted;
        keys["Compress"] = compress || c.destMode >= 4 ? "1" : "0";
        if (c.form == TForm::AsZip)
            keys["CompressAsZip"] = "1";
        if (c.destMode >= 4 && c.form == TForm::Plain)
            keys["NoCompTypes"] = "*"; // stored entries
        if (encrypt)
            for (const auto& [k, v] : Encrypted())
                keys[k] = v;
        if (c.form == TForm::Versions) {
            keys["BakFiles"] = "1";
            keys["BakSuffix"] = "";
            keys["BakSecMode"] = "1";
        }
        if (port > 0)
            keys["FtpBackup"] = "1";
        return keys;
    }

    std::map<std::string, Keys> FtpSection(int port) const
    {
        if (port <= 0)
            return {};
        std::string encoded;
        do
            encoded = taskfile::EncodePasswordText(PyFtpServer::Password);
        while (encoded.find('"') != std::string::npos);
        return {{"Ftp",
                 {{"Host", "127.0.0.1"},
                  {"Port", std::to_string(port)},
                  {"Username", PyFtpServer::User},
                  {"Password", encoded},
                  {"SubDir", "/backup"},
                  {"Passive", "1"},
                  {"Retry", "3"},
                  {"ChangeNames", "0"}}}};
    }

    // Runs `Vastrel /restore` on the task; returns the exit code.
    int Restore(TRestoreTask t, std::string& log)
    {
        t.Overwrite = owAll;
        t.ProtMode = 2;
        t.TaskLogName = sandbox.Path("restore.log");
        t.DefPwd = Password;
        t.Perms = true;
        t.AltStreams = true;
        t.Junctions = true;
        t.EmptyDirs = true;
        const std::string rsj = sandbox.Path("task.rsj");
        std::string error;
        EXPECT_TRUE(SaveRestoreTask(rsj, t, error)) << error;
        const size_t before = fs::exists(t.TaskLogName) ? fs::file_size(t.TaskLogName) : 0;
        ShellResult r = RunShell("timeout 500 " + ShellQuote(VastrelExe) + " /restore " + ShellQuote(rsj));
        log = ReadFileBytes(t.TaskLogName).substr(before) + r.output;
        return r.exitCode;
    }

    // Compares the tree restored below root with the expected one; the sparse file's allocation
    // when the form keeps holes.
    void ExpectRestored(const TTreeState& expected, const std::string& root, const TKeeps& keeps,
                        const std::string& log)
    {
        const TTreeState restored = ReadState(root);
        const TTreeState comparable = Comparable(restored, keeps);
        // the lines that differ
        TTreeState missing, unexpected;
        for (const auto& [path, e] : expected)
            if (!comparable.count(path) || Describe({{path, e}}) != Describe({{path, comparable.at(path)}}))
                missing[path] = e;
        for (const auto& [path, e] : comparable)
            if (!expected.count(path) || Describe({{path, e}}) != Describe({{path, expected.at(path)}}))
                unexpected[path] = e;
        EXPECT_TRUE(missing.empty() && unexpected.empty())
            << "expected but not restored:\n"
            << Describe(missing) << "restored but not expected:\n"
            << Describe(unexpected) << log;
        const auto sparse = restored.find("big/sparse.img");
        if (keeps.sparse && sparse != restored.end()) {
            EXPECT_LT(sparse->second.allocated, SparseSize / 8)
                << "the holes of the sparse file are filled: " << sparse->second.allocated << " bytes";
        }
    }
};

TEST_P(RestoreMatrixTest, TheTreeComesBackToItsPlaceAndIntoAnotherFolder)
{
    const TRoundTripCase c = GetParam();
    const bool ftp = c.form == TForm::Ftp || c.form == TForm::FtpCompressedEncrypted;
    if (ftp)
        VASTREL_REQUIRE_SERVER(PyFtpServer::MissingReason());
    const bool xattrs = MakeAwkwardSource();
    const TKeeps keeps = KeepsOf(c, xattrs);
    const TTreeState first = ReadState(Src());
    ASSERT_EQ(first.at("big/sparse.img").size, SparseSize);

    std::unique_ptr<PyFtpServer> server;
    if (ftp) {
        fs::create_directories(Srv() + "/backup");
        server = std::make_unique<PyFtpServer>(Srv(), "plain");
        ASSERT_TRUE(server->Started()) << server->Error();
    }
    const int port = server ? server->Port() : 0;
    const std::string task = WriteTask(BackupKeys(c, port), {}, FtpSection(port));
    TRunResult r = Run(task, true);
    ASSERT_EQ(r.exitCode, 0) << r.log << r.output;

    TTreeState current = first;
    if (c.form == TForm::Versions) {
        // a second run replaces two files; the first versions are kept
        ::chmod(Src("read-only.txt").c_str(), 0644);
        Change("plain.txt", "plain text, second version\n", T0 + 86400 * 10);
        Change("read-only.txt", "second\n", T0 + 86400 * 10);
        ::chmod(Src("read-only.txt").c_str(), 0444);
        SetFileMTime(Src(""), T0); // the source folder's own time is not compared
        r = Run(task, true);
        ASSERT_EQ(r.exitCode, 0) << r.log << r.output;
        current = ReadState(Src());
    }

    // The task a user gets for this backup from the restore dialog.
    TRestoreTask preset;
    PresetRestoreTask(task, preset);
    if (ftp) {
        preset.FtpPar.Password = PyFtpServer::Password;
        preset.FtpPar.Directory = "/backup";
    }
    if (c.form == TForm::Versions) {
        preset.SecEnabled = true;
        preset.BakSec.Selection = 1u << ssDirs;
    }

    // The backup verifies clean against the source (the verify tool reads every form the restore reads).
    if (c.form != TForm::Versions) {
        SCOPED_TRACE("verified");
        std::string text = "[Verify]\nLogFile=3\nDriveId=Drv?\n";
        text += "Origin=" + std::string(preset.Origin ? "1" : "0") + "\n";
        if (!preset.Origin)
            text += "DestDir=" + preset.DestDir + "\n";
        text += "VerifyMode=" + std::to_string(preset.RestMode) + "\n";
        if (c.form == TForm::Encrypted || c.form == TForm::CompressedEncrypted ||
            c.form == TForm::FtpCompressedEncrypted)
            text += "Password=" + Encrypted().at("Password") + "\n";
        if (ftp) {
            text += "Source=\nFtpBackup=1\n[Ftp]\n";
            const Keys section = FtpSection(port).at("Ftp");
            for (const auto& [k, v] : section)
                text += k + "=" + v + "\n";
        } else {
            text += "Source=" + preset.Source + "\n";
        }
        const std::string vfj = sandbox.Path("check.vfj");
        WriteFileBytes(vfj, text);
        const std::string logName = ConfigDir() + "Vastrel.log";
        const size_t before = fs::exists(logName) ? fs::file_size(logName) : 0;
        ShellResult v = RunShell("timeout 500 " + ShellQuote(VastrelExe) + " /verify " + ShellQuote(vfj));
        const std::string vlog = ReadFileBytes(logName).substr(before);
        EXPECT_EQ(0, v.exitCode) << vlog << v.output;
        EXPECT_TRUE(Contains(vlog, "  Status: OK (")) << vlog;
        EXPECT_FALSE(Contains(vlog, "***")) << vlog;
    }

    // Into another folder.
    {
        SCOPED_TRACE("into another folder");
        TRestoreTask t = preset;
        t.Origin = false;
        t.DestDir = Out();
        if (c.destMode == 0 && !ftp)
            t.Source = Dst("Drv/" + SrcRel());
        if (c.destMode == 0 && ftp)
            t.FtpPar.Directory = "/backup/Drv/" + SrcRel();
        if (c.destMode == 6)
            t.RestMode = rmZipPerDir;
        std::string log;
        EXPECT_EQ(0, Restore(t, log)) << log;
        const std::string root = c.destMode == 4 ? Out(SrcRel()) : c.destMode == 3 ? Out("src") : Out();
        ExpectRestored(Expected(current, keeps, Src()), root, keeps, log);
    }

    // Back to its place: the source is gone.
    {
        SCOPED_TRACE("to its original place");
        fs::remove_all(Src());
        std::string log;
        EXPECT_EQ(0, Restore(preset, log)) << log;
        TTreeState expected = Expected(current, keeps, Src());
        ExpectRestored(expected, Src(), keeps, log);
    }

    if (c.form == TForm::Versions) {
        // By date: the versions current five days after the first run.
        SCOPED_TRACE("by date");
        fs::remove_all(Out());
        TRestoreTask t = preset;
        t.Origin = false;
        t.DestDir = Out();
        if (c.destMode == 0)
            t.Source = Dst("Drv/" + SrcRel());
        t.AgeMode = 1;
        t.Date = UnixTimeToDateTime(static_cast<uint32_t>(T0 + 86400 * 5));
        std::string log;
        EXPECT_EQ(0, Restore(t, log)) << log;
        const std::string root = c.destMode == 3 ? Out("src") : Out();
        // a link's information file has the time it was written: it is not older than the date
        TKeeps byDate = keeps;
        byDate.folderLinks = false;
        ExpectRestored(Expected(first, byDate, Src()), root, byDate, log);
    }
}

std::vector<TRoundTripCase> AllCases()
{
    std::vector<TRoundTripCase> cases;
    for (int m = 0; m <= 7; ++m)
        for (TForm f : {TForm::Plain, TForm::Compressed, TForm::Encrypted, TForm::CompressedEncrypted})
            if (!(m >= 4 && f == TForm::CompressedEncrypted)) // an archive is compressed anyway
                cases.push_back({m, f});
    for (int m = 0; m <= 3; ++m)
        cases.push_back({m, TForm::AsZip});
    cases.push_back({0, TForm::Versions});
    cases.push_back({2, TForm::Versions});
    cases.push_back({0, TForm::Ftp});
    cases.push_back({2, TForm::Ftp});
    cases.push_back({3, TForm::FtpCompressedEncrypted});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Methods, RestoreMatrixTest, ::testing::ValuesIn(AllCases()), CaseName);

} // namespace
