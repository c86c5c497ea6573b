#include "mainwindow/BuMainSettings.h"

#include <cmath>

#include "foundation/StringUtils.h"
#include "foundation/XlFileUtils.h"
#include "rtl/SysUtils.h"

const char* const DefaultNoCompress =
    "7z,ace,arc,arj,bz2,cab,docx,epub,gif,gz,gze,jpeg,jpg,lha,lzh,mp3,mp4,mpg,odg,odp,ods,"
    "odt,otp,ots,ott,pdf,png,pptx,rar,webm,webp,xlsm,xlsx,xpi,zip,zipx";

namespace {
constexpr const char* Cfg = "Config";
} // namespace

std::string HexValue(int64_t value, int digits)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    auto v = static_cast<uint64_t>(value);
    do {
        out.insert(out.begin(), hex[v & 15]);
        v >>= 4;
    } while (v != 0);
    while (static_cast<int>(out.size()) < digits)
        out.insert(out.begin(), '0');
    return "$" + out;
}

TDateSelection UnpackLogDelete(int64_t value, TDateTime today)
{
    TDateSelection sel;
    sel.Count = static_cast<int32_t>(value & 0xFFF);
    sel.Mode = static_cast<int32_t>((value >> 12) & 0xF);
    if (sel.Mode > 4)
        sel.Mode = 0;
    sel.Auto = (value & 0x10000) != 0 ? 2 : 1;
    sel.Date = std::floor(today);
    return sel;
}

int64_t PackLogDelete(const TDateSelection& selection)
{
    int64_t value = selection.Count & 0xFFF;
    if (selection.Mode >= 1 && selection.Mode <= 4)
        value += 0x1000 * selection.Mode;
    if (selection.Auto == 2)
        value += 0x10000;
    return value;
}

void ReadProgSettings(const TUnicodeIniFile& ini, TQvSettings& s)
{
    auto str = [&ini](const char* key, std::string& target) { target = ini.ReadString(Cfg, key, target); };
    auto num = [&ini](const char* key, int32_t& target) { target = ini.ReadInteger(Cfg, key, target); };
    auto flag = [&ini](const char* key, bool& target) { target = ini.ReadBool(Cfg, key, target); };

    // A settings file without the key (a new installation) gets the built-in list; a stored list stands as
    // the user left it, so that a type taken out, or all of them, stays out.
    s.CopySettings.NoCompress = ini.ValueExists(Cfg, "NoCompress")
                                    ? SortCommaText(ini.ReadString(Cfg, "NoCompress", ""))
                                    : SortCommaText(DefaultNoCompress);
    num("BufferSize", s.CopySettings.BufferSize);
    num("FtpBufferSize", s.CopySettings.FTPBufferSize);
    // a missing key keeps the factory value: a new installation compresses its copies
    num("CompPref", s.CopySettings.CompMode);
    str("BakPrefix", s.SecCopySettings.BakPrefix);
    str("SyncPrefix", s.SecCopySettings.SyncPrefix);
    str("BakSuffix", s.SecCopySettings.BakSuffix);
    str("SyncSuffix", s.SecCopySettings.SyncSuffix);

    auto& v = s.ViewSettings;
    v.SizeProgress = ini.ReadBool(Cfg, "SizeProgress", false);
    v.InstantShowTask = ini.ReadBool(Cfg, "InstantShow", false);
    v.StatusOnTop = ini.ReadBool(Cfg, "StatusOnTop", false);
    v.PlaySound = ini.ReadBool(Cfg, "PlaySound", true);
    v.ShowToolTips = ini.ReadBool(Cfg, "ShowHints", true);
    v.ShowNotifications = ini.ReadBool(Cfg, "ShowNotifications", v.ShowToolTips);
    num("WaitTime", v.AutoWaitTime);
    num("CommentBgColor", v.ComBgCol);
    num("CommentFgColor", v.ComFgCol);
    v.CustomCols = ini.ReadString(Cfg, "CustomColors", "");
    v.WindowActions = 0;

    auto& st = s.StartSettings;
    st.NoSplashScreen = ini.ReadBool(Cfg, "NoSplash", false);
    st.FailNotification = ini.ReadBool(Cfg, "NotifyFailure", true);
    st.ScanOnStart = ini.ReadBool(Cfg, "ScanDir", true);
    num("Startup", st.StartupDelay);

    auto& sd = s.ShutdownSettings;
    int mode = ini.ReadInteger(Cfg, "Shutdown", sd.DownMode);
    // Power off and shut down are one action here.
    if (mode == dmPowerOff)
        mode = dmShutdown;
    if (mode >= dmNone && mode <= dmHybrid)
        sd.DownMode = static_cast<TDownMode>(mode);
    flag("LockComputer", sd.LockComputer);
    num("ShutdownDelay", sd.ShutdownDelay);

    auto& l = s.LogSettings;
    num("Protocol", l.LogMode);
    num("ProtocolSize", l.LogSize);
    l.DecimalSizes = ini.ReadBool(Cfg, "DecimalSizes", false);
    str("MailLogPrefix", l.MailLogPrefix);
    l.LogDelSettings = UnpackLogDelete(ini.ReadInt64(Cfg, "ProtocolDelete", 0x3006), Date());

    auto& o = s.OtherSettings;
    o.DefaultTask = ini.ReadString(Cfg, "DefaultTask", "");
    str("DriveId", o.DefDriveId);
    o.MinPwdLength = ini.ReadInteger(Cfg, "MinPwdLength", 6);
    o.MaxWaitTime = ini.ReadInteger(Cfg, "MaxWaitTime", 2);
    o.UseWizard = ini.ReadBool(Cfg, "UseWizard", true);
    const int logFiles = ini.ReadInteger(Cfg, "LogFiles", 0);
    o.VssLog = (logFiles & 1) != 0;
    o.SMTPLog = (logFiles & 2) != 0;
}

