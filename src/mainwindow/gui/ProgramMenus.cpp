// The menus of the main window (program, logs, tools, help) and the preferences with what follows them.

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>

#include "backup/gui/BackupForm.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/QvUtilsFolders.h"
#include "foundation/QvUtilsTexts.h"
#include "foundation/XlFileUtils.h"
#include "foundation/gui/AboutInfo.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/ShowMemo.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "mainwindow/BuMainSettings.h"
#include "mainwindow/SettingsDlg.h"
#include "mainwindow/gui/AppListDlg.h"
#include "mainwindow/gui/BuMainForm.h"
#include "mainwindow/gui/BuMainUpdate.h"
#include "mainwindow/gui/PrefsDialog.h"
#include "tools/gui/ToolTaskDialogs.h"

namespace {

QAction* Item(QMenu* menu, const char* name, const QString& caption)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// Hides every tool tip of the program while the preferences switch them off.
class TToolTipFilter : public QObject
{
public:
    using QObject::QObject;
    bool Enabled = true;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!Enabled && event->type() == QEvent::ToolTip)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

TToolTipFilter* ToolTipFilter()
{
    static TToolTipFilter* filter = [] {
        auto* f = new TToolTipFilter(qApp);
        qApp->installEventFilter(f);
        return f;
    }();
    return filter;
}

} // namespace

QMenu* TBuMainWindow::ProgramMenu(const char* name) const
{
    return FMenus ? FMenus->findChild<QMenu*>(QString::fromLatin1(name)) : nullptr;
}

