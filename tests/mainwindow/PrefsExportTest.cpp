// The preferences without the window: their place in the settings file, the rules of the dialog, the
// custom colours, the export archive and its import, old logs and the utilities list.

#include <filesystem>
#include <gtest/gtest.h>
#include <utime.h>

#include "foundation/IniFileUtils.h"
#include "foundation/StringUtils.h"
#include "mainwindow/AppList.h"
#include "mainwindow/BuMainExport.h"
#include "mainwindow/BuMainSettings.h"
#include "mainwindow/SettingsDlg.h"
#include "rtl/DateTime.h"
#include "support/Files.h"
#include "support/Sandbox.h"
#include "support/Shell.h"

namespace fs = std::filesystem;

namespace {

using PrefsExportTest = SandboxTest;

// Every file below dir with its contents.
std::map<std::string, std::string> Tree(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[fs::relative(e.path(), dir).string()] = ReadFileBytes(e.path().string());
    return files;
}

} // namespace

TEST_F(PrefsExportTest, EveryPreferenceComesBackFromTheSettingsFile)
{
    TQvSettings s;
    SetDefaultSettings(s, "/t/");
    s.CopySettings.NoCompress = "abc,zip";
    s.CopySettings.CompMode = 2;
    s.CopySettings.BufferSize = 65536;
    s.SecCopySettings.BakSuffix = "old";
    s.ViewSettings.SizeProgress = s.ViewSettings.StatusOnTop = true;
    s.ViewSettings.PlaySound = s.ViewSettings.ShowToolTips = s.ViewSettings.ShowNotifications = false;
    s.ViewSettings.ComBgCol = 0x123456;
    s.ViewSettings.CustomCols = "ColorA=123456";
    s.StartSettings.NoSplashScreen = true;
    s.StartSettings.StartupDelay = 77;
    s.ShutdownSettings.DownMode = dmRestart;
    s.ShutdownSettings.ShutdownDelay = 30;
    s.LogSettings.LogMode = 0x322;
    s.LogSettings.LogDelSettings = {2, 3, 2, 0};
    s.OtherSettings.DefDriveId = "D?";
    s.OtherSettings.VssLog = s.OtherSettings.SMTPLog = true;
    s.PrinterSettings.Margins = {250, 100, 50, 120};
    s.PrinterSettings.Orientation = 1;
    const std::string file = sandbox.Path("s.ini");
    {
        auto ini = TUnicodeIniFile::CreateForWrite(file, false);
        WriteProgSettings(ini, s);
        WritePrinterSection(ini, s.PrinterSettings);
        ini.UpdateFile();
    }
    TQvSettings r;
    SetDefaultSettings(r, "/t/");
    const auto ini = TUnicodeIniFile::CreateForRead(file);
    ReadProgSettings(ini, r);
    ReadPrinterSection(ini, r.PrinterSettings);
    // the stored list stands as it was written
    EXPECT_EQ(r.CopySettings.NoCompress, "abc,zip");
    EXPECT_EQ(r.CopySettings.CompMode, 2);
    EXPECT_EQ(r.CopySettings.BufferSize, 65536);
    EXPECT_EQ(r.SecCopySettings.BakSuffix, "old");
    EXPECT_TRUE(r.ViewSettings.SizeProgress && r.ViewSettings.StatusOnTop);
    EXPECT_FALSE(r.ViewSettings.PlaySound || r.ViewSettings.ShowToolTips || r.ViewSettings.ShowNotifications);
    EXPECT_EQ(r.ViewSettings.ComBgCol, 0x123456);
    EXPECT_EQ(r.ViewSettings.CustomCols, "ColorA=123456");
    EXPECT_TRUE(r.StartSettings.NoSplashScreen);
    EXPECT_EQ(r.StartSettings.StartupDelay, 77);
    EXPECT_EQ(r.ShutdownSettings.DownMode, dmRestart);
    EXPECT_EQ(r.ShutdownSettings.ShutdownDelay, 30);
    EXPECT_EQ(r.LogSettings.LogMode, 0x322);
    EXPECT_EQ(r.LogSettings.LogDelSettings.Mode, 2);
    EXPECT_EQ(r.LogSettings.LogDelSettings.Count, 3);
    EXPECT_EQ(r.LogSettings.LogDelSettings.Auto, 2);
    EXPECT_EQ(r.OtherSettings.DefDriveId, "D?");
    EXPECT_TRUE(r.OtherSettings.VssLog && r.OtherSettings.SMTPLog);
    EXPECT_EQ(r.PrinterSettings.Margins.Left, 250);
    EXPECT_EQ(r.PrinterSettings.Orientation, 1);
}

