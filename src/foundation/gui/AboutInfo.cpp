#include "foundation/gui/AboutInfo.h"

#include <QAction>
#include <QDesktopServices>
#include <QUrl>
#include <sys/stat.h>

#include "foundation/InitProg.h"
#include "foundation/QvUtilsFolders.h"
#include "foundation/QvUtilsTexts.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/WinUtils.h"
#include "rtl/DateTime.h"

namespace {

// No homepage has been published for the program yet.
constexpr const char* HomepageAddress = "";

// The modification date of the running executable as a short date; empty when it cannot be read.
std::string ExecutableDate()
{
    struct stat st;
    if (::stat("/proc/self/exe", &st) != 0)
        return std::string();
    return DateToStr(UnixToLocalDateTime(st.st_mtime));
}

} // namespace

std::string VersionInfoText()
{
    const std::string name = ProgInternalName.empty() ? ProgramName : ProgInternalName;
    std::string text = name + GetBitnessText() + " (" + GetProgVersionText(4, "0.0.0.0") + ")";
    const std::string date = ExecutableDate();
    if (!date.empty())
        text += " - " + date;
    return text + "\r\n" + GetAboutAddress();
}

void ShowVersionInfo(TDefaultMonitor monitor)
{
    InfoDialogAt(DefaultFormPos, VersionInfoText(), monitor);
}

std::string ReferencesText()
{
    return _("This program uses the following libraries:") + std::string("\r\n\r\n") +
           _("Qt 6 - windows and controls (LGPL 3)") + "\r\n" + _("zlib - compression (zlib licence)") +
           "\r\n" + _("PCRE2 - regular expressions (BSD licence)") + "\r\n" +
           _("OpenSSL 3 - encryption and TLS (Apache licence 2.0)") + "\r\n" +
           _("libcurl - update check over HTTPS (curl licence)") + "\r\n" +
           _("libsystemd - power actions, sleep signals and system log (LGPL 2.1)") + "\r\n" +
           _("libacl - access control lists (LGPL 2.1)") + "\r\n\r\n" + _("Many thanks to their authors!");
}

void ShowReferences(TDefaultMonitor monitor)
{
    InfoDialogAt(DefaultFormPos, ReferencesText(), monitor);
}

void MarkWithoutWebAddress(QAction* item)
{
    if (!item)
        return;
    const QString hint = TrQ("No web address is known to this build of the program.");
    item->setEnabled(false);
    item->setToolTip(hint);
    item->setStatusTip(hint);
}

void OpenLicenseTopic()
{
    OpenHelpTopic(LicenseHelpTopic);
}

std::string ProgramHomepage()
{
    return HomepageAddress;
}

bool OpenHomepage()
{
    const std::string address = ProgramHomepage();
    return !address.empty() && QDesktopServices::openUrl(QUrl(QStr(address)));
}
