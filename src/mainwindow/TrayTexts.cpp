#include "mainwindow/TrayTexts.h"

std::string ProgressInfoText(const std::string& action, const std::string& name, int progress)
{
    std::string info = " - " + std::to_string(progress) + "%";
    if (!name.empty())
        info = "\r\n" + name + info;
    if (!action.empty())
        info = " - " + action + info;
    return info;
}