void TBuMainWindow::CreateProgramMenus()
{
    FMenus = menuBar();
    FMenus->setObjectName(QStringLiteral("mmMain"));
    auto guarded = [this](QAction* a, std::function<void()> f) {
        connect(a, &QAction::triggered, this, [f = std::move(f)] { GuardSlot(f); });
    };

    // program
    QMenu* program = FMenus->addMenu(TrQ("&Program"));
    program->setObjectName(QStringLiteral("mnProgram"));
    QMenu* prefs = program->addMenu(TrQ("Preferences"));
    prefs->setObjectName(QStringLiteral("pmiSettings"));
    const char* const pages[] = {N_("View ..."),         N_("Program start ..."),   N_("Shutdown ..."),
                                 N_("Copy options ..."), N_("Security copies ..."), N_("Log file ..."),
                                 N_("Printer ..."),      N_("Directories ..."),     N_("Other ...")};
    for (int i = 0; i < 9; ++i) {
        const std::string name = "pmiPrefs" + std::to_string(i);
        guarded(Item(prefs, name.c_str(), TrQ(pages[i])), [this, i] { EditSettings(i); });
    }
    program->addSeparator();
    guarded(Item(program, "pmiExportSettings", TrQ("Export")), [this] { ExportSettings(); });
    guarded(Item(program, "pmiImportSettings", TrQ("Import")), [this] { ImportSettingsClick(); });
    program->addSeparator();
    guarded(Item(program, "pmiDelete", TrQ("Delete task files ...")), [this] { DeleteTaskFiles(); });
    program->addSeparator();
    guarded(Item(program, "pmiQuit", TrQ("Quit program")), [this] { EndProgram(false); });

    // logs
    QMenu* logs = FMenus->addMenu(TrQ("&Logs"));
    logs->setObjectName(QStringLiteral("mnLogs"));
    guarded(Item(logs, "pmiShowCurrentLog", TrQ("Show log ...")), [this] { ShowCurrentLog(); });
    guarded(Item(logs, "pmiDelCurrentLog", TrQ("Delete log ...")), [this] { DeleteCurrentLog(); });
    guarded(Item(logs, "pmiSelectLog", TrQ("Show other log ...")), [this] { SelectLogClick(); });
    logs->addSeparator();
    guarded(Item(logs, "pmiShowErrorLog", TrQ("Show error log")), [this] { ShowProgramLog("QvErrors.log"); });
    guarded(Item(logs, "pmiShowFtpLog", TrQ("Show FTP log")), [this] { ShowProgramLog("QvFtp.log"); });
    guarded(Item(logs, "pmiDelFtpLog", TrQ("Delete FTP log ...")),
            [this] { DeleteProgramLog("QvFtp.log", _("Delete FTP communication log file?")); });
    guarded(Item(logs, "pmiShowMailLog", TrQ("Show mail log")), [this] { ShowProgramLog("QvSmtp.log"); });
    guarded(Item(logs, "pmiDelMailLog", TrQ("Delete mail log ...")),
            [this] { DeleteProgramLog("QvSmtp.log", _("Delete mail delivery log file?")); });
    logs->addSeparator();
    guarded(Item(logs, "pmiDeleteLogs", TrQ("Delete old log files ...")), [this] { DeleteOldLogsClick(); });

    // tools and companion programs
    QMenu* tools = FMenus->addMenu(TrQ("&Tools"));
    tools->setObjectName(QStringLiteral("mnTools"));
    guarded(Item(tools, "pmiRestoreTool", TrQ("Restore files from backup")), [this] { ShowToolsPage(); });
    guarded(Item(tools, "pmiVerifyTool", TrQ("Verify backed-up files")), [this] { ShowToolsPage(); });
    guarded(Item(tools, "pmiCleanTool", TrQ("Clean up backup directory")), [this] { ShowToolsPage(); });
    tools->addSeparator();
    guarded(Item(tools, "pmiPlaner", TrQ("Configure backup schedules")),
            [this] { StartProgram("QvPlaner", {}); });
    guarded(Item(tools, "pmiQvRestore", TrQ("Restore files")), [this] { StartRestore(false); });
    guarded(Item(tools, "pmiQvRestoreZip", TrQ("Restore from zip archive")), [this] { StartRestore(true); });
    guarded(Item(tools, "pmiStarter", TrQ("Start Backup under different account")),
            [this] { StartProgram("QvStarter", {}); });
    tools->addSeparator();
    pmUtils = tools->addMenu(TrQ("Utilities"));
    pmUtils->setObjectName(QStringLiteral("pmUtils"));
    guarded(Item(pmUtils, "pmiEditUtils", TrQ("Utility programs ...")), [this] { EditUtilities(); });
    FUtilsMenuSize = static_cast<int>(pmUtils->actions().size());
    UpdateUtilitiesMenu();
    // the tray menu reaches the same utilities, before its update check
    pmUtils->menuAction()->setObjectName(QStringLiteral("itUtils"));
    pmTaskbar->insertMenu(pmTaskbar->findChild<QAction*>(QStringLiteral("pmiCheckUpdate1")), pmUtils);

    // help
    QMenu* help = FMenus->addMenu(TrQ("&Help"));
    help->setObjectName(QStringLiteral("mnHelp"));
    guarded(Item(help, "pmiHelpOverview", TrQ("Overview")), [] { OpenHelpTopic(""); });
    guarded(Item(help, "pmiHelpContext", TrQ("Help on this page")), [this] {
        static const char* const topics[] = {"qv-panel.html", "qv-auto.html", "qv-panel.html#rest",
                                             "qv-sched.html"};
        const int page = MainPage();
        OpenHelpTopic(page >= 0 && page < 4 ? topics[page] : "qv-panel.html");
    });
    guarded(Item(help, "pmiLicense", TrQ("License")), [] { OpenLicenseTopic(); });
    guarded(Item(help, "pmiVersion", TrQ("Version")), [] { ShowVersionInfo(dmActiveForm); });
    guarded(Item(help, "pmiChangelog", TrQ("Changelog")), [this] { ShowChangelog(); });
    guarded(Item(help, "pmiReferences", TrQ("References")), [] { ShowReferences(dmActiveForm); });
    help->addSeparator();
    // the maker's web pages: this build knows no address of them
    MarkWithoutWebAddress(Item(help, "pmiHomepage", TrQ("Homepage")));
    MarkWithoutWebAddress(Item(help, "pmiDonate", TrQ("Donate")));
    MarkWithoutWebAddress(Item(help, "pmiDownload", TrQ("Download")));
    help->setToolTipsVisible(true);
    guarded(Item(help, "pmiCheckUpdate", TrQ("Check for update ...")), [this] {
        if (FUpdates)
            FUpdates->CheckForUpdate();
    });
    help->addSeparator();
    guarded(Item(help, "pmiDefaultPos", TrQ("Set to default position")), [this] { ResetWindows(1); });
    guarded(Item(help, "pmiDefaultSize", TrQ("Set to default size")), [this] { ResetWindows(2); });

    ToolTipFilter()->Enabled = ProgSettings.ViewSettings.ShowToolTips;
}

