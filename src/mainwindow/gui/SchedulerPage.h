#pragma once
// The main window's page "Windows Task Scheduler": the scheduled tasks that start this program, the
// details of the selected one, its schedules one at a time, and the commands that create, edit, run,
// export, import and delete them. Creating and editing go through the Scheduled Task Wizard.

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "foundation/gui/ShowMessageDlg.h"
#include "mainwindow/SchedulerPageData.h"
#include "scheduling/TaskSchedArgs.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class TBuMainForm;
class TBuMainWindow;
class TTaskScheduleDialog;

class TSchedulerPage : public QWidget
{
public:
    TSchedulerPage(TBuMainWindow& window, TBuMainForm& program, QWidget* parent = nullptr);
    ~TSchedulerPage() override;

    // The wizard, connected to the program's scheduler (made on first use).
    TTaskScheduleDialog& ScheduleDialog();

    // Fills the list; the number of rows, -1 without a scheduler.
    int FillScheduledTasks();
    // Refills the list and shows the task at folder index taskNr (the first row when there is none) with
    // its schedule trgNr.
    void RefreshSchedPage(int taskNr, int trgNr);
    // A scheduled task for the task file(s) (comma-separated); false only when the wizard was cancelled.
    bool NewScheduledTask(const std::string& taskName);
    // A scheduled task that runs the restore, verify or cleanup task file taskFile (action paRestore,
    // paVerify or paCleanup); false when the wizard was cancelled or failed.
    bool NewToolScheduledTask(TQvAction action, const std::string& taskFile);
    void EditScheduledTask(int trgIndex);

    // The commands of the page.
    void NewTaskClick();
    void DeleteTaskClick();
    void DeleteTriggerClick();
    void RunTaskClick();
    void UpdateViewClick();
    void MoveTrigger(int step);
    void ExportClick();
    void ImportClick();
    // Writes the selected task's definition to fileName; false after a message.
    bool ExportSelected(const std::string& fileName, TExportEncoding encoding);
    void ImportFrom(const std::string& fileName);
    void EditBackupTaskClick();
    void ShowLogClick();
    void SortByColumn(int column);

    // The folder index of the selected task, -1 when no row is selected.
    int SelectedTask() const;
    int CurrentTrigger() const { return FCurrentTrigger; }
    int MaxTrigger() const { return FMaxTrigger; }
    int SortState() const { return FSortState; }
    QMenu* PopupMenu() const { return pmSchedPopup; }
    // Whether the scheduler daemon answers (it runs the tasks on time); the page says so when not.
    void SetDaemonAnswers(bool answers);

private:
    void CreateControls();
    void ShowRows(int selectTaskNr);
    void ShowTaskDetails(int taskNr, int trgNr);
    void ShowTrigger();
    void ClearDetails();
    void UpdatePopup();
    // The task file under the caret of the task box, resolved; empty when there is none.
    std::string TaskUnderCaret() const;
    std::string ProgramName() const;
    TWinRegisteredTask* TaskAt(int taskNr) const;
    TModalResult RunWizard(int index, int trgIndex, const std::string& task, int& taskNr, int& trgNr);

    TBuMainWindow& FWindow;
    TBuMainForm& FProgram;
    std::unique_ptr<TTaskScheduleDialog> FDialog;
    std::vector<TSchedTaskRow> FRows;
    int FSortState = 0;
    int FCurrentTrigger = -1;
    int FMaxTrigger = 0;
    int FShownTask = -1;

    QLabel* laDaemonState;
    QTreeWidget* lvTasks;
    QLabel* laBuTask;
    QLineEdit* edBuTask;
    QLineEdit* edCreated;
    QLineEdit* edUserAccount;
    QLineEdit* edStatus;
    QPushButton* bbNewSchedTask;
    QPushButton* bbEditScheduled;
    QPushButton* bbDeleteScheduled;
    QPushButton* bbExport;
    QPushButton* bbImport;
    QPushButton* bbRunSchedTask;
    QPushButton* bbEditSchedTask;
    QLabel* laTrigger;
    QLabel* paTrigger;
    QLabel* laTriggerText;
    QPushButton* bbPrevTrigger;
    QPushButton* bbNextTrigger;
    QPushButton* bbAddTrigger;
    QPushButton* bbDelTrigger;
    QMenu* pmSchedPopup;
    QAction* pmiShowLog;
};
