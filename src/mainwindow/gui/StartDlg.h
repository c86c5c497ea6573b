#pragma once
// The start dialog: a backup task file opened interactively (the program started with it, or a second
// start hands it to the running program) is shown with its destination, method and note, and the user
// chooses to run it at once, edit it, go to the main window or do nothing.

#include <string>

#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "mainwindow/StartDlgData.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TStartDialog : public TDialogBase
{
    Q_OBJECT
public:
    explicit TStartDialog(QWidget* parent = nullptr);
    // Shows what info says of the task file. Returns mrOk "Start backup", mrYes "Edit",
    // mrNo "Control Panel" or mrCancel; a task file that does not exist is reported and gives mrCancel
    // without the dialog.
    TModalResult Execute(const std::string& title, const std::string& taskName, const TStartTaskInfo& info);
    // Fills the controls (Execute does it before it shows the dialog).
    void Show(const std::string& title, const std::string& taskName, const TStartTaskInfo& info);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ElideTaskName();
    std::string FTaskName;
    QLabel* laTaskName;
    QLabel* FPictures[spCount];
    QGridLayout* FPictureGrid;
    QLineEdit* edDestination;
    QLabel* laMethod;
    QLabel* laBackupMode;
    QLabel* laLastBackup;
    QPlainTextEdit* meNote;
    QPushButton* bbStart;
    QPushButton* bbEdit;
    QPushButton* bbControlPanel;
    QPushButton* bbCancel;
};

// The start dialog for taskName with the program's title; slot: the automatic-task slot that holds the
// task, schedIndex: the scheduled task that starts it (-1 none). The answer as TStartDialog::Execute.
TModalResult ShowStartDialog(const std::string& title, const std::string& taskName, const TAutoTask* slot,
                             int schedIndex);
