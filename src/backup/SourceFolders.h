#pragma once
// The source folder list of the task editor without its window: where a new entry goes, moving and
// sorting entries, dropping the ones whose folder is gone, the entry texts, the file list of a files
// entry, and the removal of an entry together with what earlier runs backed up from its folder.
//
// The window asks the questions; the routines here decide what is asked and what a removal deletes.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backup/EngineInterfaces.h"
#include "backup/TaskSettings.h"

class TExtFtp;

// --- adding and replacing

// What is known of a folder before it becomes an entry.
struct TSourceCandidate
{
    std::string Path;          // as entered (placeholders kept)
    std::string Expanded;      // placeholders expanded
    int Kind = 0;              // GetPathKind: 0 not available, 1 local, 2 relative, 3 removable, 4 network
    std::string VName;         // volume label of a removable drive, else empty
    std::string MethodProblem; // why the backup method does not suit the folder; empty when it does
    int Overlap = -1;          // the entry the folder overlaps, -1 none
};
// Examines a folder about to be added (skipIndex -1) or to take the place of entry skipIndex.
TSourceCandidate ExamineSourceFolder(const TTaskSettings& task, const std::string& path, bool asFiles,
                                     int skipIndex);
// "Overlapping directories: … => Add directory anyway?"
std::string OverlapQuestion(const TTaskSettings& task, const TSourceCandidate& candidate);
// A new entry for the candidate (not yet scanned).
std::unique_ptr<TExtensionList> MakeSourceEntry(const TTaskSettings& task, const TSourceCandidate& candidate,
                                                bool asFiles);
// A new entry goes directly after the selected one (at 0 when none is selected).
int InsertPosition(int selected);
// Gives entry the folder of the candidate with fresh type lists and counts (a replacement).
void ReplaceEntryFolder(TExtensionList& entry, const TSourceCandidate& candidate);

// --- the folder tree's libraries

// A library of the desktop: one of the user's folders (Desktop, Documents, Downloads, Music,
// Pictures, Videos after the XDG user-dirs settings) that the folder tree offers at its top.
struct TLibrary
{
    std::string Kind; // the user-dirs key: "DESKTOP", "DOCUMENTS", "DOWNLOAD", "MUSIC", "PICTURES", "VIDEOS"
    std::string Name; // the folder's own name, as the desktop shows it
    std::string Path;
};
// The user's libraries in this order. A folder the settings leave at the home folder (switched off)
// is left out; Desktop and Documents are always there.
std::vector<TLibrary> DesktopLibraries();
// The folders a library contributes: those that exist and can be listed (none, when its folder is
// gone).
std::vector<std::string> LibraryFolders(const TLibrary& library);

// --- files entries

// The names of a comma list of file names; double quotes protect commas and blanks and are removed.
std::vector<std::string> SplitFileList(const std::string& commaText);
// The comma list of file names, each name with a blank or a comma in double quotes.
std::string JoinFileList(const std::vector<std::string>& names);
// The folder of a files entry: the folder of the first name.
std::string FilesEntryFolder(const std::vector<std::string>& names);
// A files entry backs up exactly the named files: sub-folder mask "*", name filter "only" the file
// names (without folder) joined by "|".
void ApplyFilesSelection(TExtensionList& entry, const std::vector<std::string>& names);

// --- order

// Moves entry index one up (or down); the new position, or -1 when it cannot move.
int MoveSourceEntry(TSourceFolders& folders, int index, bool up);
// Sorts the entries by their display texts (without regard to case); the order stays stable for equal
// texts. Returns the new position of entry keep (-1 stays -1).
int SortSourceEntries(TSourceFolders& folders, const std::function<std::string(const TExtensionList&)>& text,
                      int keep);
// Deletes every entry that is not available; the number deleted.
int RemoveUnavailableEntries(TSourceFolders& folders);
// The entry to select after entry removed was deleted from a list that now holds count entries: the
// same position, or the last one; -1 for an empty list.
int SelectionAfterRemoval(int removed, int count);

// --- display

// The list text of an entry: its folder (with the volume name unless noVolCheck) and its selection
// summary, or " (not available)"; withCount adds a line with the files and bytes of the last scan.
std::string SourceEntryText(const TExtensionList& entry, bool noVolCheck, bool shortText, bool withCount);

// --- removing an entry and its backup

enum TRemovalQuestion
{
    rqRemoveOnly,    // only "Remove selected directory from task?"; nothing can be deleted
    rqOfferDeletion, // the confirmation that offers to delete the folder's backup
};

struct TFolderRemovalPlan
{
    TRemovalQuestion Question = rqRemoveOnly;
    bool Ftp = false;
    std::string BaseDir; // the task's destination base folder (server folder for FTP)
    std::string Dest;    // the folder that holds what runs backed up from this folder
    std::string Volume;  // the label when the destination was given with a volume name
    bool VolumeDest = false;
};

// The destination base folder with its name placeholders expanded (volume: the label of the first
// source folder's drive) and the backup folder of the command line (buDir: absolute, or below the
// destination).
std::string RemovalBaseDir(const TTaskSettings& task, const std::string& volume,
                           const std::string& buDir = "");
// The folder that runs fill from source folder sPath below baseDir.
std::string FolderBackupDir(const TTaskSettings& task, const std::string& baseDir, const std::string& sPath);
// What removing entry index offers. baseDir: RemovalBaseDir with a volume name already resolved.
// Deletion is offered only for a folder method whose destination holds the folder's backup apart: not
// for zip archives, a cleared destination, a source inside the destination, the one-folder method (all
// folders share the destination), nor when the folder's backup is the base folder itself, holds
// another folder's backup or lies in one.
TFolderRemovalPlan PlanFolderRemoval(const TTaskSettings& task, int index, const std::string& baseDir);

// Deletes dest with all it holds, counting the files. Never deletes a source folder of the task, a
// folder inside one or one that holds one (the folder then stays, with what could not go).
bool DeleteFolderBackup(const TTaskSettings& task, const std::string& dest, int& deleted);

// The outcome of deleting a folder's backup on the FTP server.
enum TFtpRemovalResult
{
    frNotConnected, // "Connection to FTP server failed"
    frNoDirectory,  // "Could not change to directory: "%s"" (Dir)
    frFailed,       // "Error deleting directory: "%s"" (Dir)
    frDeleted       // "Directory was deleted: "%s"" (Dir) and the count
};
struct TFtpRemoval
{
    TFtpRemovalResult Result = frNotConnected;
    std::string Dir;
    int Deleted = 0;
};
// Connects to the task's server (asking interaction for a missing password, which is then kept in the
// task's settings), changes to the base folder and deletes the folder's backup there. ftp receives the
// client, disconnected afterwards.
TFtpRemoval DeleteFtpFolderBackup(TTaskSettings& task, const TFolderRemovalPlan& plan,
                                  const std::string& sPath, IInteraction& interaction,
                                  std::unique_ptr<TExtFtp>& ftp);
// The message of an FTP or folder deletion (information for frDeleted, else the error).
std::string RemovalMessage(const TFtpRemoval& removal);
