#pragma once
// The main window: page buttons on the left and the pages "Data backups" (the list of backup tasks
// with the panel of the selected task), "Backup schedules" (the sixteen automatic-task slots), "Tools"
// and "Task Scheduler"; the tray icon with its menu; the schedule timer; the log viewer; the requests
// of a second start of the program. The program control (TBuMainForm) holds the data; runs go to a
// thread of their own while this window stays usable.

#include <QMainWindow>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mainwindow/BuMain.h"
#include "mainwindow/BuMainInstance.h"
#include "mainwindow/TaskPanelData.h"

class QAction;
class QCheckBox;
class QIcon;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QSocketNotifier;
class QStackedWidget;
class QSystemTrayIcon;
class QTimeEdit;
class QTimer;
class QToolButton;
class QTreeWidget;
class TBackupForm;
class TRunTasks;
class TUpdateHandler;
class TSchedulerPage;

class TBuMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit TBuMainWindow(TBuMainForm& program, QWidget* parent = nullptr);
    ~TBuMainWindow() override;

    // ---- pages
    void SetMainPage(int index);
    void ShowBackupPage();
    void ShowAutoBackups(int index);
    // index: -1 the active tab, 0..2 the restore, verify or cleanup tab.
    void ShowToolsPage(int index = -1);
    class TToolTaskPage* ToolsPage() const { return FToolsPage; }
    // Shows the Task Scheduler page with the scheduled task at folder index taskNr (the first one when
    // there is none); without a scheduler an error box says why instead.
    void ShowSchedulerPage(int taskNr = -1);
    int MainPage() const;
    TSchedulerPage* SchedulerPage() const { return FSchedPage; }
    // A scheduled task for the task file(s) (comma-separated); false when the wizard was cancelled.
    bool NewScheduledTask(const std::string& taskName);
    // Opens a verify, restore or cleanup task file in its tool; false when it could not.
    std::function<bool(const std::string& taskFile)> OnOpenToolTask;

    // ---- the backup list and the panel of the selected task
    void RefreshBackupList();
    void AddToBackupList(const std::string& fileName);
    bool ShowTaskInfo(const std::string& task);
    // The folder index of the scheduled task that the panel's scheduler picture stands for (-1 none).
    int SchedImageTag() const { return FSchedImageTag; }
    // The panel's option picture of kind.
    QToolButton* OptionPicture(TTaskPicture kind) const { return FPictures[kind]; }
    // The fields of the panel changed in place and written into the task file.
    void meBackupDescDblClick();
    void paTaskLogClick();
    std::vector<int> SelectedEntries() const;
    // The task files of the selected lines (comment lines left out).
    std::vector<std::string> SelectedTaskFiles() const;
    void SelectEntries(const std::vector<int>& rows);
    // The commands of the list (buttons and menu).
    void bbBuOpenClick();
    void bbCommentClick();
    void bbBuSortClick();
    void MoveSelected(bool up);
    void bbBuRemoveClick();
    void bbBuRemAllClick();
    void bbBuViewLogClick();
    void bbBuAddScheduleClick();
    void bbBuStartClick();
    // "Task Scheduler": a scheduled task that runs the selected tasks; "Shortcut": a desktop shortcut
    // that starts them.
    void bbBuSchedulerClick();
    void bbBuShortcutClick();
    // The task editor: a new task from the selected one's destination, and the selected task on a page.
    void bbBuNewClick();
    // A new task that backs up the profile of the Thunderbird mail client; it goes on top of the list
    // and opens in the editor.
    void pmiTbNewTaskClick();
    void EditCurrentTask(int pageIndex);
    // The menu of the backup list (the list's commands).
    QMenu* BackupListMenu() const { return pmBackupList; }
    // The editor window of this program (made on first use; it keeps its settings while the program runs).
    TBackupForm& BackupForm();

    // ---- the schedule page
    void ShowAutoTask(int index);
    void StoreAutoTask(int index);
    void ChangeAutoStart(TAutoStart kind, bool force);
    void UpdateSchedules(int selIndex);
    bool AddSchedule(const std::string& taskName, bool noPrompt);
    // "Settings" of the slot's alternating schedule.
    void bbAltSchedClick();
    int AutoTaskNr() const { return FAutoTaskNr; }

    // ---- logs
    void ShowLog(const std::string& logName, bool modal);

    // ---- runs
    bool BackupIsRunning() const { return FRunning; }
    // Runs work on the run thread; done gets its result on this window's thread.
    void StartRun(std::function<int()> work, std::function<void(int)> done = {});
    // The start dispatcher of an interactive or automatic start (after InitProgram).
    void Dispatch();
    // Opens a task file handed over by another start: a verify, restore or cleanup task in its tool, a
    // backup task in the editor; the window comes to the front.
    void OpenTaskFile(const std::string& fileName);
    // A task file handed over while a run lasted: opened when the run is over.
    std::string OpenTaskName;
    // The schedule timer's tick.
    void tmScheduleTimer();
    QTimer* ScheduleTimer() const { return tmSchedule; }
    TRunTasks* ParallelRun() const { return FRunTasks.get(); }

    // ---- tray
    QSystemTrayIcon* TrayIcon() const { return FTray; }
    QMenu* TrayMenu() const { return pmTaskbar; }
    void BuildTaskMenu();
    // "Start backups" of the tray menu (tag 0 all "By request" slots, else slot tag): asks at the mouse
    // whether to back up, optionally followed by standby or hibernation, then runs.
    void itStartBackupClick(int tag);
    // The information window of the tray with the schedules of all slots; its "Control Panel" shows
    // the window.
    void ShowScheduleInfo();
    // Closes the window to the background (true) or for good (false).
    void EndProgram(bool standby);
    // The power commands of the tray menu: with the logoff backups first (on the run thread), or at once.
    void PowerWithBackup(TDownMode mode);
    void SuspendWithBackup(TSuspendMode mode);
    void PowerNow(TDownMode mode);
    // The tray icon while a task runs: id 'B' backup, 'C' cleanup, 'R' restore, 'V' verify.
    void StartIconAnimate(char id);
    void StopIconAnimate(bool isBackup);
    void SetProgressInfo(const std::string& action, const std::string& name, int progress);
    int IconFrame() const { return FIconCnt; }
    bool IconAnimating() const;
    QIcon CurrentTrayIcon() const;
    // The resting tray icon of a style (0 white arrow, 1 yellow arrow, 2 old style).
    QIcon RestingTrayIcon(int style) const;

    // ---- the end of the session
    // The desktop ends the session (logoff true) or shuts down. With logoff backups configured the
    // program holds the end back, runs them, and then ends the session itself; false when it held
    // the end back.
    bool SessionEnding(bool logoff);

    // ---- sleep and resume
    // Follows the system's sleep signals (nullptr: none).
    void WatchSleep(class TSleepWatch* watch);
    // Before the suspend the schedule timer stops; after the resume tmResume waits the configured
    // start-up delay, then lets the schedule timer run again and makes the weekly update check.
    void SystemSuspending();
    void SystemResumed();
    QTimer* ResumeTimer() const { return tmResume; }

    // ---- the single instance
    void SetInstanceServer(TInstanceServer* server);
    void HandleRequest(std::unique_ptr<TInstanceRequest> request);

    // ---- the update check
    TUpdateHandler* Updates() const { return FUpdates; }

    // Called when the window ends the program (the application quits).
    std::function<void()> OnEndProgram;

    // ---- program menus and their commands (ProgramMenus.cpp, ProgramCommands.cpp)
    // The preferences dialog on page index (0 view … 8 other) and what follows it.
    void EditSettings(int index);
    // The question of a first start: the default preferences or formerly exported ones ("Import"),
    // and with the ticked option the preferences on their copy-options page afterwards.
    void AskFirstStart();
    QMenu* ProgramMenu(const char* name) const;
    // Puts the windows back: bit 1 their default positions (this window at 50, 50), bit 2 their designed
    // sizes.
    void ResetWindows(int flags);
    // "Reset program" of the tray menu: the windows at their default places and sizes, the stored
    // place too, the autostart entry renewed, and this window shown.
    void ResetProgram();

