// What the main program does with its preferences besides reading and writing them: the settings
// folder that moves, and the folders that follow the settings.

#include <algorithm>

#include "foundation/FileUtilsOps.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/QvUtilsFolders.h"
#include "foundation/QvUtilsTexts.h"
#include "foundation/WinApiUtils.h"
#include "foundation/WinShell.h"
#include "foundation/XlFileUtils.h"
#include "mainwindow/BuMain.h"
#include "platform/XdgDirs.h"
#include "rtl/SysUtils.h"

std::string TBuMainForm::ConfigFileName() const
{
    return SettingsFile.empty() ? std::string() : ChangeExtension(SettingsFile, "cfg");
}

void TBuMainForm::MoveSettingsFolder(const std::string& dir, TIniLoc loc)
{
    const std::string name = SettingsFile.substr(SettingsFile.rfind('/') + 1);
    FSettingsDir = AddPathDelimiter(dir);
    SettingsFile = FSettingsDir + (name.empty() ? std::string("Vastrel.ini") : name);
    FIniLoc = loc;
    ProgSettings.Directories.IniLoc = loc;
    ::SettingsDir = FSettingsDir;
}

void TBuMainForm::ApplyFolderSettings()
{
    const TQvDirectories& dirs = ProgSettings.Directories;
    if (dirs.UseTaskDir) {
        TaskFolder = dirs.TaskDir.empty() ? DefTaskDir : AddPathDelimiter(dirs.TaskDir);
        if (!XlForceDirectories(TaskFolder)) {
            TaskFolder = DefTaskDir;
            XlForceDirectories(TaskFolder);
        }
        ActiveTaskDir = TaskFolder;
    }
    if (dirs.UseLogDir)
        LogFolder = !dirs.LogDir.empty() && XlForceDirectories(dirs.LogDir) ? AddPathDelimiter(dirs.LogDir)
                                                                            : std::string();
    if (dirs.UseTempDir)
        TempFolder = GetUsableDir(dirs.TempDir.empty() ? std::string() : AddPathDelimiter(dirs.TempDir),
                                  GetProgTempDir());
    ActiveTempDir = TempFolder;
    ::DefaultLogFile = DefaultLogFile();
}

void TBuMainForm::ApplySettings(const std::string& oldSettingsFile)
{
    const std::string oldCfg = ChangeExtension(oldSettingsFile, "cfg");
    const std::string newCfg = ConfigFileName();
    if (newCfg != oldCfg) {
        // Copy errors leave the defaults in the new folder; the program goes on.
        XlForceDirectories(GetParentDir(SettingsFile));
        if (XlFileExists(oldCfg))
            CopyFileByStream(oldCfg, newCfg, 65536);
        if (LanguageCfgFile == oldCfg)
            LanguageCfgFile = newCfg;
        if (XlFileExists(oldSettingsFile))
            CopyFileByStream(oldSettingsFile, SettingsFile, 65536);
    }
    ApplyFolderSettings();
    SaveToIni();
}

bool TBuMainForm::HasVssAutoTask() const
{
    for (const auto& slot : AutoTasks) {
        if (!slot || !slot->IsActive() || slot->TaskPath.empty() || !XlFileExists(slot->TaskPath))
            continue;
        try {
            if (TUnicodeIniFile::CreateForRead(slot->TaskPath).ReadBool("Global", "UseVss", false))
                return true;
        } catch (const Exception&) {
            // an unreadable task file takes no snapshot
        }
    }
    return false;
}

std::string TBuMainForm::AutostartLinkName() const
{
    const std::string dir = AutostartDir();
    return dir.empty() ? std::string() : AddPathDelimiter(dir) + "Vastrel.desktop";
}

void TBuMainForm::UpdateAutostartLink()
{
    const std::string link = AutostartLinkName();
    if (Cmd.NoAutoMenu || link.empty())
        return;
    const bool autoActive = std::any_of(AutoTasks.begin(), AutoTasks.end(),
                                        [](const auto& slot) { return slot && slot->IsActive(); });
    if (!autoActive && !SysTray) {
        DeleteFileIfExists(link);
        return;
    }
    const bool runAsAdmin = IsAdministrator() && HasVssAutoTask();
    const std::string program = FFolders.ProgramDir + "Vastrel";
    std::string target, arguments, workDir, description;
    bool admin = false;
    const bool current = ReadShellLink(link, target, arguments, workDir, description, admin) == 0 &&
                         target == program && admin == runAsAdmin;
    if (current)
        return;
    std::string args = "/auto";
    if (!autoActive)
        args += " /stay";
    XlForceDirectories(GetParentDir(link));
    MakeShortcut(link, program, args, runAsAdmin, GetProgNameVersion(3), AddPathDelimiter(HomeDir()));
}

void TBuMainForm::ForgetTaskFile(const std::string& file)
{
    TStringList* lists[] = {&BackupList, &RestoreList, &VerifyList, &CleanupList};
    const char* exts[] = {"buj", "rsj", "vfj", "cuj"};
    std::string* currents[] = {&CurrentTask, &CurrentRest, &CurrentVerify, &CurrentClean};
    for (int i = 0; i < 4; ++i) {
        for (int at = IndexOfTask(*lists[i], file, exts[i]); at >= 0;
             at = IndexOfTask(*lists[i], file, exts[i]))
            lists[i]->Delete(at);
        if (*currents[i] == file)
            currents[i]->clear();
    }
}
