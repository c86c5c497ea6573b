#pragma once
// The task editor's window: the frame of pages, panels and menus that edits one backup task (the
// model TTaskSettings), its values before any task is loaded, its shortcut keys, its re-translation
// after a change of language, the default position and size commands, the drive-identifier texts,
// the window state kept in the settings file, and the desktop shortcuts that start tasks.
//
// The editor's pages fill the frame's panels; the handlers that belong to them are virtual members
// here, so that the keys and menus of the frame reach them.

#include <QMainWindow>
#include <QPoint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backup/EngineInterfaces.h"
#include "backup/TaskEditor.h"
#include "backup/TaskSettings.h"
#include "foundation/BuConsts.h"
#include "foundation/HListBox.h"
#include "foundation/gui/ShowMessageDlg.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class TMemIniFile;
class THistoryMenu;
class TEditorDialogs;
class TZeigFortschritt;

enum TWindowState
{
    wsNormal,
    wsMinimized,
    wsMaximized
};

// The editor's window state as the settings file keeps it.
struct TFormProps
{
    TFormPos FormPos;
    int32_t CWidth = 0;  // width of paRight in thousandths of the client width; 0 = not stored
    int32_t SHeight = 0; // height of pnSelections in thousandths of the height of pcMain; 0 = not stored
    TWindowState ws = wsNormal;
    bool UseDefault = false;
};

// The number before the per-mille sign of a stored panel size; 0 when the text is no such number.
int32_t ReadPerMille(const std::string& text);
// The stored form: the number followed by the per-mille sign.
std::string PerMilleText(int32_t value);

// Opens the verify tool preset to verify a task's backup ("Verify backup ..."). The verify tool lives
// above the editor: the program registers this at start-up; without it the command is disabled.
using TVerifyBackupHook = std::function<void(const struct TVerifyBackupRequest& request, QWidget* parent)>;
void SetVerifyBackupHook(TVerifyBackupHook hook);

class TBackupForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TBackupForm(QWidget* parent = nullptr);
    ~TBackupForm() override;

    // --- the task being edited
    TTaskSettings Task;
    TBuStatus BuStatus = bsOK;
    TFormProps UForm;
    THistoryList TaskList; // the recently opened tasks

    // --- state of the editor (values before any task is loaded)
    std::string CmdZip, BuDir, ReplSourceDrv;
    int LastIndex = -1;
    bool FirstInit = true;
    bool NoAutoUpdate = false, TempProt = false, ExDirChanged = false, SortDirs = false, Encrypt = false;
    bool DoBackup = true;
    int ActMode = 0, TempMode = 0, SpecMode = 0, BuAction = 0, WatchdogCount = 0, ShowPageIndex = 0;
    int CmdProtMode = -1;
    TFileSystem SourceType = fsNotAvail;
    int MinHeight = 0, MinWidth = 0, DefWidth = 0, DefHeight = 0;
    int Pcw = 0, Psh = 0;
    int IncludeItem = -1, ExcludeItem = -1;

    // --- editor operations of the frame
    void UpdateLanguage();
    void SetDefaultPos();
    void SetDefaultSize();
    void UpdateDriveIdTexts();
    void LoadFromIni(TMemIniFile& AIniFile);
    void SaveToIni(TMemIniFile& AIniFile);
    void SetEditStatus(TEditStatus AStatus);
    void ShowTaskCaption();
    // The totals of the whole task and of the shown source folder.
    void ShowSelectionTotals();
    void ShowBackupModeSelection();
    void UpdateTaskControls();
    void ArrangeDestControls();
    // Shows the model in the controls (a task was loaded or reset).
    void ShowTask();
    // The saved file-type lists (combo box FilterListe), for the file-type page.
    int FilterListCount() const { return static_cast<int>(FilterLists.size()); }
    const TExtensionList& FilterList(int i) const { return *FilterLists.at(static_cast<size_t>(i)).second; }
    std::string FilterListName(int i) const;
    void AddFilterList(const std::string& name, std::unique_ptr<TExtensionList> list);

    // --- entry points of the main program
    // Opens the editor modally on a task file at a main page; the task's file when one exists after
    // the editor closed, else "".
    std::string EditBackupTask(const std::string& ATaskName, int APageIndex);
    // A new task (through the wizard when the settings ask for it) with a proposed destination; the
    // saved task's file or "".
    std::string NewBackupTask(const std::string& ADir, bool AFtp, const TFtpParams& AFtpPar);
    // Lets the user choose the program's default task; false when cancelled.
    bool GetDefaultTask(std::string& ADefaultTask);
    // Shows the editor modally and returns when it is closed.
    void ExecModal();

    // --- file commands and state (the logic is TTaskEditor's)
    TTaskEditor& Editor() { return *FEditor; }
    // Replaces the dialogs of the commands (tests answer the file choosers).
    void SetDialogs(std::unique_ptr<TEditorDialogs> dialogs);
    void NewTaskItemClick();
    void OpenTaskItemClick();
    void OpenDefaultItemClick();
    void SaveTaskItemClick();
    void SaveTaskAsItemClick();
    void ImportItemClick();
    void ExportItemClick();
    void ResetCountItemClick();
    void LoadFromListClick(const std::string& FileName);
    // A new task from the wizard's answers; the wizard's modal result (6 done, 7 configure, 2 cancel).
    int NewTaskFromWizard(const std::string& ADest, bool AFtp, const TFtpParams& AFtpPar);
    // The wizard; replaceable (tests).
    std::function<int(TBackupTask&)> RunWizard;
    // A free automatic-task slot for the wizard's schedule (-1 none); empty: no schedules.
    std::function<int()> FreeAutoTask;
    // "New for Thunderbird ...": writes a task for the mail client's profile; TaskName is the proposed
    // and then the written file. False when a choice was cancelled.
    bool NewTbTask(std::string& TaskName);
    // Reloads the editor from the model after a command.
    void TaskChanged();

    // --- runs from the editor
    // Where runs report to the program; nullptr = the editor's own host with the program's folders.
    IRunHost* RunHost = nullptr;
    // The program's progress window; nullptr = the editor's own.
    TZeigFortschritt* ProgressWindow = nullptr;
    // Runs the task in the editor (ATaskName empty) or the given task file; DoBackup false simulates.
    TBuResult StartDirectBackup(const std::string& ATaskName);
    void StartBtnClick();
    void itmSimBackupClick();

    // --- task log viewer
    bool ShowProt(const std::string& LogName, bool AllowEdit);
    void ProtView(bool CheckMode, bool AllowEdit);
    void ProtViewClick();
    void ProtDelClick();
    void ViewLogFileItemClick();

    // --- desktop shortcuts that start tasks (the program's executable with /force)
    void CreateShortcut(const std::string& ATaskName);
    void CreateMultiShortcut(const std::string& AName, const std::string& ADesc,
                             const std::string& ATaskNames);

    // The main window's hooks: the progress window's reset commands and the automatic-task slots that
    // hold a task, as "n: name" items (comma text).
    std::function<void()> ResetProgressPosition;
    std::function<void()> ResetProgressSize;
    std::function<std::string()> AutoTaskList;

    // --- pages and panels
    QTabWidget* pcMain;
    QWidget* tsDirectories;
    QWidget* tsSettings;
    QWidget* tsOptions;
    QSplitter* spMain;
    QTabWidget* pcTools;
    QWidget* tsToolDirs;
    QWidget* tsToolTypes;
    QWidget* paRight;
    QSplitter* spRight;
    QListWidget* SelectedDirBox;
    QWidget* pnSelections;
    QTabWidget* pcSelection;
    QWidget* tsSubDirs;
    QWidget* tsFiles;
    QWidget* tsTypes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    // Handles a key of the form; true when it acted on it.
    bool FormKeyDown(int key, Qt::KeyboardModifiers shift);
    void FormHelp();
    void ShowSelectionPage(QWidget* page);
    bool ShowToolPage(QWidget* page);
    // Shows the selected source folder (the first available one when none is selected) with
    // ShowSourceSelection, keeping it selected; nothing without source folders.
    void ShowCurrentSelection(bool ShowStatus, bool Force, bool Tree);

    // Handlers of the editor's pages that the keys and menus of the frame call.
    virtual void ApplyDirFilterBtnClick();
    virtual void pmiBackupPreviewClick();
    virtual void EditDirFilterBtnClick();
    virtual void FilterBtnClick();
    virtual void ExtFilterBtnClick();
    virtual void FilterListeChange();
    virtual void UpdateItemClick();
    virtual void paDriveIdClick();
    virtual void ShowFileSettings();
    // Shows source folder AIndex on the selection pages: when it is ticked and its counts are out of
    // date (or Force), its file types are counted anew first (in the status window with ShowStatus);
    // Tree rebuilds its sub-folder tree; without Keep the list's selection is cleared afterwards. An
    // unavailable folder is shown without tree and not kept. A negative AIndex empties the tree.
    // Showing never marks the task changed.
    virtual void ShowSourceSelection(int AIndex, bool ShowStatus = true, bool Force = true, bool Tree = true,
                                     bool Keep = true);
    void itmHelpBackupClick();
    void itmHelpOverviewClick();
    void itLicenseClick();
    void InfoItemClick();
    void HomepageItemClick();
    // Shows the option page Index of the main page "Other options".
    void pmiLogfileItemClick();
    void pmiTaskDescClick();
    // Opens the verify tool on the task's backup.
    void itmVerifyBackupClick();
    // Opens a page of the help (the desktop's browser).
    virtual void OpenHelp(const std::string& topic);

    // The preview of the current source line's selection.
    void ShowSelectionPreview(const std::string& Title, bool Excluded, bool ArchiveTest, bool ToBackup);

    // --- controls
    QLabel* laTask;
    QToolButton* sbMenu;
    QToolButton* LoadListBtn;
    QMenu* pmMain;
    QMenu* itmTasks;
    QMenu* pmFiles;
    QMenu* pmHelper;
    QAction* itmHelpBackup;
    QAction* itmHelpOverview;
    QAction* itLicense = nullptr;
    QAction* itVersion = nullptr;
    QAction* HomepageItem = nullptr;
    QAction* pmiLogfileItem = nullptr;
    QAction* pmiTaskDesc = nullptr;
    QAction* itmVerifyBackup = nullptr;
    QLineEdit* edFolder;
    QPushButton* btFolder;
    QPushButton* AddBtn;
    QComboBox* FilterListe;
    QRadioButton* rbExcludeDirs;
    QRadioButton* rbIncludeDirs;
    QPushButton* FilterBtn;
    QDateTimeEdit* FromDate;
    QDateEdit* ToDate;
    QRadioButton* IncludeRB;
    QRadioButton* ExcludeRB;
    QLabel* lblSum;
    QWidget* DestPanel;
    QTabWidget* pcDest;
    QWidget* tsWin;
    QWidget* tsFtp;
    QComboBox* BuZiel;
    QPushButton* btnDir;
    QLabel* laFtpServer;
    QGroupBox* gbDestMode;
    QRadioButton* rbDrives;
    QRadioButton* rbZipDir;
    QLabel* paDriveId;
    QGroupBox* gbMethod;
    QComboBox* BuModeCB;
    QStackedWidget* pcMethod;
    QCheckBox* cbCopySummary;
    QCheckBox* cbAltStreams;
    QCheckBox* cbCopyPerms;
    QCheckBox* cbNoAttributes;
    QCheckBox* cbCreationTime;
    QGroupBox* gbSync;
    QLabel* paTaskLog;
    // file processing and commands
    QGroupBox* gbFile;
    QPushButton* NewBtn;
    QPushButton* OpenBtn;
    QPushButton* SaveBtn;
    QPushButton* SaveAsBtn;
    QPushButton* StartBtn;
    QPushButton* bbShortcut;
    QPushButton* sbAuto;
    QPushButton* sbScheduler;
    QPushButton* ProtBtn;
    QPushButton* bbBack;
    QPushButton* btnFTP;
    QAction* NewTaskItem;
    QAction* TbTaskItem;
    QAction* OpenTaskItem;
    QAction* OpenDefaultItem;
    QAction* SaveTaskItem;
    QAction* SaveTaskAsItem;
    QAction* ImportItem;
    QAction* ExportItem;
    QAction* itmStartBackup;
    QAction* itmSimBackup;
    QMenu* itmLogs;
    QAction* ProtViewItem;
    QAction* ProtDelItem;
    QAction* ViewLogFileItem;
    QMenu* itmDesktop;
    QAction* itmThisTask;
    QAction* itmSeveralTasks;
    QMenu* itmSchedTasks;
    QAction* itmNewSched;
    QAction* itmEditSched;
    QAction* ResetCountItem;
    QAction* itmDefaultSize;
    QAction* FileExit;

    // --- destination, settings and option pages
