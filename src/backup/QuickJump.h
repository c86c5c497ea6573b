#pragma once
// The quick-jump menu of the task editor: a tree of items that reaches every page, group and command
// of the editor by name. Each item names the page it shows and the controls (by their object names)
// it focuses, ticks or presses there; the window carries the steps out. Which items show depends on
// the kind of destination.

#include <string>
#include <vector>

// The page an item shows first.
enum TJumpPage
{
    jpNone,
    jpSubDirs,  // "Directories to be backed up", tool page "Directories", selection page "Subdirectories"
    jpFiles,    // the same with the selection page "Files"
    jpTypes,    // "Directories to be backed up" with the pages "Types" and "File types" where offered
    jpSettings, // "Task settings"
    jpOptions   // "Other options"
};

// One step on the page.
enum TJumpStepKind
{
    jsFocus,      // the control gets the focus when it is visible
    jsPress,      // the button's command runs as if it was clicked
    jsTick,       // the radio button is ticked (with its command)
    jsFolderDest, // the destination becomes a local or network folder
    jsFtpDest,    // the destination becomes an FTP server
    jsOptionPage  // the option page Value of "Other options" is shown
};

struct TJumpStep
{
    TJumpStepKind Kind = jsFocus;
    std::string Control; // object name (jsFocus, jsPress, jsTick)
    int Value = 0;       // option page (jsOptionPage)
};

// Which destinations an item is offered for.
enum TJumpShow
{
    jwAlways,
    jwFolderDest, // only with a folder destination
    jwFtpDest     // only with an FTP destination
};

struct TQuickJumpItem
{
    std::string Name;    // object name of the menu entry ("phiLocal" …)
    std::string Caption; // untranslated caption
    int Level = 0;       // 0 top level; an item is a sub-menu when the next one is deeper
    TJumpShow Show = jwAlways;
    TJumpPage Page = jpNone;
    std::vector<TJumpStep> Steps;
};

// The whole menu in order, depth first.
const std::vector<TQuickJumpItem>& QuickJumpItems();
// Whether item index of QuickJumpItems() is a sub-menu.
bool IsQuickJumpMenu(size_t index);
// Whether the item shows for the destination kind.
bool QuickJumpItemVisible(const TQuickJumpItem& item, bool ftpDestination);