TEST_F(PrefsExportTest, TypesTakenOutOfTheNoCompressListStayOut)
{
    const std::string file = sandbox.Path("n.ini");
    auto roundTrip = [&](const std::string& list) {
        TQvSettings s;
        SetDefaultSettings(s, "/t/");
        s.CopySettings.NoCompress = list;
        {
            auto ini = TUnicodeIniFile::CreateForWrite(file, false);
            WriteProgSettings(ini, s);
            ini.UpdateFile();
        }
        TQvSettings r;
        SetDefaultSettings(r, "/t/");
        ReadProgSettings(TUnicodeIniFile::CreateForRead(file), r);
        return r.CopySettings.NoCompress;
    };
    // the built-in list without "zip" and "pdf", with a type of the user's, read twice
    std::string list = DefaultNoCompress;
    for (const std::string& gone : {std::string(",pdf"), std::string(",zip")})
        list.erase(list.find(gone), gone.size());
    const std::string expected = SortCommaText(list + ",xyz");
    EXPECT_EQ(roundTrip(list + ",xyz"), expected);
    EXPECT_EQ(roundTrip(roundTrip(list + ",xyz")), expected);
    // an emptied list stays empty
    EXPECT_EQ(roundTrip(""), "");
    // a settings file without the key, as a new installation has it, gets the built-in list
    WriteFileBytes(file, "[Config]\r\nCompPref=1\r\n");
    TQvSettings r;
    SetDefaultSettings(r, "/t/");
    ReadProgSettings(TUnicodeIniFile::CreateForRead(file), r);
    EXPECT_EQ(r.CopySettings.NoCompress, SortCommaText(DefaultNoCompress));
}

TEST_F(PrefsExportTest, PackedLogDeletionAndALegacyPowerOff)
{
    const TDateSelection sel = UnpackLogDelete(0x13006, 45000.5);
    EXPECT_EQ(sel.Mode, 3);
    EXPECT_EQ(sel.Count, 6);
    EXPECT_EQ(sel.Auto, 2);
    EXPECT_EQ(PackLogDelete(sel), 0x13006);
    EXPECT_EQ(HexValue(0x39, 4), "$0039");
    const std::string file = sandbox.Path("p.ini");
    WriteFileBytes(file, "[Config]\r\nShutdown=1\r\n");
    TQvSettings r;
    SetDefaultSettings(r, "/t/");
    ReadProgSettings(TUnicodeIniFile::CreateForRead(file), r);
    EXPECT_EQ(r.ShutdownSettings.DownMode, dmShutdown);
}

TEST(PrefsRulesTest, LogModeOfTheControls)
{
    struct Case
    {
        int stored, expected;
    };
    // print (0x40) needs a level; the warning bit needs short or long; delete-previous needs task logs
    for (const Case c : {Case{57, 57}, Case{0x40 | 0x04 | 0x200 | 0x100, 0}, Case{0x47, 0x43},
                         Case{0x346, 0x346}, Case{0x105, 0x05}}) {
        EXPECT_EQ(LogModeFromControls(LogModeToControls(c.stored)), c.expected) << c.stored;
    }
}

TEST(PrefsRulesTest, CorrectionsOnOk)
{
    TQvSecCopySettings sec;
    FillEmptyAffixes(sec);
    EXPECT_EQ(sec.BakPrefix + sec.SyncPrefix + sec.BakSuffix + sec.SyncSuffix, "~_baksync");
    EXPECT_EQ(DriveIdWithMark("Drv"), "Drv?");
    EXPECT_EQ(DriveIdWithMark("D?x"), "D?x");
    EXPECT_EQ(DownModeChoice(dmHybrid, true, true), 0);
    EXPECT_EQ(DownModeChoice(dmHybrid, true, false), 2);
    EXPECT_EQ(DownModeOfChoice(0), dmShutdown);
}