public:
    // The program's mail component for the mail dialog's test; nullptr = no test mail.
    class TmMailer* Mailer = nullptr;
    // After a change of the source folder list: the method is checked against the folders and the
    // option states follow (marks the task changed).
    void ApplyBackupMethodClick();
    // Shows the option page of the list entry Index of "Other options" loaded from the task.
    void ShowOptionPage(int Index);
    // The AES key strength for a run with the password in use.
    int GetKeyMode(const std::string& ActPwd) const;
    // Inserts a placeholder into the destination at the caret position last recorded (the end when
    // none is) and focuses the destination box.
    void InsertDestinationPlaceholder(const std::string& Placeholder);
    // What a query of the destination finds: its file system, its description and its volume name.
    struct TDestinationFacts
    {
        TFileSystem Fs = fsNotAvail;
        std::string Text, Volume;
    };
    using TDestinationProbe = std::function<TDestinationFacts(const std::string&)>;
    // The query behind the destination's file system and hint; it runs on worker threads, so a share
    // that does not answer does not stop the window (tests give one that blocks).
    void SetDestinationProbe(TDestinationProbe probe);
    // True while the answer for the destination last asked about has not arrived.
    bool DestinationQueryPending() const { return FDestPending; }
    // What a query of the first source folder finds: its file system and whether a snapshot of it
    // can be made.
    struct TSourceFacts
    {
        TFileSystem Fs = fsNotAvail;
        bool VssAvailable = false;
    };
    using TSourceProbe = std::function<TSourceFacts(const std::string&)>;
    // What the check of a source folder of a loaded task finds: where it is now (a labelled volume may
    // be mounted elsewhere), whether it can be listed, whether it lies on removable media.
    struct TFolderCheck
    {
        std::string Found;
        bool Available = false;
        bool Removable = false;
    };
    using TFolderChecker =
        std::function<TFolderCheck(const std::string& path, const std::string& volume, bool noVolCheck)>;
    // The queries behind the first source's facts and the source folders of a loaded task; they run
    // on worker threads, so a share that does not answer does not stop the window (tests give ones
    // that block).
    void SetSourceProbe(TSourceProbe probe);
    void SetFolderChecker(TFolderChecker checker);
    // True while the first source's facts or the check of a loaded task's folders are under way.
    bool SourceQueryPending() const { return FSourcePending || FFoldersPending; }