void TBuMainWindow::ApplyViewSettings()
{
    const TQvViewSettings& v = ProgSettings.ViewSettings;
    if (v.WindowActions & (1u << waToolTips))
        ToolTipFilter()->Enabled = v.ShowToolTips;
    RefreshBackupList();
}

void TBuMainWindow::EditSettings(int index)
{
    const std::string oldSettingsFile = SettingsFile;
    TPrefsContext context;
    context.SettingsDir = FProgram.SettingsDir();
    context.DefaultIniDir = AddPathDelimiter(FProgram.Folders().AppDataDir) + "Vastrel6/";
    context.DefaultTaskDir = FProgram.DefTaskDir;
    context.TaskDir = FProgram.TaskDir();
    context.ProgramTempDir = GetProgTempDir();
    context.DocumentsDir = FProgram.Folders().DocumentsDir;
    context.ProgramPath = FProgram.Folders().ProgramDir + "Vastrel";
    context.SelectDefaultTask = [this](std::string& task) { return BackupForm().GetDefaultTask(task); };
    context.SettingsFolderMoved = [this](const std::string& dir, TIniLoc loc) {
        FProgram.MoveSettingsFolder(dir, loc);
    };
    if (!ShowPrefsDialog(index, ProgSettings, context, this))
        return;
    FProgram.ApplySettings(oldSettingsFile);
    // the update check and its proxy are kept in the configuration file
    if (ProgSettings.StartSettings.UpdateChg && FUpdates) {
        FUpdates->Control().SaveUpdateSettings(ProgSettings.StartSettings);
        ProgSettings.StartSettings.UpdateChg = false;
    }
    ApplyViewSettings();
}

void TBuMainWindow::ShowChangelog()
{
    // the name of the file follows the language of the program
    const std::string file = FProgram.Folders().ProgramDir + _("changelog-e.txt");
    if (!XlFileExists(file)) {
        ErrorDialog(_("File") + "\r\n\"" + file + "\"\r\n" + _("not found!"));
        return;
    }
    ShowPlainTextFile(MakeCaption(_("Changelog"), ""), file, QPoint(), stShow, 0xFF,
                      ProgSettings.PrinterSettings, false, 65001);
}

void TBuMainWindow::ResetWindows(int flags)
{
    if (flags & 1) {
        move(50, 50);
        if (FBackupForm)
            FBackupForm->SetDefaultPos();
        ResetRestorePosition();
        ResetVerifyPosition();
        ResetCleanupPosition();
    }
    if (flags & 2) {
        resize(FProgram.DefWidth, FProgram.DefHeight);
        if (FBackupForm)
            FBackupForm->SetDefaultSize();
    }
}

void TBuMainWindow::UpdateUtilitiesMenu()
{
    UpdateAppMenu(pmUtils, FUtilsMenuSize, FProgram.AppList,
                  [this](const std::string& path) { StartProgram(path, {}); });
}

void TBuMainWindow::EditUtilities()
{
    if (ShowAppListDialog(QCursor::pos(), _("Edit list of utility programs"), FProgram.Folders().ProgramDir,
                          FProgram.AppList))
        UpdateUtilitiesMenu();
}
