#pragma once
// Decisions of the task editor's destination, settings and option pages that need no window: reading
// a typed zip split size, the state of the comparison dialog, the log mode
// word and log file name of the option pages, the copy buffer bounds, the copy priorities and the
// checks of a new task password.

#include <cstdint>
#include <functional>
#include <string>

#include "backup/TaskSettings.h"

// A maximum zip size typed or chosen in the size box: "unlimited" (any case, or its translation
// unlimitedText) gives 0; otherwise a size with an optional unit (K, M, G, T, "i", "B") of at least
// 65536 bytes. False when the text is refused; size is then 0.
bool ParseZipSizeText(const std::string& text, const std::string& unlimitedText, int64_t& size);
// The text the size box shows for a stored size: unlimitedText for 0, else the size with its unit.
std::string ZipSizeText(int64_t size, const std::string& unlimitedText);

// Whether the comparison dialog shows "ignore the one-hour difference" ticked: bit 1 of dstIgnore
// decides automatically (the file systems differ and one of them is FAT or exFAT), else bit 0.
bool ShownDstIgnore(int dstIgnore, TFileSystem source, TFileSystem target);
// The stored dstIgnore after the comparison dialog showed shown and the user left chosen. While a file
// system is still being asked (pending), what was shown was a guess: an unchanged tick keeps the stored
// value (the automatic choice among them).
int ChosenDstIgnore(int dstIgnore, bool shown, bool chosen, bool pending);
// The size-based comparison modes are hidden for an FTP destination with compressed or encrypted files.
bool HideSizeCompareModes(const TTaskSettings& task);

// The log mode word after "Apply changes" on the log settings page: the level, warnings, printing and
// error summary replaced, all other bits kept.
int ApplyLogSettings(int protMode, int level, bool warnings, bool print, bool summary);
// The task log name to store for a name typed on the log file page: ".log" appended unless the name
// ends in it (any case), then made relative to the log folder.
std::string TaskLogNameToStore(const std::string& name, const std::string& logDir);

// Bounds of the copy buffer in KiB and the buffer shown for a stored size in bytes.
int MaxBufferKiB(bool ftp);
constexpr int MinBufferKiB = 64;
int ShownBufferKiB(int bufferBytes, bool ftp);

// The entries of the copy priority list ("Normal", "Very low", "Low", "High", "Very high") and the
// thread priorities they stand for; an unknown priority shows as "Normal".
int PriorityIndex(TThreadPriority priority);
TThreadPriority PriorityOfIndex(int index);

// What "Apply changes" on the task security page does with the two typed passwords.
enum TTaskPwdChange
{
    tpcStore,      // store the new text
    tpcMismatch,   // the two texts differ: refused
    tpcAskCurrent, // a password exists and changes: the current one must be typed first
    tpcUnchanged   // the text equals the stored password
};
TTaskPwdChange TaskPasswordChange(const std::string& stored, const std::string& pwd,
                                  const std::string& confirm);

// The questions of the synchronisation and source-deletion choices; each returns true for Yes.
using TEditorQuestion = std::function<bool(const std::string& text)>;

// Sets the synchronisation mode. Switching it on from off needs confirmEnable (the warning that
// synchronisation deletes files at the destination) and clears the synchronisation counts of the
// source folders; refused, nothing changes. Switching off also drops the security copies and the
// trash of synchronisation. True when the mode is now the one asked for.
bool SetSyncMode(TTaskSettings& task, int mode, const TEditorQuestion& confirmEnable);
// The user chose item of the synchronisation box: while source files are deleted after the backup,
// switching on asks whether deleting is to be dropped (No keeps synchronisation off).
void ChooseSyncMode(TTaskSettings& task, int item, const TEditorQuestion& ask,
                    const TEditorQuestion& confirmEnable);
// The user ticked or cleared "Delete source files after backup". Ticking needs confirmDelete (which
// may change the folder bits of DelSourceDelDir) and, while synchronisation is on, ask's consent to
// switch it off; then files are verified and synchronisation is off. Refused, the box stays clear and
// DelSourceDelDir is 0. True when the task changed.
bool ChooseSourceDelete(TTaskSettings& task, bool on, const std::function<bool(int& delDirs)>& confirmDelete,
                        const TEditorQuestion& ask);
