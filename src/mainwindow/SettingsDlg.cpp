#include "mainwindow/SettingsDlg.h"

#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "platform/FolderAction.h"
#include "platform/RegistryStore.h"
#include "rtl/Gettext.h"

void SetDefaultSettings(TQvSettings& s, const std::string& defaultTaskDir, bool german)
{
    s.CopySettings.NoCompress =
        "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,"
        "odt,otp,ots,ott,pdf,png,pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx";
    s.CopySettings.CompMode = 1;
    s.CopySettings.BufferSize = 4194304;
    s.CopySettings.FTPBufferSize = 262144;
    s.SecCopySettings.BakPrefix = "~";
    s.SecCopySettings.SyncPrefix = "_";
    s.SecCopySettings.BakSuffix = "bak";
    s.SecCopySettings.SyncSuffix = "sync";
    s.ViewSettings.WindowActions = 0;
    s.ViewSettings.SizeProgress = false;
    s.ViewSettings.InstantShowTask = false;
    s.ViewSettings.StatusOnTop = false;
    s.ViewSettings.PlaySound = true;
    s.ViewSettings.ShowNotifications = true;
    s.ViewSettings.ShowToolTips = true;
    s.ViewSettings.DarkMode = false;
    s.ViewSettings.AutoWaitTime = 5;
    s.ViewSettings.ComBgCol = 0xA0FFFF; // $BBGGRR: red 255, green 255, blue 160
    s.ViewSettings.ComFgCol = 0x0000FF; // red
    s.ViewSettings.CustomCols.clear();
    s.StartSettings.NoSplashScreen = false;
    s.StartSettings.FailNotification = true;
    s.StartSettings.ScanOnStart = true;
    s.StartSettings.UpdateChg = false;
    s.StartSettings.CheckUpdates = true;
    s.StartSettings.ProxySettings = TProxyParams();
    s.StartSettings.ProxySettings.Port = 80;
    s.StartSettings.StartupDelay = 10;
    s.ShutdownSettings.DownMode = dmShutdown;
    s.ShutdownSettings.LockComputer = false;
    s.ShutdownSettings.ShutdownDelay = 0;
    s.PrinterSettings.PrtName.clear();
    s.PrinterSettings.Margins = {200, 150, 100, 150};
    s.PrinterSettings.FontName = "Courier New";
    s.PrinterSettings.FontSize = 10;
    s.PrinterSettings.FontStyle = 0;
    s.PrinterSettings.Orientation = 0;
    s.LogSettings.LogMode = 57;
    s.LogSettings.LogSize = 1000;
    s.LogSettings.DecimalSizes = false;
    s.LogSettings.MailLogPrefix = "QV";
    s.OtherSettings.DefaultTask.clear();
    s.OtherSettings.DefDriveId = german ? "Lw?" : "Drv?";
    s.OtherSettings.MinPwdLength = 8;
    s.OtherSettings.MaxWaitTime = 2;
    s.OtherSettings.ContextMenu = false;
    s.OtherSettings.UseWizard = true;
    s.OtherSettings.VssLog = false;
    s.OtherSettings.SMTPLog = false;
    s.Directories.TaskDir = defaultTaskDir;
    s.Directories.LogDir.clear();
    s.Directories.TempDir.clear();
    s.Directories.IniLoc = ilNormal;
    s.Directories.UseTaskDir = true;
    s.Directories.UseLogDir = true;
    s.Directories.UseTempDir = true;
}

// ---- log page

TLogModeControls LogModeToControls(int logMode)
{
    TLogModeControls c;
    c.Level = logMode & 3;
    c.WarningVisible = c.Level == 1 || c.Level == 2;
    c.Warning = c.WarningVisible && (logMode & 0x04) != 0;
    c.PrintEnabled = c.Level != 0;
    c.Print = (logMode & 0x40) != 0;
    c.Verify = (logMode & 0x08) != 0;
    c.Restore = (logMode & 0x10) != 0;
    c.Cleanup = (logMode & 0x20) != 0;
    c.TaskSpecific = (logMode & 0x200) != 0;
    c.DeletePrevious = c.TaskSpecific && (logMode & 0x100) != 0;
    return c;
}