protected:
    QWidget* tsSingle;
    QWidget* tsZip;
    QRadioButton* rbSingle;
    QRadioButton* rbZip;
    QRadioButton* rbOrigin;
    QRadioButton* rbOneDir;
    QRadioButton* rbRoot;
    QRadioButton* rbOneZip;
    QRadioButton* rbZipRoot;
    QRadioButton* rbZipOrg;
    QWidget* pnZip;
    QLineEdit* ZipNameEdit;
    QPushButton* PhZipBtn;
    QComboBox* cbZipSize;
    QGroupBox* gbBuMode;
    QCheckBox* UseArchivCB;
    QCheckBox* ResArchivCB;
    QCheckBox* cbArchFile;
    QPushButton* btnCompare;
    QGroupBox* gbProcess;
    QCheckBox* cbCompress;
    QCheckBox* cbZipCompress;
    QPushButton* TypBtn;
    QLabel* laNoComp;
    QListWidget* NoCompList;
    QWidget* pnCrypt;
    QCheckBox* cbEncrypt;
    QCheckBox* cbFixPwd;
    QPushButton* btnCryptPassword;
    QWidget* pnZipEnc;
    QRadioButton* rbEnc128;
    QRadioButton* rbEnc256;
    QRadioButton* rbEncAuto;
    QCheckBox* cbEncNames;
    QGroupBox* gbOther;
    QCheckBox* cbDelDir;
    QCheckBox* cbVerify;
    QCheckBox* cbUseVss;
    QCheckBox* cbSourceDelete;
    QPushButton* btnAccount;
    QComboBox* cbSync;
    QRadioButton* rbSyncBefore;
    QRadioButton* rbSyncAfter;
    QCheckBox* cbSyncRecycle;
    QGroupBox* gbSecure;
    QCheckBox* KeepBakCB;
    QPushButton* BakNameBtn;
    QCheckBox* KeepSyncCB;
    QPushButton* SyncNameBtn;
    QGroupBox* gbExtProg;
    QCheckBox* cbPreC;
    QCheckBox* cbPostC;
    QPushButton* ExtBtn;
    QGroupBox* gbMail;
    QCheckBox* cbMail;
    QPushButton* MailBtn;
    QGroupBox* gbMisc;
    QListWidget* lbOptions;
    QStackedWidget* pcOptions;
    QPushButton* btnApply;
    // The controls of the option pages and the states of the option rules (owned by the form).
    struct TOptionPageControls;
    TOptionPageControls* FOpt = nullptr;

    // Builders, texts and bindings of the pages.
    void CreateDestControls(QWidget* parent, class QBoxLayout* layout);
    void CreateSettingsControls();
    void CreateOptionControls();
    void CreateOptionPages();
    void TranslateDestTexts();
    void TranslateSettingsTexts();
    void TranslateOptionTexts();
    void BindDestControls();
    void BindSettingsControls();
    void BindOptionControls();
    void BindOptionPages();
    // Shows the task's settings in the controls of the three pages and the rules' states.
    void ShowPages();
    // A task was loaded or reset: the states of all rules anew, and the destination asked about.
    void ShowTaskPages();
    void ApplyOptionStates();
    void ShowOptionTask();
    void ApplyOptionPageStates();
    struct TOptionFacts PageFacts();
    // Runs a rule of the option states on the task and shows the result.
    enum TPageRule
    {
        prNone,
        prOptionStates,
        prMethodPage,
        prProcessing,
        prDestination,
        prMethod
    };
    void RunPageRule(TPageRule rule);
    // A control of the pages changed the task: the rule runs, the task is marked changed.
    void PageChanged(TPageRule rule);
    bool PagesBusy() const { return FShowingPages || Task.UpdateBusy; }
    void ShowDestinationHint();
    // Asks for the file system and hint of the destination on a worker thread; the answer updates
    // Task.TargetType, the states that follow from it and the hint, unless the destination changed
    // meanwhile. An empty or FTP destination is answered at once.
    void QueryDestination();
    void DestinationAnswered(int Generation, const std::string& Path, const TDestinationFacts& Facts);
    TDestinationProbe FDestProbe;
    class QObject* FDestReceiver = nullptr;
    int FDestGeneration = 0;
    bool FDestPending = false;
    std::string FDestPath;        // the destination last asked about
    TDestinationFacts FDestFacts; // its answer, once it came
    // Asks for the first source's facts on a worker thread unless they are known or asked already;
    // the answer runs the method page's rules again.
    void QuerySourceFacts(const std::string& Path);
    void SourceAnswered(int Generation, const std::string& Path, const TSourceFacts& Facts);
    // Checks the folders of a task just loaded (not looked at while it was read) on a worker thread;
    // the answer sets where they are and whether they are available.
    void CheckLoadedFolders();
    struct TAskedFolder
    {
        std::string VPath, SPath, VName;
        TFolderCheck Check;
    };
    void FoldersChecked(int Generation, const std::vector<TAskedFolder>& Folders);
    TSourceProbe FSourceProbe;
    TFolderChecker FFolderChecker;
    class QObject* FSourceReceiver = nullptr;
    int FSourceGeneration = 0, FFoldersGeneration = 0;
    bool FSourcePending = false, FFoldersPending = false;
    bool FSourceKnown = false; // FSourceFacts hold the answer for FSourcePath
    std::string FSourcePath;   // the first source last asked about
    TSourceFacts FSourceFacts;
    void SetSyncMode(int Mode);
    // The warning before synchronisation is switched on.
    std::function<bool(const std::string&)> SyncWarning();
    void ApplyZipSize(const QString& Text);
    void DstBtnClick();
    void TypBtnClick();
    void cbSourceDeleteClick();
    void cbSyncChange(int item);
    void cbEncryptClick();
    void cbFixPwdClick();
    void btnCryptPasswordClick();
    void btnAccountClick();
    void ExternalProgramsDialog(bool firstPre, bool firstPost);
    void cbMailClick();
    void MailBtnClick();
    void BakNameBtnClick();
    void SyncNameBtnClick();
    void PhZipBtnClick();
    void LoadOptionPage(int Index);
    // --- the quick-jump menu pmHelper, the destination list's context menu pmComboBox and the
    // destination's volume-name and placeholder buttons (BackupFormMenus.cpp)
    void CreateMenus();
    void TranslateMenus();
    void UpdateQuickJumpMenu();
    // Carries out entry Index of the quick-jump table: its page, then its steps.
    void QuickJump(size_t Index);
    void btnVolumeClick();
    void PhDirBtnClick();
    void pmComboBoxPopup();
    void itmCutClick();
    void itmCopyClick();
    void itmPasteClick();
    void itmDeleteClick();
    void itmEditItemClick();
    void itmClearListClick();
    QMenu* pmComboBox = nullptr;
    void btnApplyClick();
    void OptionsChange();
    void ShowLogOptions(int tpm);
    int FOptionIndex = 0;
    int BuZielTag = 0; // the remembered caret position in the destination box; 0 = the end
    bool FShowingPages = false;
    bool FInSourceDelete = false;
    struct TOptionStates& States();

    // --- selection pages: sub-folder tree, file filters, file types and previews