TEST(PrefsRulesTest, CustomColoursKeepTheCommentColours)
{
    std::vector<std::string> list;
    AddCustomColor(list, 0xA0FFFF, 0);
    AddCustomColor(list, 0xA0FFFF, 0);
    EXPECT_EQ(list, std::vector<std::string>{"ColorA=A0FFFF"});
    list = {"ColorA=FFFFFFFF"};
    AddCustomColor(list, 0xFF, 1);
    EXPECT_EQ(list[0], "ColorA=0000FF");
    list.clear();
    for (int i = 0; i < 16; ++i)
        AddCustomColor(list, i + 1, 0);
    AddCustomColor(list, 0xABCDEF, 1);
    EXPECT_EQ(list.size(), 16u);
    EXPECT_EQ(list[1], "ColorB=ABCDEF");
}

TEST_F(PrefsExportTest, ExportThenImportIntoAnEmptySettingsFolderGivesTheSameFiles)
{
    VASTREL_REQUIRE_TOOL("unzip");
    const std::string tasks = sandbox.Path("tasks/");
    WriteFileBytes(sandbox.Path("cfg/Vastrel.ini"), "[Config]\r\nWaitTime=9\r\n");
    WriteFileBytes(tasks + "a.buj", "[Global]\r\n");
    WriteFileBytes(tasks + "b.vfj", "verify");
    WriteFileBytes(tasks + "note.txt", "not a task");
    const std::string zip = sandbox.Path("QvSave.zip");
    const TExportResult ex = ExportToZip(zip, sandbox.Path("cfg/Vastrel.ini"), tasks);
    ASSERT_EQ(ex.Error, "");
    EXPECT_EQ(ex.Count, 2);
    const ShellResult listing = RunShell("unzip -Z1 " + ShellQuote(zip));
    EXPECT_EQ(listing.output, "Vastrel.ini\nTasks/a.buj\nTasks/b.vfj\n");

    const TImportResult im =
        ImportFromZip(zip, true, sandbox.Path("new/Vastrel.ini"), [&] { return sandbox.Path("newtasks"); });
    ASSERT_EQ(im.Error, "");
    EXPECT_TRUE(im.Settings);
    EXPECT_EQ(im.Count, 2);
    EXPECT_EQ(Tree(sandbox.Path("new")), Tree(sandbox.Path("cfg")));
    auto expected = Tree(tasks);
    expected.erase("note.txt");
    EXPECT_EQ(Tree(sandbox.Path("newtasks")), expected);
}

TEST_F(PrefsExportTest, ADamagedOrForeignArchiveChangesNothing)
{
    VASTREL_REQUIRE_TOOL("zip");
    const std::string cfg = sandbox.Path("cfg/");
    const std::string tasks = sandbox.Path("tasks/");
    WriteFileBytes(cfg + "Vastrel.ini", "[Config]\r\nWaitTime=3\r\n");
    WriteFileBytes(tasks + "a.buj", "old");
    // an archive whose last task entry is damaged
    WriteFileBytes(sandbox.Path("src/Vastrel.ini"), "[Config]\r\nWaitTime=9\r\n");
    WriteFileBytes(sandbox.Path("src/Tasks/a.buj"), std::string(4000, 'n'));
    WriteFileBytes(sandbox.Path("src/Tasks/z.buj"), std::string(4000, 'z'));
    ASSERT_EQ(
        RunShell("zip -0 -q ../bad.zip Vastrel.ini Tasks/a.buj Tasks/z.buj", sandbox.Path("src")).exitCode,
        0);
    std::string bytes = ReadFileBytes(sandbox.Path("bad.zip"));
    // the stored data of the last entry gets a changed byte: its checksum no longer fits
    const size_t at = bytes.find(std::string(100, 'z'));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 1000] = 'y';
    WriteFileBytes(sandbox.Path("bad.zip"), bytes);
    const auto before = Tree(sandbox.Path(""));
    auto importIt = [&](const std::string& zip, bool prefs) {
        return ImportFromZip(sandbox.Path(zip), prefs, cfg + "Vastrel.ini", [&] { return tasks; });
    };
    TImportResult r = importIt("bad.zip", true);
    EXPECT_NE(r.Error.find("Error reading from zip archive"), std::string::npos) << r.Error;
    EXPECT_EQ(Tree(sandbox.Path("")), before);
    // not a zip at all
    WriteFileBytes(sandbox.Path("text.zip"), "hello");
    r = importIt("text.zip", true);
    EXPECT_FALSE(r.Error.empty());
    // the first entry is no ini file: nothing is imported
    ASSERT_EQ(RunShell("zip -q ../noini.zip Tasks/a.buj Vastrel.ini", sandbox.Path("src")).exitCode, 0);
    r = importIt("noini.zip", true);
    EXPECT_EQ(r.Error, "Program preferences not found - Import canceled!");
    fs::remove(sandbox.Path("text.zip"));
    fs::remove(sandbox.Path("noini.zip"));
    EXPECT_EQ(Tree(sandbox.Path("")), before);
}

