#include "mainwindow/StartDlgData.h"

#include "backup/BuFtpDlg.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/QvUtilsFolders.h"
#include "foundation/QvUtilsTaskFiles.h"
#include "foundation/QvUtilsTexts.h"
#include "foundation/StringUtils.h"
#include "foundation/XlFileUtils.h"
#include "mainwindow/BuMainCmdLine.h"
#include "mainwindow/TaskPanelData.h"
#include "platform/FileLock.h"
#include "rtl/Gettext.h"
#include "rtl/SysUtils.h"

namespace {

bool IsToolTaskFile(const std::string& name)
{
    const std::string ext = ExtractExtension(name);
    return utf8::SameText(ext, "vfj") || utf8::SameText(ext, "rsj") || utf8::SameText(ext, "cuj");
}

void ReadTaskSummary(const TUnicodeIniFile& ini, const TAutoTask* slot, int schedIndex, TStartTaskInfo& info);

} // namespace

std::string GetProgTitle()
{
    const std::string name = ProgInternalName.empty() ? std::string("Vastrel") : ProgInternalName;
    std::string version = ProgVersion.empty() ? std::string("6.3.24") : ProgVersion;
    const size_t dot = version.rfind('.');
    if (dot != std::string::npos)
        version.erase(dot);
    return name + " " + version;
}

TStartTaskInfo ReadStartTaskInfo(const std::string& taskFile, const TAutoTask* slot, int schedIndex)
{
    TStartTaskInfo info;
    info.Exists = XlFileExists(taskFile);
    if (!info.Exists)
        return info;
    try {
        ReadTaskSummary(TUnicodeIniFile::CreateForRead(taskFile), slot, schedIndex, info);
    } catch (const Exception&) {
        info.MethodText = _("Error reading backup task!");
    }
    return info;
}

namespace {
void ReadTaskSummary(const TUnicodeIniFile& ini, const TAutoTask* slot, int schedIndex, TStartTaskInfo& info)
{
    const char* g = "Global";

    // The note is comma text in which "#" stands for the double quote.
    std::string rest = ReplaceAll(ini.ReadString(g, "Note", ""), "#", "\"");
    while (!utf8::Trim(rest).empty())
        info.NoteLines.push_back(ReadNextQuotedItem(rest, ',', '"'));

    info.ModePicture =
        MethodPicture(ini.ReadInteger(g, "Encrypt", 0), ini.ReadBool(g, "Compress", false), info.ModeHint);
    info.Shown[spMode] = info.ModePicture >= 0;

    info.SchedIndex = schedIndex;
    info.Shown[spTaskSched] = schedIndex >= 0;
    if (slot) {
        info.SchedulePicture = slot->IsActive() ? 4 : 3;
        info.ScheduleHint = _("Time schedule for backup") + ": " + slot->GetScheduleDesc();
        info.Shown[spTimeSchedule] = true;
    }
    info.Shown[spExtPrograms] =
        (ini.ReadInteger(g, "PreWait", 0) & 0x2000) != 0 || (ini.ReadInteger(g, "PostWait", 0) & 0x2000) != 0;
    info.Shown[spMail] = ini.ReadInteger(g, "SendMail", 0) > 0;
    info.Shown[spSecCopies] = ini.ReadBool(g, "SyncFiles", false) || ini.ReadBool(g, "BakFiles", false);

    const TTaskDescription d = ReadTaskDescription(ini);
    info.Destination = d.Destination;
    info.DestinationHint = d.DirsHint;
    info.MethodText = d.MethodText;
    info.BackupModeText = d.BackupModeText;
    info.LastBackupText = d.LastBackupText;
}
} // namespace

TStartAction ChooseStartAction(uint8_t startFlags, const std::string& cmdTasks, bool doEdit,
                               const std::string& firstTaskFile)
{
    if ((startFlags & sfStartDialogRun) != 0)
        return sacRun;
    if (cmdTasks.empty())
        return doEdit ? sacEdit : sacWindow;
    if (cmdTasks[0] == '#')
        return sacRun;
    if (IsToolTaskFile(firstTaskFile))
        return sacTool;
    return doEdit ? sacEdit : sacAsk;
}

TStartAction StartAnswerAction(int answer)
{
    switch (answer) {
    case saStartBackup:
        return sacRun;
    case saEdit:
        return sacEdit;
    case saControlPanel:
        return sacWindow;
    default:
        return sacClose;
    }
}

bool TakeLeftLockFile(const std::string& dir, std::string& task, TDateTime& startTime)
{
    task.clear();
    startTime = 0;
    const std::string name = AddPathDelimiter(dir) + LockFileName;
    // A lock file that a live run holds marks that run; it is neither reported nor removed.
    if (!LockFileExists(dir) || IsFileLockHeld(name))
        return false;
    if (!ReadLockFile(dir, task, startTime))
        return false;
    startTime = UtcToLocal(startTime);
    return true;
}

std::string CatchUpQuestion(const std::string& task, TDateTime startTime)
{
    return _("Due to a system error, the following backup could not be completed:") + "\r\n" +
           SafeFormat(_("%s\r\nStart time: %s\r\nDo you want to catch up on this backup now?"),
                      {task, DateTimeToStr(startTime)});
}

std::string UnfinishedSlotText(int slotNr, const std::string& task)
{
    return _("Due to a system error, the following backup could not be completed:") + "\r\n" +
           SafeFormat(_("Automatic backup %u: "), {slotNr}) + task;
}