public:
    // The listing behind the sub-folder tree; it runs on worker threads (tests give one that blocks).
    void SetFolderLister(std::shared_ptr<class IFolderLister> lister);
    // The previews of the selected source folder and of all ticked folders.
    void PreviewBtnClick();
    void pmiExludePreviewClick();
    void pmiNoBackupPreviewClick();
    void pmiBackupInfoClick();
    struct TSelectionControls;

protected:
    TSelectionControls* FSel = nullptr;
    void CreateSelectionPages();
    void TranslateSelectionTexts();
    void BindSelectionControls();
    // Shows the selected source folder's selection on the pages.
    void ShowEntryPages();
    // --- source folder page
public:
    // Adds a source folder (AsFiles: chosen files of one folder) after the selected entry; its index,
    // or -1 when nothing was added (the reason was shown).
    int AddSourceDirectory(const std::string& Path, bool AsFiles);
    // Adds a files entry for full file names of one folder.
    void AddSourceFiles(const std::vector<std::string>& Files);
    // Re-checks which source folders are available.
    void RefreshAvailability();
    // Shows the source folder list anew from the task (texts, ticks, availability).
    void ShowFolderList();
    // The dialogs of the page; tests replace them. ChooseSourceFiles: full names, empty when
    // cancelled. SelectReplacement: a folder with placeholders, false when cancelled. ConfirmRemoval:
    // the confirmation that offers to delete a folder's backup (mrYes delete, mrOk/mrNo keep, mrCancel).
    std::function<std::vector<std::string>(const std::string& title, const std::string& dir)>
        ChooseSourceFiles;
    std::function<bool(const std::string& hint, std::string& dir)> SelectReplacement;
    std::function<TModalResult(const std::string& source, const std::string& dest)> ConfirmRemoval;
    // The question of a run or deletion (FTP passwords and certificates); nullptr = the dialogs.
    IInteraction* FolderInteraction = nullptr;

