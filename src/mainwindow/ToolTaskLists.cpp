#include "mainwindow/ToolTaskLists.h"

#include "archive/EngineFs.h"
#include "backup/BuFtpDlg.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/QvUtilsTaskFiles.h"
#include "foundation/StringUtils.h"
#include "foundation/XlFileUtils.h"
#include "rtl/Gettext.h"
#include "rtl/SysUtils.h"

namespace {

const TToolKindInfo Kinds[] = {
    {"rsj", "Restore", "MyRestore", N_("Load restore task"), N_("Restore tasks|*.%s"), "Qv-Rest-", " /r /h",
     2, N_("Restore: "), N_("Restore task"), 0xC000000F, 1, 'R'},
    {"vfj", "Verify", "MyVerify", N_("Load verify task"), N_("Verify tasks|*.%s"), "Qv-Ver-", " /v /h", 3,
     N_("Verify: "), N_("Verify task"), 0xC0000014, 2, 'V'},
    {"cuj", "Cleanup", "MyCleanup", N_("Load cleanup task"), N_("Cleanup tasks|*.%s"), "Qv-Clean-", " /c /h",
     1, N_("Cleanup: "), N_("Cleanup task"), 0xC0000010, 3, 'C'},
};

// "5 days", "1 week" …; unit 0 days .. 3 years.
std::string CountText(int count, int unit)
{
    static const char* const singular[] = {N_("day"), N_("week"), N_("month"), N_("year")};
    static const char* const plural[] = {N_("days"), N_("weeks"), N_("months"), N_("years")};
    return FormatCountNoun(_(singular[unit]), _(plural[unit]), count);
}

} // namespace

const TToolKindInfo& ToolKindInfo(TToolKind kind)
{
    return Kinds[kind < tkRestore || kind > tkCleanup ? 0 : kind];
}

bool ToolKindOfFile(const std::string& fileName, TToolKind& kind)
{
    const std::string ext = ExtractExtension(fileName);
    for (int k = tkRestore; k <= tkCleanup; ++k)
        if (utf8::SameText(ext, Kinds[k].Ext)) {
            kind = static_cast<TToolKind>(k);
            return true;
        }
    return false;
}

std::string ToolDateSelectionText(int mode, int count, TDateTime date, bool restore)
{
    std::string text;
    if (mode == 1)
        text = SafeFormat(_("older than %s"), {DateToStr(date)});
    else if (mode == 2)
        text = SafeFormat(_("since %s"), {DateToStr(date)});
    else if (mode >= 3 && mode <= 10)
        text = SafeFormat(mode % 2 == 1 ? _("older than %s") : _("not older than %s"),
                          {CountText(count, (mode - 3) / 2)});
    else if (mode == 11 && restore)
        text = SafeFormat(_("from %s"), {DateToStr(date)});
    else
        return _("All files");
    return _("All files") + " " + text;
}

std::string ToolFilterText(int filterMode, const std::string& filter, bool regular)
{
    if (filterMode == 0)
        return std::string();
    std::string text =
        SafeFormat(filterMode == 1 ? _("matching to \"%s\"") : _("not matching to \"%s\""), {filter});
    if (regular)
        text += " (RE)";
    return text;
}

std::string CleanupSubjectText(int subject, const std::string& filterText)
{
    if (filterText.empty())
        return subject == 1   ? _("All root directories")
               : subject == 2 ? _("Security backups")
                              : _("All files");
    return (subject == 1   ? _("Only root directories ")
            : subject == 2 ? _("Only security backups ")
                           : _("Only files ")) +
           filterText;
}

std::string CleanupDateText(int mode, int count, TDateTime date)
{
    if (mode >= 1 && mode <= 4)
        return SafeFormat(_("older than %s"), {CountText(count, mode - 1)});
    if (mode == 5)
        return SafeFormat(_("older than %s"), {DateToStr(date)});
    if (mode == 6)
        return SafeFormat(_("since %s"), {DateToStr(date)});
    return std::string();
}

std::string CleanupFileTypesText(int types, const std::string& typeList)
{
    if (types == 0)
        return std::string();
    return (types == 1 ? _("only these file types") : _("all except these file types")) +
           SafeFormat(": \"%s\"", {typeList});
}

std::string ToolModeText(TToolKind kind, int mode)
{
    // the layouts as the task files store them: 1 zip archives per folder, 2 one zip archive
    if (kind == tkVerify)
        return mode == 2   ? _("Verify single zip archive:")
               : mode == 1 ? _("Verify zip archives per directory:")
                           : _("Verify separated files from:");
    return mode == 2   ? _("Restore from single zip archive:")
           : mode == 1 ? _("Restore from zip archives per directory:")
                       : _("Restore separated files from:");
}