int LogModeFromControls(const TLogModeControls& c)
{
    int mode = c.Level & 3;
    if (c.Restore)
        mode |= 0x10;
    if (c.Cleanup)
        mode |= 0x20;
    if (c.Verify)
        mode |= 0x08;
    if (c.TaskSpecific && c.Level != 0) {
        mode |= 0x200;
        if (c.DeletePrevious)
            mode |= 0x100;
    }
    if (c.PrintEnabled && c.Print)
        mode |= 0x40;
    if (c.WarningVisible && c.Warning)
        mode |= 0x04;
    return mode;
}

// ---- corrections on OK

void FillEmptyAffixes(TQvSecCopySettings& sec)
{
    if (sec.BakPrefix.empty())
        sec.BakPrefix = "~";
    if (sec.SyncPrefix.empty())
        sec.SyncPrefix = "_";
    if (sec.BakSuffix.empty())
        sec.BakSuffix = "bak";
    if (sec.SyncSuffix.empty())
        sec.SyncSuffix = "sync";
}

std::string DriveIdWithMark(const std::string& id)
{
    return id.find('?') == std::string::npos ? id + "?" : id;
}

int DownModeChoice(TDownMode mode, bool hybridShown, bool lockComputer)
{
    if (mode == dmRestart)
        return 1;
    if (mode == dmHybrid && hybridShown && !lockComputer)
        return 2;
    return 0;
}

TDownMode DownModeOfChoice(int choice)
{
    return choice == 1 ? dmRestart : choice == 2 ? dmHybrid : dmShutdown;
}

// ---- custom colours

std::vector<std::string> CustomColorList(const std::string& commaText)
{
    std::vector<std::string> list;
    std::string item;
    for (char c : commaText + ",") {
        if (c == ',') {
            if (!item.empty())
                list.push_back(item);
            item.clear();
        } else if (c != '"') {
            item += c;
        }
    }
    return list;
}

std::string CustomColorText(const std::vector<std::string>& list)
{
    std::string text;
    for (const auto& item : list)
        text += (text.empty() ? "" : ",") + item;
    return text;
}

void AddCustomColor(std::vector<std::string>& list, int32_t color, int slot)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    auto v = static_cast<uint32_t>(color);
    do {
        hex.insert(hex.begin(), digits[v & 15]);
        v >>= 4;
    } while (v != 0);
    while (hex.size() < 6)
        hex.insert(hex.begin(), '0');
    for (auto& entry : list) {
        const size_t eq = entry.find('=');
        const std::string value = eq == std::string::npos ? std::string() : entry.substr(eq + 1);
        if (utf8::SameText(value, hex))
            return;
        if (utf8::SameText(value, "FFFFFFFF")) {
            entry = entry.substr(0, eq + 1) + hex;
            return;
        }
    }
    if (list.size() < 16) {
        list.push_back(std::string("Color") + static_cast<char>('A' + list.size()) + "=" + hex);
    } else if (slot >= 0 && slot < 16) {
        std::string& entry = list[static_cast<size_t>(slot)];
        const size_t eq = entry.find('=');
        entry = (eq == std::string::npos ? entry + "=" : entry.substr(0, eq + 1)) + hex;
    }
}

// ---- settings folder

namespace {
constexpr const char* ProgramKey = "Software\\Vastrel6";
constexpr const char* MenuName = "vastrel-backup-folder";
} // namespace

std::string GetRegistryIniPath()
{
    std::string value;
    return RegReadString(TRegRoot::User, ProgramKey, "IniPath", value) ? value : std::string();
}

std::string SetRegistryIniPath(const std::string& path, const std::string& defaultDir)
{
    if (path.empty()) {
        RegDeleteKey(TRegRoot::User, ProgramKey);
        return AddPathDelimiter(defaultDir);
    }
    RegWriteString(TRegRoot::User, ProgramKey, "IniPath", path);
    return AddPathDelimiter(path);
}

// ---- folder menu

bool FolderContextMenuAvailable()
{
    return CurrentFolderActionKind() != TFolderActionKind::None;
}

bool MachineContextMenuExists()
{
    return MachineFolderActionExists(CurrentFolderActionKind(), MenuName);
}

bool UserContextMenuExists()
{
    return UserFolderActionExists(CurrentFolderActionKind(), MenuName);
}

uint32_t SetFolderContextMenu(bool remove, const std::string& programPath)
{
    const TFolderActionKind kind = CurrentFolderActionKind();
    if (remove)
        return RemoveFolderAction(kind, MenuName);
    return WriteFolderAction(kind, MenuName, _("Backup this folder using Vastrel .."), "vastrel",
                             {programPath, "/hide", "/dir:%d"});
}
