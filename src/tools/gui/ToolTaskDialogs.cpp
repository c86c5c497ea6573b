#include "tools/gui/ToolTaskDialogs.h"

#include <QApplication>

#include "foundation/BuConsts.h"
#include "foundation/IniFileUtils.h"
#include "foundation/XlFileUtils.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "rtl/SysUtils.h"
#include "tools/CleanupRun.h"
#include "tools/RestoreRun.h"
#include "tools/VerifyRun.h"
#include "tools/gui/CleanupDialog.h"
#include "tools/gui/RestoreDlg.h"
#include "tools/gui/VerifyDialog.h"

namespace {

TBuResult RunWork(TToolDialogHost& host, std::function<TBuResult()> work)
{
    return host.Run ? host.Run(std::move(work)) : work();
}

// Reads the editors' state of the settings file into what read takes; nothing without a file.
template <typename F> void ReadState(const TToolDialogHost& host, F read)
{
    if (host.SettingsFile.empty() || !XlFileExists(host.SettingsFile))
        return;
    try {
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(host.SettingsFile);
        read(ini);
    } catch (const std::exception& e) {
        ErrorDialog(e.what());
    }
}

template <typename F> void WriteState(const TToolDialogHost& host, F write)
{
    if (host.SettingsFile.empty())
        return;
    try {
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(host.SettingsFile, false);
        write(ini);
        ini.UpdateFile();
    } catch (const std::exception& e) {
        ErrorDialog(e.what());
    }
}

std::string ShowRestoreDialog(TRestoreDialog& dlg, TToolDialogHost& host)
{
    dlg.StartHandler = [&host](const TRestoreTask& task, const std::string& taskFile) {
        TRestoreServices services{host.Host,    host.Interaction, host.Progress,
                                  host.Control, host.Log,         host.Confirm};
        const TBuResult result = RunWork(host, [task, taskFile, services] {
            return RunRestoreTask(&task, taskFile, ProgSettings.ViewSettings.AutoWaitTime, 0, iaPrompt,
                                  services);
        });
        return result;
    };
    dlg.exec();
    return dlg.TaskFile();
}

void WireVerifyRun(TVerifyDialog& dlg, TToolDialogHost& host)
{
    dlg.StartRun = [&host](TVerifyDialog& d) {
        d.Apply();
        const TVerifySettings settings = d.Settings;
        const std::string jobName = d.VJobName;
        std::string failure;
        RunWork(host, [&] {
            TVerifyRun run(host.Host, host.Interaction, host.Progress, host.Control, host.Log);
            if (ProgSettings.CopySettings.BufferSize > 0)
                run.BufferSize = ProgSettings.CopySettings.BufferSize;
            run.Settings = settings;
            run.VJobName = jobName;
            return run.RunInteractive(failure);
        });
        if (!failure.empty())
            ErrorDialog(failure);
    };
}

void WireCleanupRun(TCleanUpDialog& dlg, TToolDialogHost& host)
{
    dlg.StartRun = [&host](TCleanUpDialog& d) {
        d.Apply();
        const TCleanupSettings settings = d.Settings;
        const std::string jobName = d.CJobName;
        std::string failure;
        RunWork(host, [&] {
            TCleanupRun run(host.Host, host.Interaction, host.Progress, host.Control, host.Log, host.Confirm);
            run.Settings = settings;
            run.CJobName = jobName;
            return run.RunInteractive(failure);
        });
        if (!failure.empty())
            ErrorDialog(failure);
    };
}

} // namespace

std::string NewRestoreTask(const std::string& buTask, TToolDialogHost& host, QWidget* parent)
{
    TRestoreDialog dlg(parent);
    TRestoreTask task;
    if (!buTask.empty() && XlFileExists(buTask)) {
        PresetRestoreTask(buTask, task);
    } else {
        InitRestoreTask(task);
        ReadState(host, [&task](const TMemIniFile& ini) { ReadRestoreDialogState(ini, task); });
    }
    dlg.SetTask(task);
    dlg.EditStatus = esNew;
    const std::string name = ShowRestoreDialog(dlg, host);
    if (name.empty()) {
        dlg.GetTask(task);
        WriteState(host, [&task](TMemIniFile& ini) { WriteRestoreDialogState(ini, task); });
    }
    return name;
}

