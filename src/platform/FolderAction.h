#pragma once
// An entry in the file manager's context menu of folders: a KDE service menu (Dolphin, Konqueror) or
// a Nemo action (Cinnamon). Other desktops' file managers have no such file-based entry; there the
// entry is not available.
//
// The user's entry lives below $XDG_DATA_HOME, an entry for all users below one of $XDG_DATA_DIRS
// (/usr/local/share and /usr/share when unset).

#include <cstdint>
#include <string>
#include <vector>

enum class TFolderActionKind
{
    None,
    KdeServiceMenu,
    NemoAction,
};

// The kind the running desktop offers, from $XDG_CURRENT_DESKTOP.
TFolderActionKind CurrentFolderActionKind();
// The file of the user's entry named Name ("" for None).
std::string UserFolderActionFile(TFolderActionKind kind, const std::string& name);
// True when the user's entry exists / when an entry for all users exists.
bool UserFolderActionExists(TFolderActionKind kind, const std::string& name);
bool MachineFolderActionExists(TFolderActionKind kind, const std::string& name);
// Writes the user's entry: Caption in the menu, Icon (a name or a file), and the command Argv in which
// the argument "%d" stands for the folder clicked on (also inside a longer argument such as
// "/dir:%d"). 0 or a Windows-style code; 50 (not supported) for None.
uint32_t WriteFolderAction(TFolderActionKind kind, const std::string& name, const std::string& caption,
                           const std::string& icon, const std::vector<std::string>& argv);
// Removes the user's entry; 0 also when there was none.
uint32_t RemoveFolderAction(TFolderActionKind kind, const std::string& name);
