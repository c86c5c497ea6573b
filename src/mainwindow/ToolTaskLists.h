#pragma once
// The main window's lists of restore, verify and cleanup task files without the window: what tells
// the three kinds apart, the description of a selected task read from its file, and the list
// operations the tabs share.

#include <string>

#include "rtl/DateTime.h"
#include "rtl/StringList.h"

enum TToolKind : int
{
    tkRestore,
    tkVerify,
    tkCleanup
};

// What differs between the three lists.
struct TToolKindInfo
{
    const char* Ext;          // task file extension without the dot
    const char* Section;      // the tool's section in its task file
    const char* ListSection;  // the list's section in the settings file
    const char* OpenTitle;    // title of the open dialog
    const char* FilterName;   // "Restore tasks|*.%s"
    const char* LinkPrefix;   // desktop shortcut name prefix
    const char* LinkArgs;     // options after the task file
    int IconIndex;            // icon of the shortcut in the program's icon file
    const char* LinkDesc;     // description prefix of the shortcut
    const char* LinkQuestion; // first line of the shortcut questions
    uint32_t MissingEventId;  // event id of a missing file in a command-line list
    int OpenResult;           // result of opening a task of this kind (1, 2, 3)
    char RunKind;             // 'R', 'V', 'C'
};
const TToolKindInfo& ToolKindInfo(TToolKind kind);
// The kind of a task file by its extension; false for another extension.
bool ToolKindOfFile(const std::string& fileName, TToolKind& kind);

// The description of one task as the tab shows it.
struct TToolTaskInfo
{
    bool Found = false;
    std::string Path;     // full name of the task file ("" when none)
    std::string Name;     // file name without folder and extension
    std::string From;     // restore, verify: the backup; cleanup: the folder
    std::string To;       // restore, verify: where to ("" for cleanup)
    std::string ModeText; // restore, verify: the layout of the backup
    std::string InfoText; // the selection, one line each
    std::string LogName;  // the task's log file
};

// Resolves name (placeholders, relative to the task folder, extension) and reads the task file's
// description; today is the date that replaces a date the file does not hold readably.
TToolTaskInfo ReadToolTaskInfo(TToolKind kind, const std::string& name, TDateTime today);

// The texts of the description.
std::string ToolDateSelectionText(int mode, int count, TDateTime date, bool restore);
std::string ToolFilterText(int filterMode, const std::string& filter, bool regular);
std::string CleanupSubjectText(int subject, const std::string& filterText);
std::string CleanupDateText(int mode, int count, TDateTime date);
std::string CleanupFileTypesText(int types, const std::string& typeList);
// The layout text of a restore or verify task: 1 zip archives per folder, 2 one zip archive, others
// separated files.
std::string ToolModeText(TToolKind kind, int mode);

// ---- list operations (entries are task file names, relative to the task folder when inside it)

// The list name of a full task file name.
std::string ToolListName(const std::string& fileName);
// Moves (or inserts) fileName to the top of list.
void ToolListToTop(TStringList& list, const std::string& fileName);
// Inserts fileName at index (clamped) unless the list holds it already; returns its place.
int ToolListInsert(TStringList& list, const std::string& fileName, int index);
// The full name of a list entry.
std::string ToolListTask(const TStringList& list, int index, TToolKind kind);
// The place of a full task name in the list, -1 when absent.
int ToolListIndexOf(const TStringList& list, const std::string& fileName, TToolKind kind);
