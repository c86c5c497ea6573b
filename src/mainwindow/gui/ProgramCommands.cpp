// The commands of the main window's menus that are neither runs nor power actions: export and import of
// all settings, the logs, deleting task files and starting the companion programs.

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QFileDialog>
#include <cerrno>
#include <sys/wait.h>
#include <thread>

#include "backup/gui/BackupForm.h"
#include "foundation/FileUtilsOps.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/QvUtilsFolders.h"
#include "foundation/QvUtilsTaskFiles.h"
#include "foundation/QvUtilsTexts.h"
#include "foundation/StringUtils.h"
#include "foundation/WinExecute.h"
#include "foundation/WinShell.h"
#include "foundation/XlFileUtils.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/SelectDlg.h"
#include "foundation/gui/ShellDirDlg.h"
#include "foundation/gui/ShowMemo.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "foundation/gui/ShowStringList.h"
#include "foundation/gui/WinUtils.h"
#include "mainwindow/BuMainExport.h"
#include "mainwindow/gui/BuMainForm.h"
#include "mainwindow/gui/QvDateDlg.h"
#include "platform/ErrorCodes.h"
#include "rtl/DateTime.h"

namespace {

// The wait cursor while the block runs.
struct TWaitCursor
{
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

std::string FileNameOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

} // namespace

// ---- export and import

void TBuMainWindow::ExportSettings()
{
    const std::string title = _("Export program preferences and task files");
    if (SelectChoiceAt(QCursor::pos(), title,
                       _("Export the program preferences and all configured tasks (backups, restores, "
                         "etc.),\r\npreferably to a USB stick, so that you can import them later if "
                         "necessary,\r\ne.g. in the event of problems or for use on another computer?"),
                       mtConfirmation, false, {_("Continue")}, "", 0, 0, "") != 0)
        return;
    std::string dir = FProgram.LastExpDir.empty() ? FProgram.Folders().DocumentsDir : FProgram.LastExpDir;
    if (!SelectFolder(_("Select folder to which the program preferences and task files are to be exported"),
                      false, false, FProgram.Folders().DocumentsDir, dir))
        return;
    FProgram.LastExpDir = AddPathDelimiter(dir);
    const std::string zipName = FProgram.LastExpDir + ExportArchiveName;
    if (XlFileExists(zipName) &&
        !ConfirmDialog(
            SafeFormat(_("Archive \"%s\" already exists.\r\nDo you want to replace it?"), {zipName})))
        return;
    TExportResult result;
    {
        TWaitCursor wait;
        FProgram.SaveToIni();
        result = ExportToZip(zipName, SettingsFile, FProgram.TaskDir());
    }
    if (!result.Error.empty()) {
        ErrorDialog(_("Error writing to zip archive") + ": " + result.Error);
        return;
    }
    const std::string status =
        SafeFormat(_("%u tasks successfully exported to \"%s\""), {result.Count, zipName});
    if (!result.Failed.empty()) {
        TStringList list;
        for (const auto& f : result.Failed)
            list.Add(f);
        DisplayStringList(QCursor::pos(), title, _("These tasks could not be exported:"), status, list);
    } else if (result.Count > 0) {
        InfoDialog(status);
    } else {
        ErrorDialog(SafeFormat(_("No tasks found in \"%s\"!"), {FProgram.TaskDir()}));
    }
}

void TBuMainWindow::ImportSettingsClick()
{
    const int answer = SelectChoiceAt(
        QCursor::pos(), _("Import program preferences and task files"),
        _("Do you want to import the formerly exported program preferences and task files?\r\nThe current "
          "preferences (if selected) and all existing tasks of same name will be overwritten!"),
        mtConfirmation, false, {_("Continue")}, _("Import program preferences"), 0, 0x100, "");
    if (answer < 0 || (answer & 0xFF) != 0)
        return;
    ImportSettings((answer & 0x100) != 0);
}

int FirstStartChoice(const std::string& title)
{
    return SelectChoiceAt(
        DefaultFormPos, title,
        _("The program was started for the first time on your computer.\r\nDo you want to use the default "
          "program preferences\r\nor import formerly exported program preferences and task files?"),
        mtConfirmation, false, {_("Default"), _("Import")}, _("Customize the program preferences"), 0, 0x100,
        "");
}

void TBuMainWindow::AskFirstStart()
{
    const int answer = FirstStartChoice(StdStr(windowTitle()));
    if (answer < 0)
        return;
    if ((answer & 0xFF) == 1)
        ImportSettings(true);
    if (answer & 0x100)
        EditSettings(3);
}

bool TBuMainWindow::ImportSettings(bool withPrefs)
{
    const std::string startDir =
        FProgram.LastExpDir.empty() ? FProgram.Folders().DocumentsDir : FProgram.LastExpDir;
    const QString file = QFileDialog::getOpenFileName(
        this, TrQ("Import program preferences and task files"), QStr(startDir + ExportArchiveName),
        TrQ("Zip archives") + QStringLiteral(" (*.zip);;") + TrQ("all") + QStringLiteral(" (*)"));
    if (file.isEmpty())
        return false;
    const std::string zipName = StdStr(file);
    TImportResult result;
    {
        TWaitCursor wait;
        result = ImportFromZip(zipName, withPrefs, SettingsFile, [this, withPrefs] {
            if (withPrefs) {
                // The imported preferences are read as at a start; the task folder is the one they name.
                FProgram.LoadFromIni(SettingsFile);
                FProgram.ApplyFolderSettings();
            }
            return FProgram.TaskDir();
        });
        if (result.Settings) {
            cbSysTray->setChecked(FProgram.SysTray);
            UpdateQuitCaptions();
        }
        FillBackupList();
    }
    if (!result.Error.empty()) {
        ErrorDialog(result.Error);
        return false;
    }
    if (result.Count > 0)
        InfoDialog(SafeFormat(_("%u tasks successfully imported from \"%s\" to \"%s\""),
                              {result.Count, zipName, FProgram.TaskDir()}));
    else
        ErrorDialog(SafeFormat(_("No tasks imported from \"%s\"!"), {zipName}));
    return true;
}

// ---- logs

std::string TBuMainWindow::CurrentLogName() const
{
    if (MainPage() == 2) {
        // the log of the tool task shown on the tools page
        if (!FProgram.CurrentVerify.empty())
            return GetJobLogName("Verify", FProgram.CurrentVerify);
        if (!FProgram.CurrentClean.empty())
            return GetJobLogName("Cleanup", FProgram.CurrentClean);
        if (!FProgram.CurrentRest.empty())
            return GetJobLogName("Restore", FProgram.CurrentRest);
    }
    return FProgram.CurrentTask.empty() ? DefaultLogFile : GetBackupLogName(FProgram.CurrentTask);
}

void TBuMainWindow::ShowCurrentLog()
{
    ShowLog(CurrentLogName(), false);
}

void TBuMainWindow::DeleteCurrentLog()
{
    const std::string name = CurrentLogName();
    if (!XlFileExists(name)) {
        ErrorDialog(_("No log available!"));
        return;
    }
    if (!ConfirmDialog(SafeFormat(_("Delete log file \"%s\"?"), {FileNameOf(name)})))
        return;
    if (uint32_t err = XlDeleteFile(name))
        ErrorDialog(SystemErrorText(err));
}

bool TBuMainWindow::SelectLogFile(std::string& name)
{
    std::string dir = name.empty() ? std::string() : GetParentDir(name);
    if (dir.empty() || !XlDirectoryExists(dir))
        dir = FProgram.LogDir();
    const QString file = QFileDialog::getOpenFileName(this, TrQ("Load log"), QStr(dir),
                                                      TrQ("Log files") + QStringLiteral(" (*.log);;") +
                                                          TrQ("all") + QStringLiteral(" (*)"));
    if (file.isEmpty())
        return false;
    name = StdStr(file);
    return true;
}

void TBuMainWindow::SelectLogClick()
{
    std::string name;
    if (SelectLogFile(name))
        ShowLog(name, false);
}

void TBuMainWindow::ShowProgramLog(const std::string& name)
{
    const std::string file = AddPathDelimiter(FProgram.LogDir()) + name;
    if (!XlFileExists(file)) {
        ErrorDialog(_("File") + "\r\n\"" + file + "\"\r\n" + _("not found!"));
        return;
    }
    ShowPlainTextFile(MakeCaption(_("Show log file"), ""), file, QPoint(), stShow, 0xFF,
                      ProgSettings.PrinterSettings, true, name == "QvFtp.log" ? 65001 : 0);
}

void TBuMainWindow::DeleteProgramLog(const std::string& name, const std::string& question)
{
    const std::string file = AddPathDelimiter(FProgram.LogDir()) + name;
    if (!XlFileExists(file)) {
        ErrorDialog(_("File") + "\r\n\"" + file + "\"\r\n" + _("not found!"));
        return;
    }
    if (!ConfirmDialog(question))
        return;
    if (uint32_t err = XlDeleteFile(file))
        ErrorDialog(SystemErrorText(err));
}

void TBuMainWindow::DeleteOldLogsClick()
{
    TDateSelection sel = ProgSettings.LogSettings.LogDelSettings;
    const TDateTime today = Date();
    switch (sel.Mode) {
    case 1:
        sel.Date = today - 7;
        break;
    case 2:
        sel.Date = today - 28;
        break;
    case 4:
        sel.Date = IncMonth(today, -12);
        break;
    default:
        sel.Date = IncMonth(today, -6);
    }
    if (!ShowSelectDateDialog(QCursor::pos(), _("Delete Log files older than"), sel))
        return;
    const std::string folder = FProgram.LogDir();
    const int n = DeleteOldLogs(folder, sel, Now());
    const std::string count = n == 0   ? _("No files deleted")
                              : n == 1 ? _("1 file deleted")
                                       : SafeFormat(_("%u files deleted"), {n});
    InfoDialog(folder + "\r\n" + count);
}

// ---- task files

void TBuMainWindow::DeleteTaskFiles()
{
    if (LockFileExists(FProgram.SettingsDir())) {
        ErrorDialog(_("A backup is currently running.\r\nDeleting a task is not possible!"));
        return;
    }
    std::string dir = FProgram.CurrentTask.empty() ? std::string() : GetParentDir(FProgram.CurrentTask);
    if (dir.empty() || !XlDirectoryExists(dir))
        dir = FProgram.TaskDir();
    const QStringList filters = {
        TrQ("Backup tasks") + QStringLiteral(" (*.buj)"), TrQ("Restore tasks") + QStringLiteral(" (*.rsj)"),
        TrQ("Cleanup tasks") + QStringLiteral(" (*.cuj)"), TrQ("Verify tasks") + QStringLiteral(" (*.vfj)"),
        TrQ("all") + QStringLiteral(" (*)")};
    const int page = MainPage();
    QString selectedFilter = filters[page == 2 ? 1 : page == 0 ? 0 : 4];
    const QStringList files = QFileDialog::getOpenFileNames(
        this, TrQ("Delete selected tasks"), QStr(dir), filters.join(QStringLiteral(";;")), &selectedFilter);
    std::vector<std::string> remaining;
    std::string scheduled;
    for (const QString& f : files) {
        const std::string file = StdStr(f);
        bool used = false;
        for (const auto& slot : FProgram.AutoTasks)
            used = used || (slot && !slot->TaskPath.empty() && utf8::SameText(slot->TaskPath, file));
        if (used)
            scheduled += "\r\n" + FileNameOf(file);
        else
            remaining.push_back(file);
    }
    if (!scheduled.empty())
        ErrorDialog(_("The following selected backup tasks have associated time schedules\r\nand cannot be "
                      "deleted:\r\n") +
                    scheduled.substr(2));
    for (const std::string& file : remaining) {
        const std::string ext = utf8::Lower(ExtractExtension(file));
        const std::string kind = ext == "buj"   ? _("Backup task")
                                 : ext == "rsj" ? _("Restore task")
                                 : ext == "cuj" ? _("Cleanup task")
                                 : ext == "vfj" ? _("Verify task")
                                                : _("File");
        const bool current = file == FProgram.CurrentTask || file == FProgram.CurrentRest ||
                             file == FProgram.CurrentVerify || file == FProgram.CurrentClean;
        const std::string question =
            current ? SafeFormat(_("Delete currently opened %s:\r\n\"%s\"?"), {kind, file})
                    : SafeFormat(_("Delete %s\r\n\"%s\"?"), {kind, file});
        if (!ConfirmDialog(question))
            continue;
        if (uint32_t err = XlDeleteFile(file)) {
            ErrorDialog(SystemErrorText(err));
            continue;
        }
        FProgram.ForgetTaskFile(file);
    }
    FillBackupList();
}

// ---- companion programs and utilities

void TBuMainWindow::StartProgram(const std::string& program, const std::vector<std::string>& options)
{
    const std::string path = IsAbsolutePath(program) ? program : FProgram.Folders().ProgramDir + program;
    if (!XlFileExists(path)) {
        ErrorDialog(SafeFormat(_("Program \"%s\" not found!"), {path}));
        return;
    }
    // A program is started, anything else is opened by the desktop.
    std::vector<std::string> argv;
    if (GetExeType(path) == 0)
        argv = {"xdg-open", path};
    else
        argv = {path};
    argv.insert(argv.end(), options.begin(), options.end());
    const TProcessHandle pid = StartProcess(argv, GetParentDir(path));
    // nobody waits for it: it is reaped when it ends, so it leaves no zombie behind
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

void TBuMainWindow::StartRestore(bool zip)
{
    std::vector<std::string> options;
    const std::string task = FProgram.CurrentTask;
    if (!task.empty() && XlFileExists(task)) {
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(task);
        const bool ftp = ini.ReadBool("Global", "FtpBackup", false);
        const std::string dest = GetPathBeforePlaceholder(ini.ReadString("Global", "Destination", ""));
        if (zip) {
            options.push_back("/zip");
            const std::string zipName = ini.ReadString("Global", "ZipName", "");
            if (ini.ReadInteger("Global", "DestMode", 0) > 3 && zipName.find('%') == std::string::npos &&
                !zipName.empty())
                options.push_back(zipName);
        }
        if (!ftp && !dest.empty())
            options.push_back("/path:" + dest);
    } else if (zip) {
        options.push_back("/zip");
    }
    StartProgram("QvRestore", options);
}
