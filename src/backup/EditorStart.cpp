#include "backup/EditorStart.h"

#include "backup/EngineCodes.h"
#include "foundation/PathUtils.h"
#include "foundation/XlFileUtils.h"
#include "rtl/Gettext.h"
#include "rtl/SysUtils.h"

TZipNamePlan PlanZipName(const TTaskSettings& task,
                         const std::function<std::string(const std::string&)>& makeZipName)
{
    TZipNamePlan plan;
    plan.Title = _("Backup to zip archive");
    if (!IsZipMethod(task.DestMode))
        return plan;
    if (task.DestMode != BackupMethod::ZipAll) {
        plan.ZipName = makeZipName(task.ZipNameEdit);
        return plan;
    }
    if (task.ZipNameEdit.empty()) {
        plan.Ask = zaEnterName;
        plan.Question = _("Filename:");
        return plan;
    }
    plan.ZipName = makeZipName(task.ZipNameEdit);
    if (task.BuFtp) {
        plan.Ask = zaConfirmFtp;
        plan.Question = plan.Title + "\r\n" + _("Write to zip archive: ") + plan.ZipName;
    } else if (!task.KeepBakCB && !task.BuZiel.empty() &&
               XlFileExists(AddPathDelimiter(task.BuZiel) + plan.ZipName, false)) {
        // The destination as entered: an archive that exists there now would be replaced.
        plan.Ask = zaConfirmReplace;
        plan.Question =
            plan.Title + "\r\n" +
            SafeFormat(_("Archive \"%s\" already exists.\r\nDo you want to replace it?"), {plan.ZipName});
    }
    return plan;
}

bool AskZipName(const TTaskSettings& task, const std::function<std::string(const std::string&)>& makeZipName,
                ITaskEditorDialogs& dialogs,
                const std::function<bool(const std::string&, const std::string&, std::string&)>& inputName,
                std::string& zipName)
{
    const TZipNamePlan plan = PlanZipName(task, makeZipName);
    switch (plan.Ask) {
    case zaNone:
        break;
    case zaConfirmFtp:
    case zaConfirmReplace:
        if (!dialogs.AskYesNo(plan.Question))
            return false;
        break;
    case zaEnterName: {
        std::string name;
        if (!inputName(plan.Title, plan.Question, name))
            return false;
        zipName = makeZipName(name);
        return true;
    }
    }
    zipName = plan.ZipName;
    return true;
}
