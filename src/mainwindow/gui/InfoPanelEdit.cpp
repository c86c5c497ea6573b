// The two fields of the info panel that are changed in place: the description (a double click) and
// the log setting (a click). Both are written straight into the task file.

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "backup/gui/LogDlg.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/XlFileUtils.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/MemoDlg.h"
#include "mainwindow/gui/BuMainForm.h"
#include "rtl/Gettext.h"

namespace {

// Calls action on a double click (double true) or a click of the watched widget.
class TClickFilter : public QObject
{
public:
    TClickFilter(QObject* parent, bool dbl, std::function<void()> action)
        : QObject(parent), FDouble(dbl), FAction(std::move(action))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == (FDouble ? QEvent::MouseButtonDblClick : QEvent::MouseButtonRelease)) {
            GuardSlot(FAction);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool FDouble;
    std::function<void()> FAction;
};

} // namespace

void TBuMainWindow::InstallInfoPanelEditing()
{
    meBackupDesc->viewport()->installEventFilter(
        new TClickFilter(meBackupDesc, true, [this] { meBackupDescDblClick(); }));
    meBackupDesc->setToolTip(TrQ("Double click to edit the description"));
    paTaskLog->installEventFilter(new TClickFilter(paTaskLog, false, [this] { paTaskLogClick(); }));
    paTaskLog->setCursor(Qt::PointingHandCursor);
    paTaskLog->setToolTip(TrQ("Edit log settings ..."));
}

void TBuMainWindow::meBackupDescDblClick()
{
    const std::string task = FProgram.CurrentTask;
    if (lbMyBackups->count() == 0 || task.empty() || !XlFileExists(task))
        return;
    std::string note;
    {
        auto ini = TUnicodeIniFile::CreateForRead(task);
        note = ReplaceAll(ini.ReadString("Global", "Note", ""), "#", "\"");
    }
    if (!EditCommaList(meBackupDesc->mapToGlobal(meBackupDesc->rect().bottomLeft()),
                       _("Backup task") + ": " + DeleteExtension(GetLastDirName(task)),
                       _("Description for backup task:"), note))
        return;
    {
        auto ini = TUnicodeIniFile::CreateForWrite(task, false);
        ini.WriteString("Global", "Note", ReplaceAll(note, "\"", "#"));
    }
    ShowTaskInfo(task);
    bbBuEdit->setFocus();
}

void TBuMainWindow::paTaskLogClick()
{
    const std::string task = FProgram.CurrentTask;
    if (task.empty() || !XlFileExists(task) || paTaskLog->text().isEmpty())
        return;
    int logMode = 1;
    std::string logName;
    {
        auto ini = TUnicodeIniFile::CreateForRead(task);
        logMode = ini.ReadInteger("Global", "LogFile", 1);
        logName = ini.ReadString("Global", "LogName", "");
    }
    if (!ShowLogDialog(paTaskLog->mapToGlobal(paTaskLog->rect().bottomLeft()),
                       FDestKind == 2 ? lkFtpBackup : lkBackup, logMode, logName))
        return;
    {
        auto ini = TUnicodeIniFile::CreateForWrite(task, false);
        ini.WriteInteger("Global", "LogFile", logMode);
        ini.WriteString("Global", "LogName", logName);
    }
    ShowTaskInfo(task);
}
