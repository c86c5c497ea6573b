#pragma once
// The program preferences dialog: nine pages (view, program start, shutdown, copy options, security
// copies, log file, printer, directories, other) that edit a copy of the settings record. OK writes the
// copy back; the settings folder and the folder-menu entry change at once.

#include <QColor>
#include <QFont>
#include <functional>
#include <string>

#include "foundation/BuConsts.h"
#include "foundation/gui/GuiUtils.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

// What the dialog needs of the program around it.
struct TPrefsContext
{
    std::string SettingsDir;    // the settings folder in use
    std::string DefaultIniDir;  // the default settings folder
    std::string DefaultTaskDir; // the default task folder
    std::string TaskDir;        // the task folder in use
    std::string ProgramTempDir; // the program's own temporary folder
    std::string DocumentsDir;
    std::string ProgramPath; // the executable, for the folder-menu entry
    // Asks for the default backup task; false when cancelled.
    std::function<bool(std::string& task)> SelectDefaultTask;
    // Called when the settings folder moved (the new folder, with "/").
    std::function<void(const std::string& dir, TIniLoc loc)> SettingsFolderMoved;
};

class TPrefsDialog : public TDialogBase
{
    Q_OBJECT
public:
    TPrefsDialog(TPrefsContext context, QWidget* parent = nullptr);
    // Shows page index (0 view … 8 other); true after OK, when settings has been written back.
    bool Execute(int index, TQvSettings& settings);
    // The controls loaded from settings, the dialog not yet shown (Execute does both).
    void Load(int index, const TQvSettings& settings);
    // The controls written into settings, as OK does.
    void Store(TQvSettings& settings);
    void LoadFromIni(const std::string& /*iniName*/, const std::string& /*iniSection*/) {}
    int PageIndex() const;
    void SetPageIndex(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct TFolderRow
    {
        QRadioButton* Default = nullptr;
        QRadioButton* Selected = nullptr;
        QLineEdit* Edit = nullptr;
        QPushButton* Browse = nullptr;
        QLabel* Note = nullptr;
        std::string Remembered;
        std::string Title;
        std::string HomeDir;
        std::function<std::string()> DefaultDir;
        std::function<std::string()> StartDir;
        bool Fixed = false;
    };

    QWidget* CreateViewPage();
    QWidget* CreateStartPage();
    QWidget* CreateShutdownPage();
    QWidget* CreateCopyPage();
    QWidget* CreateSecurityPage();
    QWidget* CreateLogPage();
    QWidget* CreatePrinterPage();
    QWidget* CreateDirectoriesPage();
    QWidget* CreateOtherPage();
    QWidget* FolderRowWidget(QWidget* page, TFolderRow& row, const char* name, const QString& caption);
    void LoadFolderRow(TFolderRow& row, const std::string& stored, bool fixed);
    void RowDefaultClicked(TFolderRow& row);
    void RowSelectedClicked(TFolderRow& row);
    void RowBrowseClicked(TFolderRow& row);
    void PageChanged(int index);
    void LogModeChanged(int level);
    void UpdateLogPanel();
    void UpdateHybrid();
    void ShowFont();
    void SelectColor(bool background);
    void AddExtension();
    void ChangeExtension();
    void RemoveExtensions();
    void DefaultExtensions();
    void SpecifyProxyPassword();
    void ContextMenuToggled(bool on);
    void ChooseDefaultTask();
    void UpdateCountHint();
    bool ValidateRanges();

    TPrefsContext FContext;
    TQvSettings FSettings; // the record being edited
    QFont FPrtFont;
    QColor FBgColor, FFgColor;
    std::string FCustomCols;
    std::string FProxyPassword;
    int FPrevPage = 0;
    std::string FIniAtOpening;
    bool FHybridShown = true;

    QListWidget* lbPages;
    QLabel* laPageCaption;
    QStackedWidget* pcPages;
    QLabel* laVersion;

    // view
    QComboBox* cbSizeProgress;
    QCheckBox* cbStatusOnTop;
    QCheckBox* cbPlaySound;
    QCheckBox* cbNotifications;
    QCheckBox* cbToolTips;
    QCheckBox* cbDarkMode;
    QSpinBox* seAutoWait;
    QLabel* pbComment;
    QPushButton* bbBgColor;
    QPushButton* bbFgColor;
    // program start
    QCheckBox* cbNoSplash;
    QCheckBox* cbFailNotification;
    QCheckBox* cbScanOnStart;
    QSpinBox* seStartupDelay;
    QCheckBox* cbCheckUpdates;
    QCheckBox* cbUseProxy;
    QLineEdit* edProxyServer;
    QSpinBox* seProxyPort;
    QLineEdit* edProxyUser;
    QLineEdit* edProxyPassword;
    QPushButton* bbProxyPassword;
    QLabel* laEventLog;
    bool FServerChanged = false, FUserChanged = false;
    // shutdown
    QRadioButton* rbPowerOff;
    QRadioButton* rbRestart;
    QRadioButton* rbHybrid;
    QCheckBox* cbLockComputer;
    QSpinBox* seShutdownDelay;
    // copy
    QListWidget* lbNoCompress;
    QPushButton* bbExtAdd;
    QPushButton* bbExtChange;
    QPushButton* bbExtRemove;
    QPushButton* bbExtDefault;
    QComboBox* cbCompMode;
    QSpinBox* seBufferSize;
    QSpinBox* seFtpBufferSize;
    // security copies
    QLineEdit* edBakPrefix;
    QLineEdit* edBakSuffix;
    QLineEdit* edSyncPrefix;
    QLineEdit* edSyncSuffix;
    // log
    QComboBox* cbLogMode;
    QCheckBox* cbWarning;
    QCheckBox* cbLogVerify;
    QCheckBox* cbLogRestore;
    QCheckBox* cbLogCleanup;
    QCheckBox* cbPrintLog;
    QWidget* paLogFile;
    QRadioButton* rbDefaultLog;
    QRadioButton* rbTaskLog;
    QCheckBox* cbDeletePrevious;
    QSpinBox* seLogSize;
    QLabel* laSizeUnit;
    QComboBox* cbUnitPrefix;
    QLineEdit* edMailPrefix;
    QSpinBox* seLogDelCount;
    QComboBox* cbLogDelUnit;
    QComboBox* cbLogDelAuto;
    // printer
    QComboBox* cbPrinter;
    QDoubleSpinBox* seMarginLeft;
    QDoubleSpinBox* seMarginTop;
    QDoubleSpinBox* seMarginRight;
    QDoubleSpinBox* seMarginBottom;
    QLineEdit* edFont;
    QPushButton* bbFont;
    QRadioButton* rbPortrait;
    QRadioButton* rbLandscape;
    // directories
    TFolderRow FTaskRow, FLogRow, FIniRow, FTempRow;
    // other
    QLineEdit* edDefaultTask;
    QPushButton* bbDefaultTask;
    QLineEdit* edDriveId;
    QSpinBox* seMinPwdLength;
    QSpinBox* seMaxWaitTime;
    QCheckBox* cbContextMenu;
    QCheckBox* cbUseWizard;
    QCheckBox* cbVssLog;
    QCheckBox* cbSmtpLog;
};

// Runs the dialog on settings; true after OK.
bool ShowPrefsDialog(int index, TQvSettings& settings, const TPrefsContext& context,
                     QWidget* parent = nullptr);
