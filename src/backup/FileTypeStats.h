#pragma once
// The file-type statistics of a task's source folders: a scan that lists the file types found in a
// folder (into the entry's backed-up or never-backed-up types) and counts the files and bytes that
// pass the entry's selection, and the rescans before a run. No window: a status object, when given,
// shows the progress and may cancel.

#include <cstdint>
#include <string>
#include <vector>

#include "backup/TaskSettings.h"

// Progress of a scan. The defaults show nothing and never cancel.
class TScanStatus
{
public:
    virtual ~TScanStatus() = default;
    // The folder being scanned.
    virtual void ShowFolder(const std::string& dir) { (void)dir; }
    // "Found: …" after each folder.
    virtual void ShowInfo(const std::string& text) { (void)text; }
    // Asked before every file; true ends the scan.
    virtual bool Cancelled() { return false; }
};

// Rebuilds one entry's type lists and counts (TCount, ICount/IBytes, ECount/EBytes). With the
// extension filter on, the lists are built anew from the filter; otherwise the known types keep their
// place and new ones are appended. False when the folder is missing or the scan was cancelled; the
// entry is then left as it was.
bool RescanEntry(TExtensionList& list, const TTaskSettings& task, TScanStatus* status = nullptr);

// The recursive scan of Root + Rel; false when cancelled. Tagged: a parent folder was tagged (only
// used when the entry backs up tagged folders only); RealParent: the real path of the parent folder,
// for the loop test of linked folders.
bool ScanFileTypes(const std::string& root, const std::string& rel, TExtensionList& list,
                   const TTaskSettings& task, TScanStatus* status, bool tagged, const std::string& realParent,
                   TDateTime today);

// Before a run: every entry whose counts are out of date (DoUpdate), and with All every ticked entry,
// is rescanned in list order; a failed rescan ends the loop (false). A rescanned entry gets
// SyncCount 0 and DoUpdate false.
bool RescanEntries(TTaskSettings& task, bool all, TScanStatus* status = nullptr);

// Deletes type Index of a list; every type after it gets its new position as Index.
void DeleteTypeEntry(TTypeList& list, int index);

// Moves types of an entry to the other list: ToInclude from the never-backed-up types to the
// backed-up ones, else the reverse. Indexes are the Index values of the types to move; they are moved
// from the highest to the lowest, each appended to the other list with its counts (files and bytes of
// the entry's totals move along). A type the other list already holds is merged into it. Returns the
// Index the type moved last got in the other list, or -1 when nothing moved.
int MoveTypes(TExtensionList& entry, bool toInclude, std::vector<int> indexes);
// Moves every type of one list to the other, from the last to the first.
void MoveAllTypes(TExtensionList& entry, bool toInclude);

// More files than this in an entry switch off the automatic rescans after each change: the user
// updates the view by hand.
constexpr int32_t AutoUpdateFileLimit = 5000;
inline bool AutoUpdateOff(const TExtensionList& entry)
{
    return entry.TCount > AutoUpdateFileLimit;
}
// The files and bytes of the backed-up types of every ticked entry.
void TaskTotals(const TTaskSettings& task, int64_t& count, int64_t& bytes);

// "No files", "1 file totaling %s" or "%u files totaling %s".
std::string FilesTotalText(int64_t count, int64_t bytes);
