#pragma once
// What the start dialog shows of a backup task file without its widgets, the choices of a start that
// names a task, and the question about a backup that a run left unfinished.
//
// The start dialog appears when a backup task file is opened interactively: the program started with
// a task file, or a second start that hands its task file to the running program. It offers to run the
// task at once, to edit it, to show the main window or to do nothing.

#include <string>
#include <vector>

#include "foundation/QvUtilsAutoTask.h"
#include "rtl/DateTime.h"

// The answers of the start dialog (the dialog's modal results).
enum TStartAnswer
{
    saStartBackup = 1, // run the task at once
    saCancel = 2,      // do nothing
    saEdit = 6,        // open the task in the editor
    saControlPanel = 7 // show the main window with the task in the backup list
};

// "Vastrel 6.3": the program's name, a blank and its version without the last number.
std::string GetProgTitle();

// The indicator pictures of the dialog, each shown or hidden.
enum TStartPicture
{
    spMode,         // encrypt, compress or both
    spSecCopies,    // security copies
    spMail,         // mail report
    spTaskSched,    // a scheduled task starts the task
    spTimeSchedule, // an automatic-task slot holds the task
    spExtPrograms,  // programs before or after the run
    spCount
};

struct TStartTaskInfo
{
    bool Exists = false;
    std::vector<std::string> NoteLines;
    // The pictures: Shown, and the picture's number and hint where it has several.
    bool Shown[spCount] = {};
    // spMode: 0 encrypt, 1 compress, 2 encrypt and compress; spTimeSchedule: 3 inactive slot, 4 active.
    int ModePicture = -1;
    int SchedulePicture = -1;
    std::string ModeHint;
    std::string ScheduleHint;
    int SchedIndex = -1; // the scheduled task's index in the scheduler folder
    std::string Destination;
    std::string DestinationHint; // the source folders and their totals
    std::string MethodText;
    std::string BackupModeText;
    std::string LastBackupText; // empty when the task never ran
};

// Reads the task file for the dialog. slot: the automatic-task slot that holds the task (nullptr when
// none does); schedIndex: the scheduled task that starts it (-1 when none does or nobody looked).
TStartTaskInfo ReadStartTaskInfo(const std::string& taskFile, const TAutoTask* slot, int schedIndex);

// What a start that names a task does (besides the start dialog).
enum TStartAction
{
    sacRun,    // run the tasks, then end
    sacEdit,   // open the task in the editor
    sacWindow, // show the main window
    sacClose,  // end
    sacAsk,    // the start dialog decides
    sacTool    // a verify, restore or cleanup task: its tool opens it
};
// The action of an interactive start by its start flags, the task list of the command line and /edit.
TStartAction ChooseStartAction(uint8_t startFlags, const std::string& cmdTasks, bool doEdit,
                               const std::string& firstTaskFile);
// The action of a start dialog answer.
TStartAction StartAnswerAction(int answer);

// A lock file that a run left behind when it could not end (the program or the computer stopped):
// its task and start time. False when there is none, or when a running backup holds it (it stays). A
// lock file left behind is removed, so it is reported once.
bool TakeLeftLockFile(const std::string& dir, std::string& task, TDateTime& startTime);
// The catch-up question for a lock file left behind.
std::string CatchUpQuestion(const std::string& task, TDateTime startTime);
// The information for an automatic-task slot (1..16) whose run a lock file shows unfinished.
std::string UnfinishedSlotText(int slotNr, const std::string& task);
