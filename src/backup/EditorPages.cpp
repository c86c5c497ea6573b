#include "backup/EditorPages.h"

#include <algorithm>

#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "rtl/Gettext.h"

bool ParseZipSizeText(const std::string& text, const std::string& unlimitedText, int64_t& size)
{
    size = 0;
    const std::string trimmed(utf8::Trim(text));
    if (utf8::SameText(trimmed, "unlimited") || utf8::SameText(trimmed, unlimitedText))
        return true;
    int64_t value = 0;
    if (!TryStrToSize(trimmed, value, '.') || value < 65536)
        return false;
    size = value;
    return true;
}

std::string ZipSizeText(int64_t size, const std::string& unlimitedText)
{
    if (size <= 0)
        return unlimitedText;
    static const char* const units[] = {"", " KiB", " MiB", " GiB", " TiB"};
    int unit = 0;
    int64_t value = size;
    while (unit < 4 && value % 1024 == 0) {
        value /= 1024;
        ++unit;
    }
    return std::to_string(value) + units[unit];
}

bool ShownDstIgnore(int dstIgnore, TFileSystem source, TFileSystem target)
{
    if (dstIgnore & 2) {
        auto fat = [](TFileSystem fs) { return fs == fsExtFat || fs == fsFat; };
        return source != target && (fat(source) || fat(target));
    }
    return (dstIgnore & 1) != 0;
}

int ChosenDstIgnore(int dstIgnore, bool shown, bool chosen, bool pending)
{
    if (pending && shown == chosen)
        return dstIgnore;
    return chosen ? 1 : 0;
}

bool HideSizeCompareModes(const TTaskSettings& task)
{
    return task.BuFtp && (task.cbCompress || task.cbEncrypt);
}

int ApplyLogSettings(int protMode, int level, bool warnings, bool print, bool summary)
{
    int mode = protMode & ~(LogModeMask | LogWarnings | LogPrint | LogErrorSummary);
    mode |= level & LogModeMask;
    if (warnings)
        mode |= LogWarnings;
    if (print)
        mode |= LogPrint;
    if (summary)
        mode |= LogErrorSummary;
    return mode;
}

std::string TaskLogNameToStore(const std::string& name, const std::string& logDir)
{
    const std::string file = ForceExtension(name, "log", 0);
    if (logDir.empty() || !IsAbsolutePath(file))
        return file;
    return MakeRelativePath(AddPathDelimiter(logDir), file);
}

int MaxBufferKiB(bool ftp)
{
    return ftp ? 16384 : 524288;
}

int ShownBufferKiB(int bufferBytes, bool ftp)
{
    return std::clamp(bufferBytes / 1024, MinBufferKiB, MaxBufferKiB(ftp));
}

int PriorityIndex(TThreadPriority priority)
{
    switch (priority) {
    case tpLowest:
        return 1;
    case tpLower:
        return 2;
    case tpHigher:
        return 3;
    case tpHighest:
        return 4;
    default:
        return 0;
    }
}

TThreadPriority PriorityOfIndex(int index)
{
    static const TThreadPriority priorities[] = {tpNormal, tpLowest, tpLower, tpHigher, tpHighest};
    return index >= 0 && index < 5 ? priorities[index] : tpNormal;
}

TTaskPwdChange TaskPasswordChange(const std::string& stored, const std::string& pwd,
                                  const std::string& confirm)
{
    if (pwd != confirm)
        return tpcMismatch;
    if (pwd == stored)
        return tpcUnchanged;
    return stored.empty() ? tpcStore : tpcAskCurrent;
}

bool SetSyncMode(TTaskSettings& task, int mode, const TEditorQuestion& confirmEnable)
{
    mode = std::clamp(mode, 0, 3);
    if (mode == 0) {
        task.SyncMode = 0;
        task.KeepSyncCB = false;
        task.cbSyncRecycle = false;
        return true;
    }
    if (task.SyncMode == 0) {
        if (confirmEnable &&
            !confirmEnable(_("Enabling synchronization will delete files at your backup directory.\r\nTo "
                             "retain a copy of these files you can check either the option\r\n\"Security "
                             "backup on synchronization\" to rename these files\r\nto \"<name>.sync.<ext>\" "
                             "instead of deleting them or,\r\nif the destination is on a local drive, the "
                             "option \"Use Recycle Bin\".\r\n=> Enable synchronization?")))
            return false;
        for (auto& entry : task.Folders)
            entry->SyncCount = 0;
    }
    task.SyncMode = mode;
    return true;
}

void ChooseSyncMode(TTaskSettings& task, int item, const TEditorQuestion& ask,
                    const TEditorQuestion& confirmEnable)
{
    if (task.cbSourceDelete && item != 0) {
        if (ask(_("Deleting of files at source and synchronization are incompatible!") + "\r\n" +
                _("Deleting of files at source will be disabled by the program - continue?")))
            task.cbSourceDelete = false;
        else
            item = 0;
    }
    if (item != task.SyncMode)
        SetSyncMode(task, item, confirmEnable);
}

bool ChooseSourceDelete(TTaskSettings& task, bool on, const std::function<bool(int& delDirs)>& confirmDelete,
                        const TEditorQuestion& ask)
{
    if (!on) {
        task.cbSourceDelete = false;
        return true;
    }
    int delDirs = task.DelSourceDelDir;
    bool confirmed = confirmDelete(delDirs);
    if (confirmed && task.SyncMode != 0)
        confirmed = ask(_("Deleting of files at source and synchronization are incompatible!") + "\r\n" +
                        _("Synchronization will be disabled by the program - continue?"));
    if (!confirmed) {
        task.cbSourceDelete = false;
        task.DelSourceDelDir = 0;
        return false;
    }
    task.DelSourceDelDir = delDirs;
    task.cbSourceDelete = true;
    task.cbVerify = true;
    SetSyncMode(task, 0, nullptr);
    return true;
}
