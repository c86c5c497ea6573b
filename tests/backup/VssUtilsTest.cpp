#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "RunTestUtil.h"
#include "backup/BackupRun.h"
#include "backup/CopyLoop.h"
#include "backup/VssUtils.h"
#include "foundation/QvUtilsFolders.h"
#include "platform/ErrorCodes.h"
#include "platform/FileStatus.h"
#include "platform/SnapshotProvider.h"
#include "support/Files.h"
#include "support/Servers.h"
#include "support/Shell.h"

namespace fs = std::filesystem;

namespace {

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(VssUtilsTest, ErrorTextsComeFromTheTableOrTheSystem)
{
    struct Case
    {
        uint32_t code;
        std::string text;
    };
    const Case cases[] = {
        {0x80042310, "VSS: XML document is invalid"},
        {0x80042311, "VSS: XML document is invalid"},
        {0x8004230F, "VSS:  unexpected provider error"},
        {0x00000001, "Operation succeeded but returned \"FALSE\""},
        {0x80070005, SystemErrorText(5)},
        {0x80030005, "<Unknown error code>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetVssErrorText(c.code), c.text) << std::hex << c.code;
    EXPECT_EQ(static_cast<uint32_t>(HResultFromWin32(2)), 0x80070002u);
}

TEST(VssUtilsTest, AFailedCallLogsThreeLinesAndRaisesWithContextAndText)
{
    std::vector<std::string> lines;
    CheckVssResult(1, "ok", [&](const std::string& s) { lines.push_back(s); });
    EXPECT_TRUE(lines.empty());
    try {
        CheckVssResult(0x8004231F, "", [&](const std::string& s) { lines.push_back(s); });
        FAIL() << "no exception";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(std::string(e.what()), "<unknown> (VSS: Insufficient storage available)");
        EXPECT_EQ(e.ErrorCode, 0x8004231Fu);
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "ERROR : COM call \"<unknown>\" failed.");
    EXPECT_EQ(lines[1], "- Returned HRESULT = $8004231F");
    EXPECT_EQ(lines[2], "- Error text: VSS: Insufficient storage available");
    EXPECT_EQ(GetWriterStateText(6), "Writer state : failed at identy");
    EXPECT_EQ(GetWriterStateText(15), "Unknown constant: 15");
}

TEST(VssUtilsTest, ComponentPathsAncestorsAndTopLevelComponents)
{
    TVssWriter w;
    auto add = [&](const std::string& logical, const std::string& name) {
        auto c = std::make_unique<TVssComponent>();
        c->SetNames("W", logical, name);
        w.Components.push_back(std::move(c));
        return w.Components.back().get();
    };
    TVssComponent* data = add("", "Data");
    EXPECT_EQ(data->FullPath, "\\Data");
    TVssComponent* a = add("", "A");
    TVssComponent* ab = add("\\A", "B");
    TVssComponent* abName = add("A\\B", "Data");
    TVssComponent* aB2 = add("", "AB");
    EXPECT_EQ(ab->FullPath, "\\A\\B");
    EXPECT_EQ(abName->FullPath, "\\A\\B\\Data");
    EXPECT_TRUE(a->IsAncestorOf(*ab));
    EXPECT_FALSE(a->IsAncestorOf(*aB2));
    EXPECT_FALSE(a->IsAncestorOf(*a));
    w.MarkTopLevel();
    EXPECT_TRUE(a->IsTopLevel);
    EXPECT_TRUE(data->IsTopLevel);
    EXPECT_TRUE(aB2->IsTopLevel);
    EXPECT_FALSE(ab->IsTopLevel);
    EXPECT_FALSE(abName->IsTopLevel);
    EXPECT_TRUE(a->CanBeExplicitlyIncluded());
    ab->IsSelectable = true;
    ab->IsExcluded = true;
    EXPECT_FALSE(ab->CanBeExplicitlyIncluded());
}

TEST_F(SandboxTest, ASnapshotWhereNoProviderIsThereFailsWithTheMessageInTheLog)
{
    const std::string folder = sandbox.Path("plain");
    fs::create_directories(folder);
    if (MakeSnapshotProvider(folder)->Name() != "none")
        GTEST_SKIP() << "the sandbox lies on a file system with snapshots";
    auto thread = CreateVssThread(folder, true);
    const std::string log = sandbox.Path("QvVss.log");
    WriteFileBytes(log, "earlier\r\n");
    thread->ShadowCopy().SetLogFileName(log);
    thread->ShadowCopy().SetWriteLog(true);
    std::vector<std::string> status;
    thread->ShadowCopy().OnStatusMessage = [&](const std::string& s) { status.push_back(s); };
    thread->Start();
    thread->WaitFor();
    EXPECT_TRUE(thread->Done());
    EXPECT_FALSE(thread->Success());
    EXPECT_TRUE(thread->ShadowDeviceName().empty());
    EXPECT_TRUE(thread->DeleteShadowCopy().empty());
    thread.reset();
    const std::string text = ReadFileBytes(log);
    // An existing log is appended to after an empty line.
    EXPECT_EQ(text.rfind("earlier\r\n\r\nStarting snapshot creation for \"" + folder + "\"\r\n", 0), 0u)
        << text;
    EXPECT_TRUE(Has(text, "ERROR : Volume Shadow Copy could not be initialized on this system!\r\n")) << text;
    EXPECT_TRUE(status.empty());
}

// Whole runs of a task whose source lies on a btrfs subvolume.
class SnapshotRunTest : public runtest::RunFrameTest
{
protected:
    void SetUp() override
    {
        RunFrameTest::SetUp();
        volume = std::make_unique<TBtrfsVolume>(sandbox.Path("vol"));
        VASTREL_REQUIRE_SERVER(volume->SkipReason());
        subvolume = volume->CreateSubvolume("home");
        ASSERT_FALSE(subvolume.empty());
        source = subvolume + "/data";
        WriteFileBytes(source + "/a.txt", "as it was");
        WriteFileBytes(source + "/d/b.txt", "bee");
        machine.Root = true;
        ProgSettings.OtherSettings.VssLog = true;
        AttachCopyLoop(engine, loop);
        // The copy of the first folder starts after the snapshot was taken: the live file changes there.
        auto inner = engine.BackupDirectory;
        engine.BackupDirectory = [this, inner](TExtensionList& entry, const std::string& srcDir,
                                               const std::string& destDir, bool prompt, TFolderCounters& c) {
            readFrom = srcDir;
            WriteFileBytes(source + "/a.txt", "changed during the run");
            WriteFileBytes(source + "/new.txt", "added during the run");
            snapshotsDuringRun = Snapshots();
            if (onCopy)
                onCopy();
            inner(entry, srcDir, destDir, prompt, c);
        };
    }
    void TearDown() override
    {
        engine.BackupDirectory = nullptr;
        RunFrameTest::TearDown();
        volume.reset();
    }
    std::string Task(const std::string& dest = std::string(), const std::string& dirExtra = std::string(),
                     const std::string& globalExtra = std::string())
    {
        std::string path = sandbox.Path("tasks/t.buj");
        fs::create_directories(sandbox.Path("tasks"));
        std::ofstream(path) << "[Global]\nDestination=" << (dest.empty() ? sandbox.Path("dest") : dest)
                            << "\nDirCount=1\nUseVss=1\n"
                            << globalExtra << "[Dir000]\nSource=" << source << "\nBackupMode=1\n"
                            << dirExtra;
        return path;
    }
    std::vector<std::string> Snapshots() const { return MakeSnapshotProvider(subvolume)->List(subvolume); }
    // The content of the destination file of this name, or "(none)".
    std::string DestFile(const std::string& name) const
    {
        if (!fs::exists(sandbox.Path("dest")))
            return "(none)";
        for (const auto& e : fs::recursive_directory_iterator(sandbox.Path("dest")))
            if (e.path().filename() == name)
                return ReadFileBytes(e.path().string());
        return "(none)";
    }
    std::unique_ptr<TBtrfsVolume> volume;
    std::string subvolume, source, readFrom;
    std::vector<std::string> snapshotsDuringRun;
    std::function<void()> onCopy;
    TRecordingProgress progress;
    TRunControl control;
    TBackupEngine engine{host, interaction, progress, control, log};
    TCopyLoop loop{engine.Task, log, control, progress, interaction};
};

TEST_F(SnapshotRunTest, TheSourceIsReadFromTheSnapshotAndTheSnapshotIsGoneAfterTheRun)
{
    // The run's temporary folder is shared with the runs of other tasks: the document of another run
    // lies there under the plain name.
    const std::string other = sandbox.Path("tmp/VssBackupDoc.xml");
    WriteFileBytes(other, "the document of another run");
    EXPECT_EQ(engine.DoBackupJob(0, iaQuiet, 3, Task()), brOK);
    ASSERT_EQ(snapshotsDuringRun.size(), 1u);
    const std::string snapshot = subvolume + "/.vastrel-snapshots/" + snapshotsDuringRun[0];
    EXPECT_EQ(readFrom, snapshot + "/data/");
    // The file as it was when the snapshot was taken; the file added later is not part of the backup.
    EXPECT_EQ(DestFile("a.txt"), "as it was");
    EXPECT_EQ(DestFile("b.txt"), "bee");
    EXPECT_EQ(DestFile("new.txt"), "(none)");
    EXPECT_EQ(ReadFileBytes(source + "/a.txt"), "changed during the run");
    EXPECT_TRUE(Snapshots().empty());
    EXPECT_FALSE(fs::exists(subvolume + "/.vastrel-snapshots"));
    const std::string text = ReadFileBytes(host.DefaultLog);
    EXPECT_TRUE(Has(text, "  ### Creating a Volume Shadow Copy for drive " + subvolume + "\r\n")) << text;
    EXPECT_TRUE(Has(text, "  ### Volume Shadow Copy was created: " + snapshot + "\r\n")) << text;
    EXPECT_TRUE(Has(text, "(" + snapshot + "/data)\r\n")) << text;
    EXPECT_TRUE(Has(text, "  ### Deleting Volume Shadow Copy for drive " + subvolume + "\r\n")) << text;
    EXPECT_FALSE(Has(text, "failed!")) << text;
    // The snapshot's description is stored with the backup, as UTF-16 text.
    const std::string doc = Utf16LeBytesToUtf8(DestFile("VssBackupDoc.xml"));
    EXPECT_TRUE(Has(doc, "deviceName=\"" + snapshot + "\"")) << doc;
    EXPECT_TRUE(Has(doc, "originalVolumeName=\"" + subvolume + "\"")) << doc;
    EXPECT_EQ(ReadFileBytes(other), "the document of another run");
    EXPECT_EQ(std::distance(fs::directory_iterator(sandbox.Path("tmp")), fs::directory_iterator()), 1);
    const std::string vssLog = ReadFileBytes(host.LogFolder + "QvVss.log");
    EXPECT_TRUE(Has(vssLog, "Shadow copy set successfully created\r\n")) << vssLog;
    EXPECT_TRUE(Has(vssLog, "   - Shadow copy device name: " + snapshot + "\r\n")) << vssLog;
    EXPECT_TRUE(Has(vssLog, "- There were no writer components in this backup\r\n")) << vssLog;
    EXPECT_TRUE(Has(vssLog, "- Deleted the snapshot \"" + snapshot + "\"\r\n")) << vssLog;
}

// The archive bit of a live file, as the backup reads it.
bool LiveArchiveBit(const std::string& path)
{
    TPosixFileData data;
    EXPECT_EQ(ReadFileData(path, true, data), 0u) << path;
    return IsArchiveBitSet(path, data, true);
}

TEST_F(SnapshotRunTest, ResettingTheArchiveBitMarksTheLiveFilesAsTheyWereBackedUp)
{
    // Files with the archive bit set, which is reset after the copy.
    const std::string task = Task(sandbox.Path("dest"), std::string(), "UseArch=1\nArchBit=1\nClearDest=1\n");
    EXPECT_EQ(engine.DoBackupJob(0, iaQuiet, 3, task), brOK);
    ASSERT_EQ(snapshotsDuringRun.size(), 1u);
    std::string text = ReadFileBytes(host.DefaultLog);
    EXPECT_FALSE(Has(text, "Error setting attributes")) << text;
    EXPECT_EQ(host.FExitState, 0) << text;
    EXPECT_EQ(DestFile("b.txt"), "bee");
    EXPECT_FALSE(LiveArchiveBit(source + "/d/b.txt"));
    // Changed (or added) after the snapshot: the backup does not hold this state, the bit stays set.
    EXPECT_EQ(DestFile("a.txt"), "as it was");
    EXPECT_TRUE(LiveArchiveBit(source + "/a.txt"));
    EXPECT_TRUE(LiveArchiveBit(source + "/new.txt"));

    // The next run copies what changed since and nothing else.
    fs::remove(host.DefaultLog);
    EXPECT_EQ(engine.DoBackupJob(0, iaQuiet, 3, task), brOK);
    ASSERT_EQ(snapshotsDuringRun.size(), 1u);
    text = ReadFileBytes(host.DefaultLog);
    EXPECT_FALSE(Has(text, "Error setting attributes")) << text;
    EXPECT_TRUE(Has(text, "=> Status: 2 files copied\r\n")) << text;
    EXPECT_EQ(DestFile("a.txt"), "changed during the run");
    EXPECT_EQ(DestFile("new.txt"), "added during the run");
    EXPECT_EQ(DestFile("b.txt"), "bee");
    EXPECT_FALSE(LiveArchiveBit(source + "/d/b.txt"));
    // written again during this run too
    EXPECT_TRUE(LiveArchiveBit(source + "/new.txt"));
    EXPECT_TRUE(Snapshots().empty());
}

TEST_F(SnapshotRunTest, TaggedAndExcludedSubFoldersKeepTheirMeaningInTheSnapshot)
{
    WriteFileBytes(source + "/e/c.txt", "sea");
    // only "d" selected
    EXPECT_EQ(
        engine.DoBackupJob(0, iaQuiet, 3, Task(std::string(), "IncludeDirs=1\nSubCount=1\nSubDir000=d\n")),
        brOK);
    ASSERT_EQ(snapshotsDuringRun.size(), 1u);
    EXPECT_EQ(DestFile("b.txt"), "bee");
    EXPECT_EQ(DestFile("c.txt"), "(none)");
    // "d" excluded
    fs::remove_all(sandbox.Path("dest"));
    EXPECT_EQ(
        engine.DoBackupJob(0, iaQuiet, 3, Task(std::string(), "IncludeDirs=0\nSubCount=1\nSubDir000=d\n")),
        brOK);
    EXPECT_EQ(DestFile("b.txt"), "(none)");
    EXPECT_EQ(DestFile("c.txt"), "sea");
    EXPECT_TRUE(Snapshots().empty());
}

TEST_F(SnapshotRunTest, ASubvolumeInsideTheSourceIsReadLiveAndItsBackupKept)
{
    // a subvolume inside the source is an empty folder in the snapshot of its parent
    const std::string nested = volume->CreateSubvolume("home/data/inner");
    ASSERT_FALSE(nested.empty());
    WriteFileBytes(nested + "/kept.txt", "inside");
    WriteFileBytes(nested + "/deeper/more.txt", "further in");
    WriteFileBytes(nested + "/skip/no.txt", "excluded");
    auto task = [this](int vss, const std::string& mode) {
        const std::string path = sandbox.Path("tasks/sync.buj");
        fs::create_directories(sandbox.Path("tasks"));
        std::ofstream(path) << "[Global]\nDestination=" << sandbox.Path("dest")
                            << "\nDirCount=1\nUseVss=" << vss << "\nSyncMode=1\n"
                            << mode << "[Dir000]\nSource=" << source
                            << "\nBackupMode=1\nIncludeDirs=0\nSubCount=1\nSubDir000=inner/skip\n";
        return path;
    };
    struct Case
    {
        const char* name;
        int firstVss;
        std::string mode;
    };
    const Case cases[] = {
        {"snapshot twice", 1, ""},
        {"live, then snapshot", 0, ""},
        {"snapshot twice into the run's archive", 1, "DestMode=4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(sandbox.Path("dest"));
        for (int vss : {c.firstVss, 1}) {
            fs::remove(host.DefaultLog);
            snapshotsDuringRun.clear();
            EXPECT_EQ(engine.DoBackupJob(0, iaQuiet, 3, task(vss, c.mode)), brOK);
            const std::string text = ReadFileBytes(host.DefaultLog);
            EXPECT_EQ(host.FExitState, 0) << text;
            if (!c.mode.empty()) {
                // the archive names the files as in the source
                ShellResult list = RunShell("unzip -Z1 " + ShellQuote(sandbox.Path("dest")) + "/*.zip");
                EXPECT_TRUE(Has(list.output, "data/inner/kept.txt\n")) << list.output;
                EXPECT_TRUE(Has(list.output, "data/inner/deeper/more.txt\n")) << list.output;
                EXPECT_FALSE(Has(list.output, "no.txt")) << list.output;
                EXPECT_FALSE(Has(list.output, ".vastrel-snapshots")) << list.output;
                continue;
            }
            EXPECT_EQ(DestFile("kept.txt"), "inside") << text;
            EXPECT_EQ(DestFile("more.txt"), "further in") << text;
            EXPECT_EQ(DestFile("no.txt"), "(none)") << text;
            if (vss == 1) {
                ASSERT_EQ(snapshotsDuringRun.size(), 1u);
                EXPECT_TRUE(Has(text, "Nested volume is read from the live folder: \"" + nested + "/\"\r\n"))
                    << text;
            }
        }
    }
    EXPECT_TRUE(Snapshots().empty());
}

TEST_F(SnapshotRunTest, NoSnapshotIsLeftAfterAFailedOrCancelledRun)
{
    // The destination cannot be made: the run fails after the snapshot was taken.
    WriteFileBytes(sandbox.Path("blocker"), "x");
    engine.DoBackupJob(0, iaQuiet, 3, Task(sandbox.Path("blocker/dest")));
    EXPECT_EQ(host.FExitState, 2);
    EXPECT_EQ(DestFile("a.txt"), "(none)");
    EXPECT_TRUE(Snapshots().empty());
    EXPECT_TRUE(Has(ReadFileBytes(host.DefaultLog), "  ### Deleting Volume Shadow Copy for drive "))
        << "failed run";

    onCopy = [this] { control.Cancel(true); };
    engine.DoBackupJob(0, iaQuiet, 3, Task());
    EXPECT_EQ(snapshotsDuringRun.size(), 1u);
    EXPECT_TRUE(Snapshots().empty());
    EXPECT_FALSE(fs::exists(subvolume + "/.vastrel-snapshots"));
}

TEST_F(SnapshotRunTest, ASnapshotLeftByAKilledRunIsRemovedByTheNextRun)
{
    // The name a run with a process id that no longer runs gave its snapshot.
    fs::create_directories(subvolume + "/.vastrel-snapshots");
    const std::string left = subvolume + "/.vastrel-snapshots/vastrel-99999999-12345-1";
    ShellResult r = RunShell("btrfs subvolume snapshot -r " + ShellQuote(subvolume) + " " + ShellQuote(left));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(engine.DoBackupJob(0, iaQuiet, 3, Task()), brOK);
    EXPECT_EQ(snapshotsDuringRun.size(), 1u); // the leftover went before the new one was taken
    EXPECT_TRUE(Snapshots().empty());
    EXPECT_TRUE(Has(ReadFileBytes(host.LogFolder + "QvVss.log"),
                    "- Deleted the snapshot \"vastrel-99999999-12345-1\" left by an earlier run"));
    EXPECT_EQ(DestFile("a.txt"), "as it was");
}

TEST_F(SnapshotRunTest, ASnapshotThatCannotBeTakenIsReportedAndTheLiveFilesAreBackedUp)
{
    // Something else holds the name of the snapshot folder.
    WriteFileBytes(subvolume + "/.vastrel-snapshots", "in the way");
    EXPECT_EQ(engine.DoBackupJob(0, iaQuiet, 3, Task()), brOK);
    EXPECT_EQ(readFrom, source + "/");
    EXPECT_EQ(DestFile("a.txt"), "changed during the run");
    const std::string text = ReadFileBytes(host.DefaultLog);
    EXPECT_TRUE(Has(text, "  *** Creating of Volume Shadow Copy for drive " + subvolume + " failed!\r\n"))
        << text;
    EXPECT_FALSE(Has(text, "Deleting Volume Shadow Copy")) << text;
    EXPECT_EQ(host.FExitState, 4);
    EXPECT_TRUE(Has(text, "1 error during backup")) << text;
    const std::string vssLog = ReadFileBytes(host.LogFolder + "QvVss.log");
    EXPECT_TRUE(Has(
        vssLog, "ERROR : COM call \"TVolumeShadowCopy.DoSnapshotSet:ISnapshotProvider.Create\" failed.\r\n"))
        << vssLog;
    EXPECT_TRUE(Has(vssLog, "\r\nSnapshot creation failed\r\n")) << vssLog;
    EXPECT_EQ(ReadFileBytes(subvolume + "/.vastrel-snapshots"), "in the way");
}

TEST_F(SnapshotRunTest, TheProviderKeepsTheSnapshotOfARunStillGoingOnAndMapsOnlyItsOwnVolume)
{
    auto provider = MakeSnapshotProvider(source);
    ASSERT_EQ(provider->Name(), "btrfs");
    EXPECT_EQ(provider->VolumeOf(source + "/d"), subvolume);
    const std::string nested = volume->CreateSubvolume("home/data/nested");
    ASSERT_FALSE(nested.empty());
    TSnapshotInfo info;
    std::string error;
    ASSERT_EQ(provider->Create(subvolume, info, error), 0u) << error;
    std::vector<std::string> errors;
    EXPECT_TRUE(provider->RemoveLeftovers(subvolume, errors).empty());
    EXPECT_EQ(provider->List(subvolume), std::vector<std::string>{info.Id});
    // Read-only, without the snapshot folder itself.
    EXPECT_EQ(ReadFileBytes(info.Path + "/data/a.txt"), "as it was");
    EXPECT_FALSE(fs::exists(info.Path + "/.vastrel-snapshots"));
    EXPECT_FALSE(std::ofstream(info.Path + "/data/x.txt").good());
    EXPECT_EQ(PathInSnapshot(info, source + "/d/"), info.Path + "/data/d/");
    // A nested subvolume is not part of the snapshot: it is read where it is.
    EXPECT_EQ(PathInSnapshot(info, nested), nested);
    EXPECT_EQ(PathInSnapshot(info, sandbox.Path("tasks")), sandbox.Path("tasks"));
    // and back
    EXPECT_EQ(LivePathOf(info, info.Path + "/data/d/b.txt"), source + "/d/b.txt");
    EXPECT_EQ(LivePathOf(info, info.Path), subvolume);
    EXPECT_EQ(LivePathOf(info, info.Path + "-other/a"), info.Path + "-other/a");
    EXPECT_EQ(LivePathOf(info, nested + "/x"), nested + "/x");
    EXPECT_EQ(provider->Remove(info, error), 0u) << error;
    EXPECT_TRUE(Snapshots().empty());
    EXPECT_FALSE(fs::exists(subvolume + "/.vastrel-snapshots"));
}

} // namespace
