#pragma once
// Saving all settings and task files into one zip archive and taking them back, and the deletion of
// old log files.

#include <functional>
#include <string>
#include <vector>

#include "foundation/BuConsts.h"

// The name of the export archive.
constexpr const char* ExportArchiveName = "QvSave.zip";
// The kinds of task files an export takes.
constexpr const char* ExportTaskMask = "*.buj;*.rsj;*.vfj;*.cuj;*.dbj";

struct TExportResult
{
    int Count = 0;                   // task files in the archive
    std::vector<std::string> Failed; // task files that could not be added
    std::string Error;               // the archive could not be written (nothing was replaced)
};

// The task files of folder (not its sub-folders) that an export takes, sorted by name.
std::vector<std::string> ExportTaskFiles(const std::string& taskDir);
// Writes zipName: entry 0 the settings file under its own name, then the task files under "Tasks/". The
// archive is written beside zipName first and replaces it only when complete.
TExportResult ExportToZip(const std::string& zipName, const std::string& settingsFile,
                          const std::string& taskDir);

struct TImportResult
{
    int Count = 0;         // task files taken
    bool Settings = false; // the settings file was replaced
    std::string Error;     // why nothing was taken (empty on success)
};

// Takes an export archive back. With withPrefs entry 0 must be an ini file and replaces settingsFile;
// every entry below "Tasks" goes under its file name into the folder that taskDir names once the
// settings are in place (it may read them). Every entry is unpacked and checked beside the settings
// file before anything is replaced, so a damaged archive leaves the settings and tasks as they were.
TImportResult ImportFromZip(const std::string& zipName, bool withPrefs, const std::string& settingsFile,
                            const std::function<std::string()>& taskDir);

// The oldest time a log may have under selection (now for the relative ages, the selection's date for
// a fixed one).
TDateTime LogDeleteLimit(const TDateSelection& selection, TDateTime now);
// Deletes the "*.log" files of folder older than the limit; returns their number.
int DeleteOldLogs(const std::string& folder, const TDateSelection& selection, TDateTime now);