protected:
    class QTreeView* ShellTreeView;
    class QFileSystemModel* ShellModel;
    // The tree's folders: the file system and the desktop's libraries.
    class TShellFolderModel* ShellFolders;
    QToolButton* RemBtn;
    QToolButton* UpBtn;
    QToolButton* DownBtn;
    QToolButton* SortBtn;
    QPushButton* btAddFile;
    QMenu* pmFolder;
    // the folder tree's menu: add the selected folders, choose one, read the tree anew (F6)
    QMenu* pmShellTree;
    QAction* itAddToTask;
    QAction* itAddDirToTask;
    QAction* itUpdateTree;
    void itUpdateTreeClick();
    QAction* pmiReplace;
    QAction* pmiReplDir;
    QAction* pmiRemove;
    QAction* pmiUpdate;
    QAction* pmiPreview;
    QAction* pmiExludePreview;
    QAction* pmiBackupPreview;
    QAction* pmiNoBackupPreview;
    QAction* pmiBackupInfo;
    // Enables the folder menu's replace and remove items by which folders are available.
    void UpdateUnavailableFolderItems();
    // Shows whether the previews "to be backed up" apply to the method (archive bit or zip archives).
    void UpdatePreviewItems();
    // A line of the folder list became the current one (a click or a key).
    void SelectedDirBoxClick(int row);
    // Rebuilds the text, hint, tick and enabled state of line Index from its entry.
    void ShowFolderLine(int Index);
    // Moves the folder tree to the selected source folder.
    void SyncShellTree();
    void btnUpdateClick();