private:
    void CreateProgramMenus();
    void ApplyViewSettings();
    void ExportSettings();
    bool ImportSettings(bool withPrefs);
    void ImportSettingsClick();
    void DeleteTaskFiles();
    std::string CurrentLogName() const;
    void ShowCurrentLog();
    void DeleteCurrentLog();
    void SelectLogClick();
    bool SelectLogFile(std::string& name);
    void ShowProgramLog(const std::string& name);
    void DeleteProgramLog(const std::string& name, const std::string& question);
    void DeleteOldLogsClick();
    void StartProgram(const std::string& program, const std::vector<std::string>& options);
    void StartRestore(bool zip);
    void EditUtilities();
    void UpdateUtilitiesMenu();
    void ShowChangelog();
    QMenuBar* FMenus = nullptr;
    QMenu* pmUtils = nullptr;
    int FUtilsMenuSize = 0;

public:
protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControls();
    QWidget* CreateBackupPage();
    void CreateBackupListMenu();
    QWidget* CreateSchedulePage();
    QWidget* CreateToolsPage();
    QWidget* CreateSchedulerPage();
    void CreateTray();
    void AddPowerMenus();
    void AddIconStyleMenu();
    void AddShowMenu();
    void ChooseTrayIconStyle(int style);
    void InstallInfoPanelEditing();
    void AnimateTick();
    void FillBackupList();
    void ClearTaskInfo(const std::string& nameText);
    void EnableTaskButtons(bool shown);
    void UpdateRunState();
    void UpdateQuitCaptions();
    void UpdateAutoFlags();
    void UpdateSlotVisibility(TAutoStart kind);
    void SlotTimeChanged();
    void RunTasksInChildren(const std::vector<std::string>& tasks, bool parallel, TInteraction mode);
    // The cases of an interactive start: run the command line's tasks and end, edit a task, show the
    // window (toolCode 1..3: on that tool's tab), or end.
    void StartRunAndClose();
    void StartEdit(const std::string& task);
    void StartWindow(const std::string& task, int toolCode);
    // A lock file that a run left behind: an active slot's task is reported, any other task offered
    // for a catch-up run (in mode); then goes on.
    void CheckLeftLockFile(TInteraction mode, std::function<void()> then);
    // Opens OpenTaskName once no run lasts; true when there was one.
    bool OpenPendingTask();
    void FinishRequest();
    void StoreWindowPos();

    TBuMainForm& FProgram;
    TUpdateHandler* FUpdates = nullptr;
    bool FRunning = false;
    bool FAtShowing = false;
    bool FEnding = false;
    bool FGoStandby = false;
    bool FCanEndSession = false;
    int FAutoTaskNr = -1;
    TAutoStart FAutoMode = asNone;
    std::thread FRunThread;
    std::unique_ptr<TRunTasks> FRunTasks;
    std::shared_ptr<std::atomic<int>> FInfoGeneration;
    std::vector<std::unique_ptr<TInstanceRequest>> FPendingRuns;
    TInstanceServer* FServer = nullptr;
    QSocketNotifier* FNotifier = nullptr;
    class TSleepWatch* FSleepWatch = nullptr;
    QSocketNotifier* FSleepNotifier = nullptr;
    std::vector<int> FSchedSlots; // slot numbers of the info panel's schedule lines
    std::unique_ptr<TBackupForm> FBackupForm;
    TSchedulerPage* FSchedPage = nullptr;
    int FDestKind = 0; // destination of the task shown: 0 folder, 1 zip file, 2 FTP
    class TToolTaskPage* FToolsPage = nullptr;

    // left column and title bar
    QPushButton* sbBackup;
    QPushButton* sbAuto;
    QPushButton* sbTools;
    QPushButton* sbScheduler;
    QPushButton* sbExit;
    QPushButton* sbErrorStatus;
    QCheckBox* cbSysTray;
    QLabel* laTitle;
    QStackedWidget* pcMain;
    QLabel* laStatus;

    // backup page
    QListWidget* lbMyBackups;
    QPushButton* bbBuNew;
    QPushButton* bbBuOpen;
    QPushButton* bbBuEdit;
    QPushButton* bbComment;
    QPushButton* bbBuSort;
    QPushButton* bbBuUp;
    QPushButton* bbBuDown;
    QPushButton* bbBuRemove;
    QPushButton* bbBuRemAll;
    QPushButton* bbBuStart;
    QPushButton* bbBuViewLog;
    QPushButton* bbBuAddSchedule;
    QPushButton* bbBuEditSchedule;
    QPushButton* bbBuScheduler;
    QPushButton* bbBuShortcut;
    QMenu* pmBackupList;
    QAction* pmiBuRun;
    QAction* pmiBuEdit;
    QLabel* laTaskName;
    // the option pictures beside the task name (imgMode … imgSched); the scheduler picture stands for
    // the scheduled task at folder index FSchedImageTag (-1 none)
    QToolButton* FPictures[tpCount] = {};
    int FSchedImageTag = -1;
    QPlainTextEdit* meBackupDesc;
    QLineEdit* edDestination;
    QLabel* paDestHint;
    QLabel* laMethod;
    QLabel* laBackupMode;
    QLabel* paTaskLog;
    QLabel* laLastBackup;
    QListWidget* lbTimeSched;

    // schedule page
    std::vector<QToolButton*> FSlotButtons;
    QLabel* gbAutoCaption;
    QLineEdit* edAutoTask;
    QComboBox* cbAutoStart;
    QLabel* laAutoAt;
    QTimeEdit* dtpAutoTime;
    std::vector<QCheckBox*> FWeekdays;
    QWidget* gbWeekdays;
    QCheckBox* cbRunIfMissed;
    QComboBox* cbAutoEnd;
    QComboBox* cbPriority;
    QLabel* LastAutoBuTime;
    QLabel* LastBackupStatus;
    QLabel* laSchedInfo;
    QPushButton* bbAltSched;
    QPushButton* bbLoadAutoTask;
    QPushButton* bbRemTask;
    QPushButton* bbEditTask;
    QPushButton* btbRunAuto;
    QPushButton* bbShowLog;
    QTreeWidget* lvSchedules;
    QPushButton* bbSchedList;

    // tray and timers
    QSystemTrayIcon* FTray = nullptr;
    QMenu* pmTaskbar;
    QMenu* itStartBackup;
    QTimer* tmSchedule;
    QTimer* tmResume;
    QTimer* tmStart = nullptr;
    char FIconId = 'B';
    int FIconCnt = 0;
    std::string FProgressInfo;
};

// The first-start question: button 0 "Default", 1 "Import", +256 with "Customize the program
// preferences" ticked (it starts ticked), -1 for Cancel.
int FirstStartChoice(const std::string& title);

// Whether the start shows the splash window: not when switched off ("/hide", the preference "Without
// splash screen") nor for a start that names a task to run, unless it is opened for editing.
bool StartsWithSplash(const TBuMainForm& program);

// Runs the main program with its window for args (args[0] the program): the single-instance rule, the
// start dispatcher and the event loop; returns the process exit code.
int RunMainWindow(int& argc, char** argv, const std::vector<std::string>& args,
                  const TProgramFolders& folders, IPowerActions& power);
