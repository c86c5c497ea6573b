#include "foundation/gui/ProgramInfo.h"

#include <QDesktopServices>
#include <QUrl>
#include <QWidget>

#include "foundation/InitProg.h"
#include "foundation/QvUtilsCompanion.h"
#include "foundation/QvUtilsFolders.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/ShowMessageDlg.h"

namespace {
// No homepage has been published for the program yet.
constexpr const char* HomepageAddress = "";
} // namespace

void OpenLicenseTopic()
{
    OpenHelpTopic(LicenseHelpTopic);
}

std::string VersionInfoText()
{
    return GetProgramInfoText(std::string(), GetProgramDateText(), 0);
}

void ShowVersionInfo(QWidget* Owner)
{
    QPoint at(-1, -1);
    if (Owner) {
        // centred on the owner's window, so the box opens on its monitor
        const QRect frame = Owner->window()->frameGeometry();
        at = frame.center() - QPoint(150, 60);
    }
    InfoDialogAt(at, VersionInfoText(), dmActiveForm);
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
