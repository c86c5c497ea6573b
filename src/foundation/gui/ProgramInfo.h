#pragma once
// The program's help and information commands that every window with a help menu shares: the licence
// page, the version box and the homepage.

#include <string>

class QWidget;

// The licence page of the help, and opening it.
inline constexpr const char* LicenseHelpTopic = "qv-info.html#license";
void OpenLicenseTopic();
// The text of the version box: the program, its bitness, version and date, and the notice lines.
std::string VersionInfoText();
// The version box on the monitor of Owner (the active window when nullptr).
void ShowVersionInfo(QWidget* Owner);
// The program's homepage address; empty while the program has none.
std::string ProgramHomepage();
// Opens the homepage in the desktop's browser; false when there is none or it cannot be opened.
bool OpenHomepage();