std::string EditRestoreTask(const std::string& fileName, TToolDialogHost& host, QWidget* parent)
{
    TRestoreDialog dlg(parent);
    if (!dlg.LoadTask(fileName))
        return std::string();
    return ShowRestoreDialog(dlg, host);
}

namespace {

// A new verify task in its editor; a backup to verify, when given, fills in the folders to compare.
std::string NewVerifyTaskFor(const TVerifyBackupRequest* backup, TToolDialogHost& host, QWidget* parent)
{
    TVerifyDialog dlg(parent);
    dlg.Settings = DefaultVerifySettings();
    ReadState(host, [&dlg](const TMemIniFile& ini) { ReadVerifyDialogState(ini, dlg.Settings); });
    if (backup)
        PresetVerifyBackup(*backup, dlg.Settings);
    dlg.ShowSettings();
    dlg.SetEditStatus(esNew);
    WireVerifyRun(dlg, host);
    dlg.exec();
    WriteState(host, [&dlg](TMemIniFile& ini) { WriteVerifyDialogState(ini, dlg.Settings); });
    return dlg.ClosedJobName;
}

} // namespace

std::string NewVerifyTask(TToolDialogHost& host, QWidget* parent)
{
    return NewVerifyTaskFor(nullptr, host, parent);
}

std::string VerifyBackupDir(const TVerifyBackupRequest& request, TToolDialogHost& host, QWidget* parent)
{
    TVerifyBackupRequest folder = request;
    folder.Ftp = false;
    return NewVerifyTaskFor(&folder, host, parent);
}

std::string VerifyBackupFtp(const TVerifyBackupRequest& request, TToolDialogHost& host, QWidget* parent)
{
    TVerifyBackupRequest ftp = request;
    ftp.Ftp = true;
    return NewVerifyTaskFor(&ftp, host, parent);
}

std::string EditVerifyTask(const std::string& fileName, TToolDialogHost& host, QWidget* parent)
{
    TVerifyDialog dlg(parent);
    dlg.Settings = DefaultVerifySettings();
    ReadState(host, [&dlg](const TMemIniFile& ini) { ReadVerifyDialogState(ini, dlg.Settings); });
    dlg.ShowSettings();
    if (!dlg.LoadTask(fileName))
        return std::string();
    WireVerifyRun(dlg, host);
    dlg.exec();
    return dlg.ClosedJobName;
}

std::string NewCleanupTask(TToolDialogHost& host, QWidget* parent)
{
    TCleanUpDialog dlg(parent);
    dlg.Settings = DefaultCleanupSettings();
    ReadState(host, [&dlg](const TMemIniFile& ini) { ReadCleanupDialogState(ini, dlg.Settings); });
    dlg.ShowSettings();
    dlg.SetEditStatus(esNew);
    WireCleanupRun(dlg, host);
    dlg.exec();
    WriteState(host, [&dlg](TMemIniFile& ini) { WriteCleanupDialogState(ini, dlg.Settings); });
    return dlg.ClosedJobName;
}

std::string EditCleanupTask(const std::string& fileName, TToolDialogHost& host, QWidget* parent)
{
    TCleanUpDialog dlg(parent);
    dlg.Settings = DefaultCleanupSettings();
    ReadState(host, [&dlg](const TMemIniFile& ini) { ReadCleanupDialogState(ini, dlg.Settings); });
    dlg.ShowSettings();
    if (!dlg.LoadTask(fileName))
        return std::string();
    WireCleanupRun(dlg, host);
    dlg.exec();
    return dlg.ClosedJobName;
}

namespace {

template <typename TDialog> void ResetPosition()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (dynamic_cast<TDialog*>(w))
            w->move(50, 50);
}

} // namespace

void ResetRestorePosition()
{
    ResetPosition<TRestoreDialog>();
}

void ResetVerifyPosition()
{
    ResetPosition<TVerifyDialog>();
}

void ResetCleanupPosition()
{
    ResetPosition<TCleanUpDialog>();
}
