#pragma once
// The "Tools" page of the main window: the user's lists of restore, verify and cleanup task files, one
// tab each (chosen by three buttons), with the description of the selected task and the commands new,
// open, edit, sort, move, remove, start, Task Scheduler and desktop shortcut. The tasks are edited and
// run by the tools' editors; runs go to the window's run thread.

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "mainwindow/BuMain.h"
#include "mainwindow/ToolTaskLists.h"
#include "tools/gui/ConfirmFilesDlg.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QStackedWidget;
struct TToolDialogHost;
struct TVerifyBackupRequest;

class TToolTaskPage : public QWidget
{
public:
    explicit TToolTaskPage(TBuMainForm& program, QWidget* parent = nullptr);
    ~TToolTaskPage() override;

    // What the page needs of the window.
    // Starts work on the window's run thread; done gets its result on the window's thread. False when a
    // run is going on and nothing was started.
    std::function<bool(std::function<int()> work, std::function<void(int)> done)> StartRun;
    std::function<void(const std::string& logName)> ShowLog;
    std::function<void(const QString& title)> SetTitle;
    // Adds a scheduled task that runs the task file of kind; unset while the Task Scheduler is not
    // available (its button stays disabled).
    std::function<void(TToolKind kind, const std::string& taskFile)> AddScheduledTask;
    // The chooser of task files to open (replaceable for tests).
    static std::function<std::vector<std::string>(QWidget* parent, const std::string& title,
                                                  const std::string& dir, const std::string& filter)>
        ChooseFiles;

    // Activates and refreshes a tab (-1 the active one); true when its list has entries.
    bool ShowTab(int kind);
    int ActiveTab() const { return FActive; }
    // Shows the description of name in its tab; false when the file was not found.
    bool ShowInfo(TToolKind kind, const std::string& name);
    // Opens a task file of kind in its editor: 1 restore, 2 verify, 3 cleanup; 4 when it was not opened.
    int OpenTask(TToolKind kind, const std::string& fileName);

    // The verify editor preset to verify a backup task's backup (the task editor's "Verify backup ...");
    // a verify task saved there joins the verify list.
    void VerifyBackup(const TVerifyBackupRequest& request, QWidget* parent);

    // The recent-task menu of a kind (tray): its list's entries; a click opens the task in its editor.
    void FillHistoryMenu(QMenu* menu, TToolKind kind);
    void HistoryClick(TToolKind kind, const std::string& name, const QPoint& at);

    // The commands of a tab.
    void NewClick(TToolKind kind);
    void OpenClick(TToolKind kind);
    void EditClick(TToolKind kind);
    void SortClick(TToolKind kind);
    void MoveClick(TToolKind kind, bool up);
    void RemoveClick(TToolKind kind);
    void RemoveAllClick(TToolKind kind);
    void ListClick(TToolKind kind, int row);
    void StartClick(TToolKind kind);
    void ShortcutClick(TToolKind kind);

    // The task list and current task of a kind in the program's data.
    TStringList& List(TToolKind kind);
    std::string& Current(TToolKind kind);

private:
    struct TTab
    {
        QListWidget* List = nullptr;
        QLineEdit* Task = nullptr;
        QLineEdit* From = nullptr;
        QLineEdit* To = nullptr;
        QLabel* Mode = nullptr;
        QLabel* Info = nullptr;
        QPushButton *New = nullptr, *Open = nullptr, *Sort = nullptr, *Up = nullptr, *Down = nullptr,
                    *Remove = nullptr, *RemAll = nullptr, *Edit = nullptr, *Start = nullptr,
                    *Shortcut = nullptr, *Sched = nullptr;
        std::string LogName;
    };
    QWidget* CreateTab(TToolKind kind);
    void FillList(TToolKind kind);
    void SelectRow(TToolKind kind, int row);
    int SelectedRow(TToolKind kind) const;
    // Runs work off the window's thread while this thread keeps serving events; for the editors' runs.
    TBuResult RunWaiting(std::function<TBuResult()> work);
    TToolDialogHost& DialogHost();
    // A name an editor returned becomes the current task, at the top of the list.
    void TakeEditorResult(TToolKind kind, const std::string& name);

    TBuMainForm& FProgram;
    int FActive = tkRestore;
    std::array<TTab, 3> FTabs;
    std::array<QPushButton*, 3> FTabButtons{};
    QPushButton* sbViewLog = nullptr;
    QStackedWidget* pcTools = nullptr;
    TDialogConfirmFiles FConfirm;
    std::unique_ptr<TToolDialogHost> FHost;
};

// Lets program run verify and cleanup task files; what a cleanup found is confirmed in the
// confirmation view.
void InstallToolRunners(TBuMainForm& program);
