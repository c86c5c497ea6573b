#pragma once
// The information window of the tray icon: a text (the automatic backups and their schedules) with an
// optional button of the caller's caption, and - for a caller with a file list - the buttons that show
// the files and start a backup at once.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <string>
#include <vector>

#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/ShowMessageDlg.h"

class QLabel;
class QListWidget;
class QPushButton;

// The answer of "Start immediate backup".
constexpr TModalResult mrContinue = 12;

// Fills the list of files the window shows.
using TGetStrings = std::function<void(std::vector<std::string>& list)>;

class TShowInfoDialog : public TDialogBase
{
    Q_OBJECT
public:
    explicit TShowInfoDialog(QWidget* parent = nullptr);
    // pos: a negative point centres the window on the screen, else its top-left corner (bottom-right
    // with bottomRight). showButton shows the button captioned buttonText (answer mrYes); showStatus
    // makes room for the two status lines; getFileList adds "Show files" and "Start immediate backup".
    TModalResult Execute(const std::string& title, const std::string& infoText, const std::string& buttonText,
                         const QPoint& pos, bool bottomRight, bool showButton, bool showStatus,
                         TGetStrings getFileList);
    void ShowStatus(const std::string& timeStatus, const std::string& fileStatus);

protected:
    void changeEvent(QEvent* event) override;

private:
    void ShowFileList();
    QLabel* imgInfo;
    QLabel* laInfo;
    QLabel* laTimeStatus;
    QLabel* laFileStatus;
    QPushButton* btClose;
    QPushButton* btDesktop;
    QPushButton* btShowFiles;
    QPushButton* btStartBackup;
    QListWidget* lbFiles;
    TGetStrings FGetFileList;
};

// The top-left corner of a window of size for pos (see Execute), kept inside the work area.
QPoint InfoDialogPos(const QPoint& pos, const QSize& size, bool bottomRight, const QRect& workArea);

TModalResult ShowInfoDialog(const std::string& title, const std::string& infoText,
                            const std::string& buttonText, const QPoint& pos, bool bottomRight,
                            bool showButton, bool showStatus, TGetStrings getFileList = {});
