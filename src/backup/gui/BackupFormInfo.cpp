// The previews of the task editor: which files of the selected source folder the selection takes or
// leaves out, which a backup would copy now or not, and which files of all ticked folders the next
// backup copies.
#include <QApplication>

#include "backup/PreviewScan.h"
#include "backup/SelectionPages.h"
#include "backup/gui/BackupForm.h"
#include "backup/gui/PreviewDlg.h"
#include "foundation/gui/GuiUtils.h"
#include "rtl/DateTime.h"

namespace {

// The wait cursor and a context whose checkpoint keeps the window painted while a scan runs.
class TScanStatus
{
public:
    TScanStatus() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TScanStatus() { QApplication::restoreOverrideCursor(); }
    TScanStatus(const TScanStatus&) = delete;
    TScanStatus& operator=(const TScanStatus&) = delete;
    static void Checkpoint() { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }
};

} // namespace

void TBackupForm::PreviewBtnClick()
{
    ShowSelectionPreview(_("Preview of backup selection"), false, false, false);
}

void TBackupForm::pmiExludePreviewClick()
{
    ShowSelectionPreview(_("Preview of excluded files"), true, false, false);
}

void TBackupForm::pmiBackupPreviewClick()
{
    ShowSelectionPreview(_("Preview of files to be backed up"), false, PreviewArchiveTest(Task), true);
}

void TBackupForm::pmiNoBackupPreviewClick()
{
    ShowSelectionPreview(_("Preview of files not to be backed up"), true, PreviewArchiveTest(Task), true);
}

void TBackupForm::ShowSelectionPreview(const std::string& Title, bool Excluded, bool ArchiveTest,
                                       bool ToBackup)
{
    const int line = CurrentLine();
    if (line < 0)
        return;
    const TExtensionList& entry = Task.Folders[line];
    TStringList lines;
    int count = 0;
    int64_t size = 0;
    {
        TScanStatus status;
        TPreviewContext ctx = MakePreviewContext(Task, Date());
        ctx.Checkpoint = &TScanStatus::Checkpoint;
        PreviewDirectory(entry.SPath, "", "", false, Excluded, false, ArchiveTest, count, size, lines, entry,
                         ctx);
    }
    ShowFilePreview(Title, entry.SPath, PreviewSummary(count, size),
                    SelectionPreviewFlags(entry, Excluded, ToBackup), lines);
}

void TBackupForm::pmiBackupInfoClick()
{
    if (Task.Folders.Empty())
        return;
    TStringList lines;
    int count = 0;
    int64_t size = 0;
    {
        TScanStatus status;
        TPreviewContext ctx = MakePreviewContext(Task, Date());
        ctx.Checkpoint = &TScanStatus::Checkpoint;
        PreviewAllFolders(Task, ctx, lines, count, size);
    }
    ShowFilePreview(_("Preview of files to be backed up"), _("All selected directories"),
                    PreviewSummary(count, size), PreviewFlagNotEmpty | PreviewFlagNoDirSel, lines);
}
