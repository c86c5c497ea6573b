#pragma once
// The program preferences without the window: factory values, the rules by which the preferences
// dialog shows and stores the record, the custom colours of the colour dialog, the settings folder
// chosen by the user, and the entry in the file manager's folder menu.

#include <string>
#include <vector>

#include "foundation/BuConsts.h"

// Fills every field of settings with its factory value. defaultTaskDir is the task folder
// "<Documents>/Vastrel/"; german selects the German drive identifier.
void SetDefaultSettings(TQvSettings& settings, const std::string& defaultTaskDir, bool german = false);

// ---- log page: the controls' state of a log mode and the mode of the controls' state
struct TLogModeControls
{
    int Level = 0; // 0 off, 1 short, 2 long, 3 verbose
    bool WarningVisible = false;
    bool Warning = false; // checked
    bool PrintEnabled = false;
    bool Print = false; // checked
    bool Verify = false, Restore = false, Cleanup = false;
    bool TaskSpecific = false; // "Task specific log file", else "Default log file"
    bool DeletePrevious = false;
};
TLogModeControls LogModeToControls(int logMode);
int LogModeFromControls(const TLogModeControls& c);

// ---- values the dialog corrects on OK
// An empty prefix or suffix gets its factory value.
void FillEmptyAffixes(TQvSecCopySettings& sec);
// A drive identifier without "?" gets it appended.
std::string DriveIdWithMark(const std::string& id);
// The choice of the shutdown page and back: 0 power off, 1 restart, 2 hybrid sleep (only where the
// system offers it and not while the computer is locked during the backup).
int DownModeChoice(TDownMode mode, bool hybridShown, bool lockComputer);
TDownMode DownModeOfChoice(int choice);

// ---- custom colours: comma text of "Color<letter>=<hex>" pairs, at most 16
// Keeps Color among the custom colours (see the colour dialog); a full list gets it in slot Slot.
void AddCustomColor(std::vector<std::string>& list, int32_t color, int slot);
std::vector<std::string> CustomColorList(const std::string& commaText);
std::string CustomColorText(const std::vector<std::string>& list);

// ---- settings folder chosen by the user (registry value IniPath of Software\Vastrel6)
std::string GetRegistryIniPath();
// A non-empty Path is stored; an empty one deletes the whole key. Returns the settings folder in
// use from now on (Path, or defaultDir for an empty one), with a trailing "/".
std::string SetRegistryIniPath(const std::string& path, const std::string& defaultDir);

// ---- the file manager's folder menu entry "Backup this folder using Vastrel .."
// False where the desktop's file manager takes no such entry: the option is then not offered.
bool FolderContextMenuAvailable();
bool MachineContextMenuExists();
bool UserContextMenuExists();
// Remove deletes the user's entry, else it is made to start programPath with "/hide" and
// "/dir:<folder>". 0 or a Windows-style code.
uint32_t SetFolderContextMenu(bool remove, const std::string& programPath);
