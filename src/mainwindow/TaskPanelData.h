#pragma once
// What the main window's panel "Selected backup task:" shows of a task file, without its widgets:
// the description, the option pictures with their hints, the destination, the method, the backup mode,
// the log setting and the date of the last backup. Everything is read from the task file each time a
// task is shown.

#include <cstdint>
#include <string>
#include <vector>

// The option pictures of the panel, in the order they stand beside the task name.
enum TTaskPicture
{
    tpMode,        // encrypt, compress or both (picture 0, 1 or 2)
    tpSecCopies,   // security copies of replaced or synchronised files
    tpMail,        // a mail after the backup
    tpExtPrograms, // programs before or after the backup
    tpUser,        // an account for the destination share
    tpTaskSched,   // a scheduled task starts the task
    tpCount
};

// The method picture and its hint: 1 "Compress files" with compression and no encryption, 2 "Encrypt
// and compress files" with both, 0 "Encrypt files" with encryption alone, -1 (no picture) without
// either.
int MethodPicture(int encrypt, bool compress, std::string& hint);

class TUnicodeIniFile;

// What the panel and the start dialog both say of a task file: where it backs up to (the server
// address or the folder, with the archive name of the zip methods), the hint listing its source
// folders, and its method, backup-mode and last-backup lines.
struct TTaskDescription
{
    bool FtpBackup = false;
    std::string DestFolder; // the destination folder (empty for a server)
    std::string ZipName;    // the archive name of the zip methods, else empty
    std::string Destination;
    std::string DirsHint;
    std::string MethodText;
    std::string BackupModeText;
    std::string LastBackupText; // empty without a last backup
};
TTaskDescription ReadTaskDescription(const TUnicodeIniFile& ini);

// The panel's answer for one task file.
enum TTaskPanelState
{
    tpsNone,      // no task, or its file is missing: the panel is empty
    tpsShown,     // the task is shown
    tpsReadError, // the file is there but cannot be read
};

struct TTaskPanelInfo
{
    TTaskPanelState State = tpsNone;
    std::string Path; // the full task-file name
    std::string Name; // the file name without folder and extension
    // The description: the key Note as comma text in which "#" stands for a double quote; one line per
    // item, at least one (possibly empty) line.
    std::string Note;
    std::vector<std::string> NoteLines;
    // The pictures: shown or hidden, each with its hint.
    bool Shown[tpCount] = {};
    std::string Hints[tpCount];
    int ModePicture = -1; // tpMode: 0, 1 or 2
    int SchedIndex = -1;  // tpTaskSched: the scheduled task's index in the scheduler folder
    // The destination: 0 a folder, 1 a zip file in a folder, 2 an FTP server (with or without zip).
    int DestKind = 0;
    bool FtpBackup = false;
    std::string DestFolder; // the local destination folder (empty for FTP)
    std::string Destination;
    std::string DirsHint; // "Directories to be backed up:" and the source folders
    std::string MethodText;
    std::string BackupModeText;
    int LogMode = -1; // the key LogFile; -1 while no task is shown
    std::string LogName;
    std::string LogCaption;     // "Log: " and the log setting
    std::string LastBackupText; // empty when the task never ran
};

// Reads task (a full task-file name) for the panel; schedIndex: the scheduled task that starts it (-1
// none).
TTaskPanelInfo ReadTaskPanelInfo(const std::string& task, int schedIndex);

// The hint of "Show log": the log cannot be shown while the destination is not available (destStatus
// 2) and the log lies there (LogName starting with "%dest%"); otherwise the log file of the task.
std::string ShowLogHint(const TTaskPanelInfo& info, int destStatus);

// The destination line of a destination on a server once its free space was asked for: "Backup
// destination on server (<free> free of <total>)", or "(not connected)" when the server did not answer.
std::string ServerDestinationText(bool answered, uint64_t freeBytes, uint64_t totalBytes);
