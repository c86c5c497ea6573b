#include "mainwindow/TaskPanelData.h"

#include <fstream>

#include "backup/BuFtpDlg.h"
#include "backup/TaskSettings.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/QvUtilsFolders.h"
#include "foundation/QvUtilsTaskFiles.h"
#include "foundation/QvUtilsTexts.h"
#include "foundation/StringUtils.h"
#include "foundation/XlFileUtils.h"
#include "rtl/Gettext.h"
#include "rtl/SysUtils.h"

int MethodPicture(int encrypt, bool compress, std::string& hint)
{
    hint.clear();
    if (compress && encrypt >= 1) {
        hint = _("Encrypt and compress files");
        return 2;
    }
    if (compress) {
        hint = _("Compress files");
        return 1;
    }
    if (encrypt != 0) {
        hint = _("Encrypt files");
        return 0;
    }
    return -1;
}

TTaskDescription ReadTaskDescription(const TUnicodeIniFile& ini)
{
    const char* g = "Global";
    TTaskDescription d;
    const int destMode = ini.ReadInteger(g, "DestMode", 0);
    if (destMode >= 4)
        d.ZipName = ForceExtension(ini.ReadString(g, "ZipName", DefaultZipName()), "zip", 0);
    d.FtpBackup = ini.ReadBool(g, "FtpBackup", false);
    if (d.FtpBackup) {
        d.Destination = GetTaskFtpUrl(ini);
        if (!d.ZipName.empty())
            d.Destination += "/" + d.ZipName;
    } else {
        d.DestFolder = ini.ReadString(g, "Destination", "");
        d.Destination = d.ZipName.empty() ? d.DestFolder : AddPathDelimiter(d.DestFolder) + d.ZipName;
    }
    d.DirsHint = _("Directories to be backed up") + ":\r\n" + GetTaskDirsText(ini);
    d.MethodText = _("Method: ") + GetDestModeText(destMode, ini.ReadInt64(g, "ZipSize", 0));
    d.BackupModeText = GetBackupModeText(ini);
    const std::string last = ini.ReadString(g, "LastBackup", "");
    if (!last.empty())
        d.LastBackupText = _("Last backed up:") + " " + last;
    return d;
}

namespace {

void ReadPanel(const TUnicodeIniFile& ini, TTaskPanelInfo& info)
{
    const char* g = "Global";
    info.Note = ReplaceAll(ini.ReadString(g, "Note", ""), "#", "\"");
    std::string rest = info.Note;
    while (!utf8::Trim(rest).empty())
        info.NoteLines.push_back(ReadNextQuotedItem(rest, ',', '"'));
    if (info.NoteLines.empty())
        info.NoteLines.emplace_back();

    info.ModePicture = MethodPicture(ini.ReadInteger(g, "Encrypt", 0), ini.ReadBool(g, "Compress", false),
                                     info.Hints[tpMode]);
    info.Shown[tpMode] = info.ModePicture >= 0;
    info.Shown[tpSecCopies] = ini.ReadBool(g, "SyncFiles", false) || ini.ReadBool(g, "BakFiles", false);
    info.Hints[tpSecCopies] = _("Security copies");
    info.Shown[tpMail] = ini.ReadInteger(g, "SendMail", 0) > 0;
    info.Hints[tpMail] = _("Send mail after backup");
    info.Shown[tpExtPrograms] = (ini.ReadInteger(g, "PreWait", 0) & ProgActive) != 0 ||
                                (ini.ReadInteger(g, "PostWait", 0) & ProgActive) != 0;
    info.Hints[tpExtPrograms] = _("External programs");
    const std::string user = ini.ReadString("User", "Username", "");
    info.Shown[tpUser] = !user.empty();
    info.Hints[tpUser] = user.empty() ? std::string() : _("User account") + ": " + user;
    info.Shown[tpTaskSched] = info.SchedIndex >= 0;
    info.Hints[tpTaskSched] = _("Triggered by Windows Task Scheduler");

    const TTaskDescription d = ReadTaskDescription(ini);
    info.FtpBackup = d.FtpBackup;
    info.DestFolder = d.DestFolder;
    info.DestKind = d.FtpBackup ? 2 : d.ZipName.empty() ? 0 : 1;
    info.Destination = d.Destination;
    info.DirsHint = d.DirsHint;
    info.LogMode = ini.ReadInteger(g, "LogFile", 1);
    info.LogName = ini.ReadString(g, "LogName", "");
    info.LogCaption = _("Log: ") + GetLogModeText(static_cast<uint8_t>(info.LogMode));
    info.MethodText = d.MethodText;
    info.BackupModeText = d.BackupModeText;
    info.LastBackupText = d.LastBackupText;
}

} // namespace

TTaskPanelInfo ReadTaskPanelInfo(const std::string& task, int schedIndex)
{
    TTaskPanelInfo info;
    if (task.empty() || !XlFileExists(task))
        return info;
    info.Path = task;
    info.Name = DeleteExtension(GetLastDirName(task));
    info.SchedIndex = schedIndex;
    try {
        // the ini reader would take a file it cannot open for an empty one
        if (!std::ifstream(task, std::ios::binary)) {
            info.State = tpsReadError;
            return info;
        }
        ReadPanel(TUnicodeIniFile::CreateForRead(task), info);
        info.State = tpsShown;
    } catch (const Exception&) {
        // what was read of a file that cannot be read is not shown
        const std::string path = info.Path;
        info = TTaskPanelInfo();
        info.Path = path;
        info.State = tpsReadError;
    }
    return info;
}

std::string ShowLogHint(const TTaskPanelInfo& info, int destStatus)
{
    if (destStatus == 2 && utf8::SameText(info.LogName.substr(0, 6), "%dest%"))
        return _("Log not available") + ":\r\n" + info.LogName;
    return _("Show log file") + ":\r\n" + GetBackupLogName(info.Path);
}

std::string ServerDestinationText(bool answered, uint64_t freeBytes, uint64_t totalBytes)
{
    return _("Backup destination on server") + " (" +
           (answered ? FormatSize(true, static_cast<int64_t>(freeBytes)) + _(" free of ") +
                           FormatSize(true, static_cast<int64_t>(totalBytes))
                     : _("not connected")) +
           ")";
}