void WriteProgSettings(TUnicodeIniFile& ini, const TQvSettings& s)
{
    ini.WriteString(Cfg, "NoCompress", s.CopySettings.NoCompress);
    ini.WriteInteger(Cfg, "BufferSize", s.CopySettings.BufferSize);
    ini.WriteInteger(Cfg, "FtpBufferSize", s.CopySettings.FTPBufferSize);
    ini.WriteInteger(Cfg, "CompPref", s.CopySettings.CompMode);
    ini.WriteString(Cfg, "BakPrefix", s.SecCopySettings.BakPrefix);
    ini.WriteString(Cfg, "SyncPrefix", s.SecCopySettings.SyncPrefix);
    ini.WriteString(Cfg, "BakSuffix", s.SecCopySettings.BakSuffix);
    ini.WriteString(Cfg, "SyncSuffix", s.SecCopySettings.SyncSuffix);
    const auto& v = s.ViewSettings;
    ini.WriteBool(Cfg, "SizeProgress", v.SizeProgress);
    ini.WriteBool(Cfg, "InstantShow", v.InstantShowTask);
    ini.WriteBool(Cfg, "StatusOnTop", v.StatusOnTop);
    ini.WriteBool(Cfg, "PlaySound", v.PlaySound);
    ini.WriteBool(Cfg, "ShowHints", v.ShowToolTips);
    ini.WriteBool(Cfg, "ShowNotifications", v.ShowNotifications);
    ini.WriteInteger(Cfg, "WaitTime", v.AutoWaitTime);
    ini.WriteString(Cfg, "CommentBgColor", HexValue(v.ComBgCol, 6));
    ini.WriteString(Cfg, "CommentFgColor", HexValue(v.ComFgCol, 6));
    ini.WriteString(Cfg, "CustomColors", v.CustomCols);
    const auto& st = s.StartSettings;
    ini.WriteBool(Cfg, "NoSplash", st.NoSplashScreen);
    ini.WriteBool(Cfg, "NotifyFailure", st.FailNotification);
    ini.WriteBool(Cfg, "ScanDir", st.ScanOnStart);
    ini.WriteInteger(Cfg, "Startup", st.StartupDelay);
    const auto& sd = s.ShutdownSettings;
    ini.WriteInteger(Cfg, "Shutdown", sd.DownMode);
    ini.WriteBool(Cfg, "LockComputer", sd.LockComputer);
    ini.WriteInteger(Cfg, "ShutdownDelay", sd.ShutdownDelay);
    const auto& l = s.LogSettings;
    ini.WriteString(Cfg, "Protocol", HexValue(l.LogMode, 4));
    ini.WriteInteger(Cfg, "ProtocolSize", l.LogSize);
    ini.WriteBool(Cfg, "DecimalSizes", l.DecimalSizes);
    ini.WriteString(Cfg, "MailLogPrefix", l.MailLogPrefix);
    ini.WriteString(Cfg, "ProtocolDelete", HexValue(PackLogDelete(l.LogDelSettings), 4));
    const auto& o = s.OtherSettings;
    ini.WriteString(Cfg, "DefaultTask", o.DefaultTask);
    ini.WriteString(Cfg, "DriveId", o.DefDriveId);
    ini.WriteInteger(Cfg, "MinPwdLength", o.MinPwdLength);
    ini.WriteInteger(Cfg, "MaxWaitTime", o.MaxWaitTime);
    ini.WriteBool(Cfg, "UseWizard", o.UseWizard);
    ini.WriteInteger(Cfg, "LogFiles", (o.VssLog ? 1 : 0) + (o.SMTPLog ? 2 : 0));
}