public:
    // Dragging between the folder tree and the folder list (Source: where the drag began): a folder
    // of the tree dropped on the list is added, an entry of the list dropped on the tree removed.
    bool SelectedDirBoxDragOver(const QObject* Source) const;
    void SelectedDirBoxDragDrop(const QObject* Source);
    bool ShellTreeViewDragOver(const QObject* Source) const;
    void ShellTreeViewDragDrop(const QObject* Source);

protected:
    // The drag events of the folder tree and list; true when handled.
    bool FolderDragEvent(QObject* watched, QEvent* event);
    void CreateFolderControls(QWidget* toolDirs, class QVBoxLayout* toolLayout);
    void TranslateFolderTexts();
    void BindFolderControls();
    void AddBtnClick();
    void btAddFileClick();
    void RemBtnClick();
    void UpBtnClick();
    void DownBtnClick();
    // Moves the selected entry one line up or down.
    void MoveSelectedEntry(bool up);
    void SortBtnClick();
    void pmiReplaceClick();
    void pmiReplDirClick();
    void pmiRemoveClick();
    void ShellTreeViewChange();
    bool ReplaceSourceDirectory(const std::string& Title, int Index);
    // Rescans an entry's counts with the status window; false when its folder is missing or cancelled.
    bool RescanWithStatus(TExtensionList& Entry);
    // After entries were removed: selects Index (or the last, or the first available) and shows it.
    void FolderListShrunk(int Index);
    // Whether the folder destination of a removal can be reached (asks for a medium or a password).
    bool RemovalDestReachable(std::string& BaseDir, bool& Connected);
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    std::shared_ptr<class TExtFtp> FTP; // the client of the last FTP removal, disconnected

private:
    void CreateCommandControls(QWidget* central, class QVBoxLayout* layout);
    void TranslateCommandTexts();
    void BindCommands();
    void BindTaskMenu();
    void btnDirClick();
    void btFolderClick();
    void itmSeveralTasksClick();
    void ChangeDestinationKind(bool ftp);
    IRunHost& Host();
    std::unique_ptr<TEditorDialogs> FDialogs;
    std::unique_ptr<TTaskEditor> FEditor;
    std::unique_ptr<IRunHost> FOwnHost;
    std::unique_ptr<TZeigFortschritt> FOwnProgress;
    bool FModalLoop = false;

    void CreateControls();
    void TranslateTexts();
    void BindControls();
    void FormCreate();
    void FormDestroy();
    void ApplyWindowState();
    void FocusGroup(QGroupBox* group);
    bool TypesTabVisible() const;
    int CurrentLine() const;
    // Shows the folder and type selection modes of the current source line.
    void ShowLineState();
    std::vector<std::pair<std::string, std::unique_ptr<TExtensionList>>> FilterLists;
    std::unique_ptr<THistoryMenu> TaskMenu;
    bool FShown = false;
    bool FShowingLine = false;
};
