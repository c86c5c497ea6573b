#pragma once
// Texts of the tray icon.

#include <string>

// What the tip of the tray icon adds while a task runs: " - <action>", a line break and the task name
// when given, then " - <progress>%".
std::string ProgressInfoText(const std::string& action, const std::string& name, int progress);