bool ReadConfigDarkMode(const std::string& cfgFile)
{
    if (cfgFile.empty() || !XlFileExists(cfgFile))
        return true;
    try {
        return TUnicodeIniFile::CreateForRead(cfgFile).ReadBool(Cfg, "DarkMode", true);
    } catch (const Exception&) {
        return true;
    }
}

bool WriteConfigDarkMode(const std::string& cfgFile, bool dark)
{
    if (cfgFile.empty())
        return false;
    try {
        auto ini = TUnicodeIniFile::CreateForWrite(cfgFile, false);
        ini.WriteBool(Cfg, "DarkMode", dark);
        ini.UpdateFile();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

void ReadPrinterSection(const TUnicodeIniFile& ini, TPrinterSettings& p)
{
    const char* s = "Printer";
    p.PrtName = ini.ReadString(s, "Printer", p.PrtName);
    p.Margins.Top = ini.ReadInteger(s, "TopMargin", p.Margins.Top);
    p.Margins.Bottom = ini.ReadInteger(s, "BottomMargin", p.Margins.Bottom);
    p.Margins.Left = ini.ReadInteger(s, "LeftMargin", p.Margins.Left);
    p.Margins.Right = ini.ReadInteger(s, "RightMargin", p.Margins.Right);
    p.FontName = ini.ReadString(s, "FontName", p.FontName);
    p.FontSize = ini.ReadInteger(s, "FontSize", p.FontSize);
    p.FontStyle = static_cast<uint8_t>(ini.ReadInteger(s, "FontStyle", p.FontStyle) & 0x0F);
    p.Orientation = ini.ReadInteger(s, "Orientation", p.Orientation) == 1 ? 1 : 0;
}

void WritePrinterSection(TUnicodeIniFile& ini, const TPrinterSettings& p)
{
    const char* s = "Printer";
    ini.WriteString(s, "Printer", p.PrtName);
    ini.WriteInteger(s, "TopMargin", p.Margins.Top);
    ini.WriteInteger(s, "BottomMargin", p.Margins.Bottom);
    ini.WriteInteger(s, "LeftMargin", p.Margins.Left);
    ini.WriteInteger(s, "RightMargin", p.Margins.Right);
    ini.WriteString(s, "FontName", p.FontName);
    ini.WriteInteger(s, "FontSize", p.FontSize);
    ini.WriteInteger(s, "FontStyle", p.FontStyle);
    ini.WriteInteger(s, "Orientation", p.Orientation);
}
