#pragma once
// The program's information for the Help menus of the main window and the task editor: the version
// box, the acknowledgements of the libraries the program is built on, and the menu items of the maker's
// web pages, of which this build knows no address.

#include <string>

#include "foundation/gui/ShowMessageDlg.h"

class QAction;

// The program name with its bitness, " (Version <version>) - " and the date of the executable, a line
// break, and the notice lines with the holder's address.
std::string VersionInfoText();
// VersionInfoText in an information box, centred on the given monitor (the tray uses dmPrimary, the
// menus the monitor of the active window).
void ShowVersionInfo(TDefaultMonitor monitor = dmActiveForm);

// The acknowledgements of the libraries used.
std::string ReferencesText();
void ShowReferences(TDefaultMonitor monitor = dmActiveForm);

// A menu item that would open one of the maker's web pages: without an address in this build it is
// disabled, and its hint and status tip say why.
void MarkWithoutWebAddress(QAction* item);

// The licence page of the help, and opening it.
inline constexpr const char* LicenseHelpTopic = "qv-info.html#license";
void OpenLicenseTopic();
// The program's homepage address; empty while the program has none.
std::string ProgramHomepage();
// Opens the homepage in the desktop's browser; false when there is none or it cannot be opened.
bool OpenHomepage();
