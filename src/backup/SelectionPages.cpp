#include "backup/SelectionPages.h"

#include <algorithm>

#include <cmath>

#include "backup/EngineCodes.h"
#include "backup/SubDirTree.h"
#include "backup/TaskSettings.h"
#include "foundation/IniFileUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/QvUtilsTexts.h"
#include "foundation/StringUtils.h"
#include "rtl/DateTime.h"
#include "rtl/Gettext.h"

TAttrMode AttrModeOf(bool only, bool exclude)
{
    return only ? amInclude : exclude ? amExclude : amIgnore;
}

namespace {
// Takes one typed limit; false when the text is no size.
bool TakeSize(std::string& text, int64_t& value)
{
    int64_t size = 0;
    // a negative limit would select nothing or everything: refused like any unreadable text
    if (!TryStrToSize(text, size, FormatSettings().DecimalSeparator) || size < 0)
        return false;
    value = size;
    text = FormatSize(false, size);
    return true;
}
} // namespace

int ReadSizeLimits(TSizeLimits& limits, int Which, std::string& minText, std::string& maxText)
{
    const TSizeMode mode = limits.Mode;
    if ((Which & 2) != 0 && (mode == szSmaller || mode == szBetween))
        return TakeSize(maxText, limits.MaxSize) ? 0 : 2;
    if ((Which & 1) != 0 && (mode == szLarger || mode == szBetween))
        return TakeSize(minText, limits.MinSize) ? 0 : 1;
    return 0;
}

TSizeEditLayout ArrangeSizeEdits(TSizeMode mode)
{
    TSizeEditLayout l;
    switch (mode) {
    case szSmaller:
        l.MaxVisible = true;
        l.MaxRow = 1;
        break;
    case szLarger:
        l.MinVisible = true;
        l.MinRow = 2;
        break;
    case szBetween:
        l.MinVisible = l.MaxVisible = l.AndVisible = true;
        l.MinRow = 1;
        l.MaxRow = 3;
        break;
    default:
        break;
    }
    return l;
}

TTimeSlotLayout ArrangeTimeSlot(TTimeMode mode)
{
    TTimeSlotLayout l;
    l.Timestamp = mode != tmAll;
    switch (mode) {
    case tmNewer:
        l.FromDate = true;
        break;
    case tmOlder:
        l.ToDate = true;
        break;
    case tmSpan:
        l.FromLabel = l.FromDate = l.ToLabel = l.ToDate = true;
        l.ToRow = 1;
        l.ApplyRow = 1;
        break;
    case tmToday:
        l.FromTime = true;
        break;
    case tmLastDays:
    case tmPrevDays:
        l.Days = true;
        break;
    case tmUpdate:
        l.Since = true;
        break;
    default:
        break;
    }
    l.Apply = mode != tmAll && mode != tmUpdate && mode <= tmUpdate;
    return l;
}

int NextTypeSortTag(int tag, int column)
{
    const int current = tag & 0x0F;
    const bool descending = current == column ? (tag & TypeSortDescending) == 0 : column != 0;
    return column | (descending ? TypeSortDescending : 0);
}

int CompareTypeEntries(int tag, const std::string& nameA, const TExtListData& a, const std::string& nameB,
                       const TExtListData& b)
{
    int result = 0;
    switch (tag & 0x0F) {
    case 1:
        result = a.FileCount < b.FileCount ? -1 : a.FileCount > b.FileCount ? 1 : 0;
        break;
    case 2:
        result = a.SizeCount < b.SizeCount ? -1 : a.SizeCount > b.SizeCount ? 1 : 0;
        break;
    default:
        result = utf8::CompareText(nameA, nameB);
        result = result < 0 ? -1 : result > 0 ? 1 : 0;
        break;
    }
    return (tag & TypeSortDescending) != 0 ? -result : result;
}

TSizeGauge SizeGauge(int64_t size)
{
    // quotients rounded to the nearest integer, halves to even
    auto q = [](int64_t value, int64_t divisor) {
        return static_cast<int>(std::nearbyint(static_cast<double>(value) / static_cast<double>(divisor)));
    };
    TSizeGauge g;
    g.Red = size > 1048576;
    if (!g.Red) {
        if (size <= 1024) {
            g.Full = true;
            return g;
        }
        g.Level = size <= 102400 ? q(size, 20480) : q(size, 204800) + 5;
    } else {
        g.Level = size <= 10485760 ? q(size, 2097152) : q(size, 20971520) + 5;
    }
    g.Level = std::min(g.Level, 10);
    return g;
}

void TakeTypeSelection(TExtensionList& dest, const TExtensionList& source)
{
    dest.CopyFilter(source);
    dest.Reset();
}

void WriteTypeListFile(const std::string& fileName, const std::string& name, const TExtensionList& list,
                       const std::string& version)
{
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fileName, true);
    ini.WriteProgramInfo("Program", "Vastrel");
    ini.WriteProgramInfo("Version", version);
    ini.WriteString("Filter", "Name", name);
    ini.WriteInteger("Filter", "Mode", list.InclMode == buExclude ? 1 : 0);
    if (list.InclMode == buExclude)
        ini.WriteString("Filter", "Exclude", list.Exclude.CommaText());
    else
        ini.WriteString("Filter", "Include", list.Include.CommaText());
    ini.UpdateFile();
}

bool ReadTypeListFile(const std::string& fileName, std::string& name, TExtensionList& list)
{
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(fileName);
    name = ini.ReadString("Filter", "Name", "");
    if (name.empty())
        return false;
    list.InclMode = ini.ReadInteger("Filter", "Mode", 0) == 1 ? buExclude : buInclude;
    if (list.InclMode == buExclude)
        list.Exclude.SetCommaText(ini.ReadString("Filter", "Exclude", ""));
    else
        list.Include.SetCommaText(ini.ReadString("Filter", "Include", ""));
    return true;
}

bool PreviewArchiveTest(const TTaskSettings& task)
{
    return !IsZipMethod(task.DestMode) || task.UseArchivCB;
}

uint32_t SelectionPreviewFlags(const TExtensionList& entry, bool excluded, bool toBackup)
{
    uint32_t flags = 0;
    if (excluded && entry.IncludeDirs)
        flags |= PreviewFlagNotExcluded;
    if (toBackup)
        flags |= PreviewFlagNotEmpty;
    if (entry.TmPeriod.TmRef == trCreate)
        flags |= PreviewFlagCreated;
    return flags;
}

void PreviewAllFolders(const TTaskSettings& task, const TPreviewContext& ctx, TStringList& lines, int& count,
                       int64_t& size)
{
    const bool archiveTest = PreviewArchiveTest(task);
    for (const auto& entry : task.Folders) {
        if (!entry->Selected)
            continue;
        auto copy = TExtensionList::CreateAssign(*entry);
        ApplyEntryDirFilters(*copy);
        PreviewDirectory(copy->SPath, "", "", false, false, true, archiveTest, count, size, lines, *copy,
                         ctx);
    }
}

std::string PreviewSummary(int count, int64_t size)
{
    return FormatCountStr(_("No files"), _("1 file totaling %s"), _("%u files totaling %s"), count,
                          FormatSize(false, size));
}

int TypeRowToSelect(const std::vector<int>& rowIndexes, int item)
{
    const int rows = static_cast<int>(rowIndexes.size());
    if (item >= 0) {
        for (int r = 0; r < rows; ++r)
            if (rowIndexes[static_cast<size_t>(r)] == item)
                return r;
        return -1;
    }
    if (rows == 0)
        return -1;
    return std::min(-(item + 1), rows - 1);
}