TEST_F(PrefsExportTest, NamesThatWouldEscapeTheTaskFolderStayInside)
{
    VASTREL_REQUIRE_TOOL("python3");
    const std::string zip = sandbox.Path("evil.zip");
    const std::string script = "import zipfile,sys\n"
                               "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                               "z.writestr('Vastrel.ini','[Config]')\n"
                               "z.writestr('Tasks/../../escaped.buj','x')\n"
                               "z.writestr('Tasks/sub/ok.buj','y')\n"
                               "z.close()\n";
    ASSERT_EQ(RunShell("python3 - " + ShellQuote(zip), "", true, script).exitCode, 0);
    const TImportResult r =
        ImportFromZip(zip, false, sandbox.Path("cfg/Vastrel.ini"), [&] { return sandbox.Path("tasks"); });
    EXPECT_EQ(r.Error, "");
    EXPECT_FALSE(fs::exists(sandbox.Path("escaped.buj")));
    EXPECT_FALSE(fs::exists(sandbox.Path("cfg/Vastrel.ini")));
    for (const auto& [name, data] : Tree(sandbox.Path("")))
        EXPECT_TRUE(name.rfind("tasks/", 0) == 0 || name == "evil.zip") << name;
}

TEST_F(PrefsExportTest, OldLogsGoByTheSelectedAge)
{
    const std::string dir = sandbox.Path("logs/");
    const time_t now = time(nullptr);
    auto log = [&](const std::string& name, int days) {
        WriteFileBytes(dir + name, "x");
        const utimbuf t{now - days * 86400, now - days * 86400};
        utime((dir + name).c_str(), &t);
    };
    log("old.log", 22);
    log("young.log", 20);
    log("old.txt", 40);
    EXPECT_EQ(DeleteOldLogs(dir, TDateSelection{2, 3, 1, 0}, Now()), 1);
    EXPECT_FALSE(fs::exists(dir + "old.log"));
    EXPECT_TRUE(fs::exists(dir + "young.log"));
    EXPECT_TRUE(fs::exists(dir + "old.txt"));
}

TEST_F(PrefsExportTest, UtilitiesWithoutProgramOrCaptionAreDropped)
{
    const std::string prog = sandbox.Path("bin/tool");
    WriteFileBytes(prog, "#!/bin/sh\n");
    const std::string file = sandbox.Path("u.ini");
    WriteFileBytes(file, "[Utilities]\r\nCount=4\r\nApp00=Tool|" + prog + "\r\nApp01=Gone|" +
                             sandbox.Path("bin/gone") + "\r\nApp02=" + prog + "\r\nApp03=|" + prog + "\r\n");
    TAppList list;
    ASSERT_TRUE(list.LoadFromIni(file, "Utilities"));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].Caption, "Tool");
    list.SaveToIni(file, "Utilities");
    TAppList again;
    again.LoadFromIni(file, "Utilities");
    EXPECT_EQ(again.Count(), 1);
    EXPECT_EQ(IniReadInteger(file, "Utilities", "Count", 0), 1);
    EXPECT_EQ(AppKey(3), "App03");
}
