#pragma once
// The data of the main window's Task Scheduler page without its widgets: the scheduled tasks of the
// scheduler folder that start this program, the task files their command lines name, the texts of the
// detail boxes and of the schedule area, the order of the list, and the bytes of an exported definition.

#include <string>
#include <vector>

#include "scheduling/WinTaskScheduler.h"

// One row of the list: a scheduled task that starts this program.
struct TSchedTaskRow
{
    std::string Name;
    int TaskIndex = -1;     // position in the scheduler folder
    std::string LastRun;    // date and short time, or "Not yet run"
    HRESULT LastResult = 0; // the task's last result code
    std::string NextRun;    // date and short time, "on logon", "on wake up" or empty
    // The times the two texts show; 0 when a text shows no time.
    TDateTime LastRunAt = 0;
    TDateTime NextRunAt = 0;
};

// Re-reads the scheduler folder and returns the rows of the tasks with a program action whose path ends
// with exeName (case-insensitive; that action becomes the task's selected one), in folder order. -1 and
// no rows without a scheduler.
int ListScheduledTasks(TWinTaskScheduler* scheduler, const std::string& exeName,
                       std::vector<TSchedTaskRow>& rows);

// The task files of a program action's argument text: split at blanks (double quotes group), options
// ("/" or "-" first) skipped.
std::vector<std::string> TaskArgumentFiles(const std::string& args);

// The folder index of the first task of the folder as last read that starts exeName with a command line
// naming task (as a file name, case-insensitive; relative names count from taskFolder), or -1.
int FindScheduledTaskOf(TWinTaskScheduler* scheduler, const std::string& exeName,
                        const std::string& taskFolder, const std::string& task);

// What the detail boxes show of one task.
struct TSchedTaskDetails
{
    std::string ScheduleLabel; // "<name>: No schedule", ": 1 schedule", ": <n> schedules"
    std::string TaskFiles;     // the task files, relative to the task folder, joined by ","
    std::string TaskKind;      // "Backup task:", "Restore task:" … (of the first file; empty without files)
    std::string Created;
    std::string UserAccount;
    std::string Status;
    int TriggerCount = 0;
};
TSchedTaskDetails DescribeScheduledTask(TWinRegisteredTask& task, const std::string& taskFolder);

// The schedule area for schedule index of count schedules.
struct TTriggerView
{
    std::string Number;      // "Schedule %u:" (1-based), with " (Disabled)" for a disabled one
    std::string Description; // the schedule's own text
    bool Previous = false;
    bool Next = false;
    bool Delete = false;
};
TTriggerView DescribeTrigger(const TWinTaskTrigger& trigger, int index, int count);

// The sort state of the list: bits 0-3 the column (0 name, 1 last run, 2 next run), 0x10 descending.
constexpr int SortDescending = 0x10;
// The state after a click on column: the same column toggles the direction; a new column starts
// ascending for the name and descending (latest first) for the run times.
int NextSortState(int state, int column);
// Negative, 0 or positive as a sorts before b. Names compare without regard to case; run times as
// the times their texts show, where a text that shows none counts as the earliest time.
int CompareSchedRows(const TSchedTaskRow& a, const TSchedTaskRow& b, int state);
void SortSchedRows(std::vector<TSchedTaskRow>& rows, int state);

// The text encodings offered for an exported definition.
enum TExportEncoding
{
    eeUtf8,
    eeUtf16LE,
    eeUtf16BE
};
// The file bytes of a definition's XML text: the encoding's byte order mark, the text in that encoding,
// with the declaration naming the encoding.
std::string EncodeExportedXml(const std::string& xml, TExportEncoding encoding);
