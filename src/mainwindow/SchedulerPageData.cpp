#include "mainwindow/SchedulerPageData.h"

#include "mainwindow/BuMain.h"

#include <algorithm>

#include "foundation/PathUtils.h"
#include "foundation/QvUtilsFolders.h"
#include "foundation/QvUtilsTexts.h"
#include "foundation/StringUtils.h"
#include "rtl/DateTime.h"
#include "rtl/Gettext.h"
#include "rtl/SysUtils.h"
#include "scheduling/TaskSchedArgs.h"
#include "scheduling/TaskStore.h"

int ListScheduledTasks(TWinTaskScheduler* scheduler, const std::string& exeName,
                       std::vector<TSchedTaskRow>& rows)
{
    rows.clear();
    if (!scheduler)
        return -1;
    scheduler->Refresh();
    TWinTaskFolder* folder = scheduler->TaskFolder();
    if (!folder)
        return 0;
    for (int i = 0; i < folder->TaskCount(); ++i) {
        TWinRegisteredTask* task = folder->GetTask(i);
        task->Refresh();
        if (task->IndexOfApp(exeName) < 0)
            continue;
        TSchedTaskRow row;
        row.Name = task->TaskName();
        row.TaskIndex = i;
        row.LastRun = DateTimeToDisplayStr(task->LastRunTime());
        if (row.LastRun.empty())
            row.LastRun = _("Not yet run");
        else
            row.LastRunAt = task->LastRunTime();
        row.LastResult = task->LastResult();
        row.NextRun = DateTimeToDisplayStr(task->NextRunTime());
        if (!row.NextRun.empty())
            row.NextRunAt = task->NextRunTime();
        TWinTask* def = task->Definition();
        if (row.NextRun.empty() && def->TriggerCount() > 0) {
            const TWinTaskTriggerType kind = def->GetTrigger(0)->TriggerType();
            if (kind == ttEvent)
                row.NextRun = _("on wake up");
            else if (kind == ttLogon)
                row.NextRun = _("on logon");
        }
        rows.push_back(std::move(row));
    }
    return static_cast<int>(rows.size());
}

std::vector<std::string> TaskArgumentFiles(const std::string& args)
{
    std::vector<std::string> files;
    std::string rest = args;
    while (!utf8::Trim(rest).empty()) {
        std::string item = ReadNextQuotedItem(rest, ' ', '"');
        if (item.empty() || IsTaskArgOption(item))
            continue;
        files.push_back(item);
    }
    return files;
}

int FindScheduledTaskOf(TWinTaskScheduler* scheduler, const std::string& exeName,
                        const std::string& taskFolder, const std::string& task)
{
    if (!scheduler || !scheduler->TaskFolder() || task.empty())
        return -1;
    TWinTaskFolder* folder = scheduler->TaskFolder();
    const std::string wanted = MakeAbsolutePath(taskFolder, task);
    for (int i = 0; i < folder->TaskCount(); ++i) {
        TWinRegisteredTask* t = folder->GetTask(i);
        const int action = t->IndexOfApp(exeName);
        if (action < 0)
            continue;
        for (const auto& file : TaskArgumentFiles(t->Definition()->GetAction(action)->Arguments()))
            if (utf8::SameText(MakeAbsolutePath(taskFolder, file), wanted))
                return i;
    }
    return -1;
}

TSchedTaskDetails DescribeScheduledTask(TWinRegisteredTask& task, const std::string& taskFolder)
{
    TSchedTaskDetails d;
    TWinTask* def = task.Definition();
    d.TriggerCount = def->TriggerCount();
    const std::string& name = task.TaskName();
    if (d.TriggerCount == 0)
        d.ScheduleLabel = SafeFormat(_("%s: No schedule"), {name});
    else if (d.TriggerCount == 1)
        d.ScheduleLabel = SafeFormat(_("%s: 1 schedule"), {name});
    else
        d.ScheduleLabel = SafeFormat(_("%1:s: %0:u schedules"), {d.TriggerCount, name});
    if (def->SelectedAction() >= 0) {
        std::string joined;
        for (const auto& file : TaskArgumentFiles(def->GetAction(def->SelectedAction())->Arguments())) {
            if (!joined.empty())
                joined += ",";
            joined += MakeRelativePath(taskFolder, file);
        }
        d.TaskFiles = joined;
        if (!joined.empty())
            d.TaskKind = GetTaskKindText(joined) + ":";
    }
    d.Created = def->DateAsString();
    d.UserAccount = def->UserId();
    d.Status = task.StatusAsString();
    return d;
}

TTriggerView DescribeTrigger(const TWinTaskTrigger& trigger, int index, int count)
{
    TTriggerView v;
    v.Previous = count >= 2 && index > 0;
    v.Next = count >= 2 && index < count - 1;
    v.Delete = count > 0;
    v.Number = SafeFormat(_("Schedule %u:"), {index + 1});
    if (!trigger.Enabled())
        v.Number += " (" + _("Disabled") + ")";
    v.Description = trigger.TriggerString();
    return v;
}

int NextSortState(int state, int column)
{
    if ((state & 0x0F) == column)
        return state ^ SortDescending;
    return column == 0 ? column : column | SortDescending;
}

int CompareSchedRows(const TSchedTaskRow& a, const TSchedTaskRow& b, int state)
{
    int r = 0;
    switch (state & 0x0F) {
    case 1:
    case 2: {
        // a row without a time (0) sorts as the earliest
        const TDateTime ta = (state & 0x0F) == 1 ? a.LastRunAt : a.NextRunAt;
        const TDateTime tb = (state & 0x0F) == 1 ? b.LastRunAt : b.NextRunAt;
        r = ta < tb ? -1 : ta > tb ? 1 : 0;
        break;
    }
    default:
        r = utf8::CompareText(a.Name, b.Name);
        break;
    }
    return (state & SortDescending) != 0 ? -r : r;
}

void SortSchedRows(std::vector<TSchedTaskRow>& rows, int state)
{
    std::stable_sort(rows.begin(), rows.end(), [state](const TSchedTaskRow& a, const TSchedTaskRow& b) {
        return CompareSchedRows(a, b, state) < 0;
    });
}

std::string EncodeExportedXml(const std::string& xml, TExportEncoding encoding)
{
    if (encoding == eeUtf8)
        return "\xEF\xBB\xBF" + xml;
    const std::string text = ReplaceAll(xml, "encoding=\"UTF-8\"", "encoding=\"UTF-16\"");
    std::string le = Utf8ToUtf16LeBytes(text);
    if (encoding == eeUtf16LE)
        return "\xFF\xFE" + le;
    for (size_t i = 0; i + 1 < le.size(); i += 2)
        std::swap(le[i], le[i + 1]);
    return "\xFE\xFF" + le;
}

// ---- the program's scheduler

HRESULT TBuMainForm::ConnectScheduler()
{
    TaskScheduler = std::make_unique<TWinTaskScheduler>();
    TaskSchedStatus = TaskScheduler->Init();
    if (Failed(TaskSchedStatus))
        TaskScheduler.reset();
    return TaskSchedStatus;
}

bool TBuMainForm::EnsureSchedulerDaemon()
{
    return TaskScheduler && EnsureSchedDaemon();
}

int TBuMainForm::GetSchedIndex(const std::string& task) const
{
    return FindScheduledTaskOf(TaskScheduler.get(), "Vastrel", TaskFolder, task);
}
