#pragma once
// Decisions of the task editor's selection pages that need no window: the attribute, size and time
// slot groups of the page "Files", the sorting and the size gauge of the file-type lists of the page
// "Types", the named file-type lists with their type-list files (".but"), and the previews of what a
// backup of the task would take.

#include <cstdint>
#include <string>
#include <vector>

#include "backup/ExtensionList.h"
#include "backup/PreviewScan.h"
#include "rtl/StringList.h"

struct TTaskSettings;

// --- page "Files"

// The attribute mode of the two boxes "Only" and "Not" of one attribute.
TAttrMode AttrModeOf(bool only, bool exclude);

// Takes the typed size limits the mode needs: Which 1 the minimum, 2 the maximum, 3 both. With
// "Smaller than" or "Between" the maximum is taken when asked for, and then the minimum is not looked
// at; otherwise the minimum with "Larger than" or "Between". A taken text is stored and given back as
// a size text. Returns 0, or 1 / 2 for a refused minimum / maximum (the stored limit stays).
int ReadSizeLimits(TSizeLimits& limits, int Which, std::string& minText, std::string& maxText);

// Rows of the size group: 0 "All", 1 "Smaller than", 2 "Larger than", 3 "Between".
struct TSizeEditLayout
{
    bool MinVisible = false, MaxVisible = false, AndVisible = false;
    int MinRow = 0, MaxRow = 0;
};
TSizeEditLayout ArrangeSizeEdits(TSizeMode mode);

// The controls of the time-slot group for a time mode (rows below the combo box, 0 the first).
struct TTimeSlotLayout
{
    bool FromDate = false;  // FromDate as date picker
    bool FromTime = false;  // FromDate as time picker ("Today from")
    bool FromLabel = false; // "from:"
    bool ToDate = false;    // ToDate
    bool ToLabel = false;   // "to:"
    bool Days = false;      // days edit with its label
    bool Since = false;     // the last backup time
    bool Apply = false;     // "Apply settings"
    bool Timestamp = false; // "Timestamp" (modified, created, both)
    int ToRow = 0, ApplyRow = 0;
};
TTimeSlotLayout ArrangeTimeSlot(TTimeMode mode);

// --- page "Types": sorting and drawing of the two type lists

// The sort state after a click on column (0 type, 1 count, 2 size): bits 0-3 the column, bit 4 ($10)
// descending. A new column sorts the counts and sizes descending and the types ascending; the same
// column again turns the direction.
int NextTypeSortTag(int tag, int column);
constexpr int TypeSortDescending = 0x10;
// Compares two type entries by the sort state (types without case).
int CompareTypeEntries(int tag, const std::string& nameA, const TExtListData& a, const std::string& nameB,
                       const TExtListData& b);

// The row to select in a type list after it was shown: Item >= 0 is the Index of a type (the row that
// shows it; -1 when none does), Item < 0 the row position p as -(p + 1), the last row when the list is
// shorter. RowIndexes are the Index values of the rows in their shown order.
int TypeRowToSelect(const std::vector<int>& rowIndexes, int item);

// The size gauge beside a type's size: red above 1 MiB, green up to it; Level 0 .. 10 is the height
// of the coloured bar; Full: the whole box keeps its colour (green sizes up to 1 KiB).
struct TSizeGauge
{
    bool Red = false;
    bool Full = false;
    int Level = 0;
};
TSizeGauge SizeGauge(int64_t size);

// --- named file-type lists

// A named list takes an entry's type selection (mode and the list of that mode; no name filter) with
// fresh statistics.
void TakeTypeSelection(TExtensionList& dest, const TExtensionList& source);
// Writes a type-list file (Unicode ini file): [Unicode] Program and Version, [Filter] Name, Mode and
// the list of the mode. Raises the ini file's error when the file cannot be written.
void WriteTypeListFile(const std::string& fileName, const std::string& name, const TExtensionList& list,
                       const std::string& version);
// Reads a type-list file: its name, its mode (default "only these") and the list of that mode into
// list (the list of the other mode stays). False when the file names no list.
bool ReadTypeListFile(const std::string& fileName, std::string& name, TExtensionList& list);

// --- previews

// Whether the preview of what a backup copies tests the archive bit: methods 0-3 always, the zip
// methods when "Use archive bit" is ticked.
bool PreviewArchiveTest(const TTaskSettings& task);
// The flag bits of the preview dialog for an entry's preview.
constexpr uint32_t PreviewFlagNotExcluded = 1; // excluded folders are described as "not excluded"
constexpr uint32_t PreviewFlagNotEmpty = 2;    // start with "Only not empty"
constexpr uint32_t PreviewFlagNoDirSel = 4;    // no folder filter, only folders that are not empty
constexpr uint32_t PreviewFlagCreated = 8;     // the date column holds creation times
uint32_t SelectionPreviewFlags(const TExtensionList& entry, bool excluded, bool toBackup);
// The preview of every ticked source folder, each by its own selection, with full folder paths: what
// the task's next backup copies. Adds to count and size.
void PreviewAllFolders(const TTaskSettings& task, const TPreviewContext& ctx, TStringList& lines, int& count,
                       int64_t& size);
// The summary line of a preview ("No files", "1 file totaling %s", "%u files totaling %s").
std::string PreviewSummary(int count, int64_t size);
