// Runs of restore, verify and cleanup task files for the command line and the tools' lists.

#include "foundation/BuConsts.h"
#include "foundation/QvUtilsTexts.h"
#include "foundation/XlFileUtils.h"
#include "mainwindow/BuMain.h"
#include "rtl/Gettext.h"
#include "rtl/SysUtils.h"

TBuResult TBuMainForm::RunToolTaskFile(TToolKind kind, const std::string& file, int wait, int action,
                                       TInteraction mode)
{
    if (kind == tkRestore) {
        if (!GetRestoreTaskRunner())
            return brError;
        return GetRestoreTaskRunner()(file, wait, action, mode, *this, FInteraction, FProgress, FControl,
                                      *FLog);
    }
    if (!RunToolTask)
        return brError;
    return RunToolTask(ToolKindInfo(kind).RunKind, file, mode, *FLog, FProgress, FControl);
}

TBuResult TBuMainForm::RunToolTasks(TToolKind kind, const std::string& tasks, int action, TInteraction mode)
{
    const TToolKindInfo& info = ToolKindInfo(kind);
    TBuResult result = brOK;
    bool missing = false;
    for (const std::string& item : SplitTaskList(tasks)) {
        const std::string file = ToolTaskFileName(item, kind);
        if (file.empty())
            continue;
        if (!XlFileExists(file)) {
            missing = true;
            // nobody to tell: the system log keeps it; the list goes on
            if (IsQuietMode(mode) || StartOrigin != 0)
                ReportRunEvent(info.MissingEventId, {file});
            else
                FInteraction.ErrorBox(SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {file}), 0);
            continue;
        }
        result = RunToolTaskFile(kind, file, ProgSettings.ViewSettings.AutoWaitTime, action, mode);
        if (result == brError || FControl.CancelAll())
            break;
    }
    // a task that could not run is no success, even when the others ran well
    if (missing && ErrorState == 0)
        SetExitCode(6, 0);
    return result;
}