TToolTaskInfo ReadToolTaskInfo(TToolKind kind, const std::string& name, TDateTime today)
{
    const TToolKindInfo& k = ToolKindInfo(kind);
    TToolTaskInfo info;
    info.Path = GetTaskFileName(name, k.Ext);
    if (kind != tkCleanup)
        info.ModeText = ToolModeText(kind, 0);
    if (info.Path.empty() || !XlFileExists(info.Path)) {
        info.Path.clear();
        return info;
    }
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(info.Path);
    const char* s = k.Section;
    info.Found = true;
    info.Name = DeleteExtension(EngineFs::ExtractFileName(info.Path));
    info.LogName = GetJobLogName(s, info.Path);
    const bool ftp = ini.ReadBool(s, "FtpBackup", false);
    TDateTime date = 0;
    if (!TryStrToDate(ini.ReadString(s, "Date", ""), date))
        date = IncMonth(today, -12);
    const int mode = ini.ReadInteger(s, "Mode", 2);
    const int count = ini.ReadInteger(s, "TimeCount", 0);
    const std::string filter =
        ToolFilterText(ini.ReadInteger(s, "FilterMode", 0), ini.ReadString(s, "Filter", "*"),
                       ini.ReadBool(s, "Regular", false));
    if (kind == tkCleanup) {
        info.From = ftp ? GetTaskFtpUrl(ini) : ini.ReadString(s, "Directory", "");
        info.InfoText = CleanupSubjectText(ini.ReadInteger(s, "Subject", 0), filter) + "\r\n";
        const std::string dateText = CleanupDateText(mode, count, date);
        if (!dateText.empty())
            info.InfoText += dateText + "\r\n";
        const std::string types =
            CleanupFileTypesText(ini.ReadInteger(s, "Types", 0), ini.ReadString(s, "TypeList", ""));
        if (!types.empty())
            info.InfoText += types + "\r\n";
        const int sync = ini.ReadInteger(s, "Sync", 0);
        if (sync == 1)
            info.InfoText += _("Synchronize with source directory");
        else if (sync == 2)
            info.InfoText += _("Synchronize with specified directory");
        return info;
    }
    info.From = ftp ? GetTaskFtpUrl(ini) : ini.ReadString(s, "Source", "");
    info.To = ini.ReadBool(s, "Origin", false) ? _("Orginal source") : ini.ReadString(s, "DestDir", "");
    // the layout counts only when the backup named is a zip file
    const int layout = ini.ReadInteger(s, kind == tkRestore ? "RestoreMode" : "VerifyMode", 0);
    info.ModeText = ToolModeText(kind, utf8::SameText(ExtractExtension(info.From), "zip") ? layout : 0);
    info.InfoText = ToolDateSelectionText(mode, count, date, kind == tkRestore) + "\r\n";
    if (!filter.empty())
        info.InfoText += filter + (kind == tkRestore ? "\r\n" : "");
    if (kind == tkRestore) {
        const int overwrite = ini.ReadInteger(s, "Overwrite", 2);
        info.InfoText += overwrite == 1   ? _("overwrite older files")
                         : overwrite == 2 ? _("overwrite no files")
                                          : _("overwrite all files");
    }
    return info;
}

std::string ToolListName(const std::string& fileName)
{
    TStringList one;
    AddTaskToList(one, fileName, 0, 0);
    return one.Count() > 0 ? one[0] : std::string();
}

void ToolListToTop(TStringList& list, const std::string& fileName)
{
    AddTaskToList(list, fileName, -1, 0);
}

int ToolListInsert(TStringList& list, const std::string& fileName, int index)
{
    const std::string name = ToolListName(fileName);
    AddTaskToList(list, fileName, index < 0 ? 0 : index, 0);
    return list.IndexOf(name);
}

std::string ToolListTask(const TStringList& list, int index, TToolKind kind)
{
    if (index < 0 || index >= list.Count())
        return std::string();
    return GetTaskFileName(list[index], ToolKindInfo(kind).Ext);
}

int ToolListIndexOf(const TStringList& list, const std::string& fileName, TToolKind kind)
{
    if (fileName.empty())
        return -1;
    for (int i = 0; i < list.Count(); ++i)
        if (ToolListTask(list, i, kind) == fileName)
            return i;
    return -1;
}
