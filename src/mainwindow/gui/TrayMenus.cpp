// The power commands and the icon styles of the tray menu, and the tray icon at rest and while a task
// runs.

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

#include "backup/gui/BackupForm.h"
#include "foundation/BuConsts.h"
#include "foundation/QvUtilsFolders.h"
#include "foundation/QvUtilsTexts.h"
#include "foundation/gui/AboutInfo.h"
#include "foundation/gui/GuiUtils.h"
#include "mainwindow/TrayTexts.h"
#include "mainwindow/gui/BuMainForm.h"
#include "rtl/Gettext.h"

namespace {

// The colour of the moving arc by the kind of task that runs.
QColor KindColour(char id)
{
    switch (id) {
    case 'C':
        return {0xE0, 0x80, 0x10};
    case 'R':
        return {0x20, 0xA0, 0x40};
    case 'V':
        return {0x90, 0x40, 0xC0};
    default:
        return {0x20, 0x70, 0xE0};
    }
}

} // namespace

void TBuMainWindow::AddPowerMenus()
{
    auto item = [this](QMenu* menu, const char* name, const QString& text, auto slot) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [slot] { GuardSlot(slot); });
    };
    QMenu* standby = pmTaskbar->addMenu(TrQ("Standby"));
    standby->setObjectName(QStringLiteral("itStandby"));
    item(standby, "itStandbyBack", TrQ("with backup"), [this] { SuspendWithBackup(smStandby); });
    item(standby, "itStandbyNoBack", TrQ("without backup"), [this] { FProgram.DoStandby(); });
    QMenu* shutdown = pmTaskbar->addMenu(TrQ("Shutdown"));
    shutdown->setObjectName(QStringLiteral("itShutdown"));
    item(shutdown, "itBackupOff", TrQ("with backup"), [this] { PowerWithBackup(dmShutdown); });
    item(shutdown, "itBackupHybrid", TrQ("with backup then hybrid sleep"),
         [this] { PowerWithBackup(dmHybrid); });
    item(shutdown, "itBackupRestart", TrQ("with backup then restart"),
         [this] { PowerWithBackup(dmRestart); });
    shutdown->addSeparator();
    item(shutdown, "itShutdownOff", TrQ("without backup"), [this] { PowerNow(dmPowerOff); });
    item(shutdown, "itHybridSleep", TrQ("and allow hybrid sleep"), [this] { PowerNow(dmHybrid); });
    item(shutdown, "itShutdownRestart", TrQ("and restart"), [this] { PowerNow(dmRestart); });
    QMenu* logoff = pmTaskbar->addMenu(TrQ("Logoff"));
    logoff->setObjectName(QStringLiteral("itLogoff"));
    item(logoff, "itLogoffBack", TrQ("with backup"), [this] { PowerWithBackup(dmLogOff); });
    item(logoff, "itLogoffNoBack", TrQ("without backup"), [this] { PowerNow(dmLogOff); });
}

void TBuMainWindow::PowerWithBackup(TDownMode mode)
{
    if (FRunning)
        return;
    StartRun([this, mode] { return FProgram.ShutdownWithBackup(mode) ? 1 : 0; },
             [this](int ends) {
                 if (ends == 1)
                     EndProgram(false);
             });
}

void TBuMainWindow::SuspendWithBackup(TSuspendMode mode)
{
    if (FRunning)
        return;
    StartRun([this, mode] {
        FProgram.SuspendWithBackup(mode);
        return FProgram.ExitState();
    });
}

void TBuMainWindow::AddShowMenu()
{
    QMenu* menu = pmTaskbar->addMenu(TrQ("Show"));
    menu->setObjectName(QStringLiteral("itShow"));
    auto item = [this, menu](const char* name, const QString& text, auto slot) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [slot] { GuardSlot(slot); });
    };
    item("itShowLog", TrQ("Log file"), [this] { ShowLog("", false); });
    item("itShowErrorLog", TrQ("Error log"), [this] { ShowProgramLog("QvErrors.log"); });
    item("itShowHelp", TrQ("Help"), [] { OpenHelpTopic(""); });
    // the tray belongs to no window: the box goes to the primary monitor
    item("itShowVersion", TrQ("Version info"), [] { ShowVersionInfo(dmPrimary); });
    item("itShowLicense", TrQ("License"), [] { OpenLicenseTopic(); });
}

void TBuMainWindow::ResetProgram()
{
    ResetWindows(3);
    FProgram.WindowLeft = FProgram.WindowTop = FProgram.WindowMultLeft = FProgram.WindowMultTop = 50;
    FProgram.WindowWidth = FProgram.DefWidth;
    FProgram.WindowHeight = FProgram.DefHeight;
    FProgram.UpdateAutostartLink();
    showNormal();
    raise();
    activateWindow();
}

void TBuMainWindow::PowerNow(TDownMode mode)
{
    if (FBackupForm && FBackupForm->isVisible())
        FBackupForm->close();
    FProgram.SetEndAction(mode);
    EndProgram(false);
}

void TBuMainWindow::AddIconStyleMenu()
{
    QMenu* menu = pmTaskbar->addMenu(TrQ("Taskbar icon"));
    menu->setObjectName(QStringLiteral("itTaskbaricon"));
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    const char* const items[][2] = {{"itIconWhite", N_("White arrow")},
                                    {"itIconYellow", N_("Yellow arrow")},
                                    {"itIconOld", N_("Old-style")}};
    for (int i = 0; i < 3; ++i) {
        QAction* a = menu->addAction(TrQ(items[i][1]));
        a->setObjectName(QString::fromLatin1(items[i][0]));
        a->setCheckable(true);
        group->addAction(a);
        connect(a, &QAction::triggered, this,
                [this, i] { GuardSlot([this, i] { ChooseTrayIconStyle(i); }); });
    }
    // the style in use is ticked, also after the settings were read again
    connect(menu, &QMenu::aboutToShow, this, [this, group] {
        const auto actions = group->actions();
        const int chosen = FProgram.OldIcon >= 0 && FProgram.OldIcon <= 2 ? FProgram.OldIcon : 0;
        actions[chosen]->setChecked(true);
    });
}

void TBuMainWindow::ChooseTrayIconStyle(int iconStyle)
{
    FProgram.SetTrayIconStyle(iconStyle);
    if (FTray) {
        FTray->setIcon(CurrentTrayIcon());
        FTray->setToolTip(QStr(GetProgNameVersion(3)));
    }
}

// ---- the icon

QIcon TBuMainWindow::RestingTrayIcon(int iconStyle) const
{
    if (iconStyle == 2)
        return style()->standardIcon(QStyle::SP_DriveHDIcon);
    // a white or yellow arrow that points down into a tray, on a blue tile
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1F, 0x4E, 0x9A));
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    const QColor ink = iconStyle == 1 ? QColor(0xFF, 0xD2, 0x1F) : QColor(Qt::white);
    p.setBrush(ink);
    p.drawRect(QRectF(13, 5, 6, 11));
    const QPointF head[] = {{7, 15}, {25, 15}, {16, 24}};
    p.drawPolygon(head, 3);
    p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6, 27), QPointF(26, 27));
    p.end();
    return QIcon(pm);
}

QIcon TBuMainWindow::CurrentTrayIcon() const
{
    const QIcon base = RestingTrayIcon(FProgram.OldIcon);
    if (ErrorCount <= 0 && FProgram.ErrorCountValue <= 0)
        return base;
    QPixmap pm = base.pixmap(32, 32);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(QColor(0xD0, 0x20, 0x20));
    p.drawEllipse(QRectF(17, 17, 14, 14));
    return QIcon(pm);
}

bool TBuMainWindow::IconAnimating() const
{
    return tmStart && tmStart->isActive();
}

void TBuMainWindow::StartIconAnimate(char id)
{
    if (!tmStart) {
        tmStart = new QTimer(this);
        tmStart->setObjectName(QStringLiteral("tmStart"));
        connect(tmStart, &QTimer::timeout, this, [this] { GuardSlot([this] { AnimateTick(); }); });
    }
    tmStart->setInterval(200);
    FIconCnt = 0;
    FIconId = id;
    FProgressInfo.clear();
    tmStart->start();
    AnimateTick();
}

void TBuMainWindow::StopIconAnimate(bool isBackup)
{
    if (tmStart)
        tmStart->stop();
    FIconCnt = 0;
    FProgressInfo.clear();
    if (!FTray)
        return;
    (void)isBackup; // the tools rest with the program's icon as well
    FTray->setIcon(CurrentTrayIcon());
    FTray->setToolTip(QStr(GetProgNameVersion(3)));
}

void TBuMainWindow::SetProgressInfo(const std::string& action, const std::string& name, int progress)
{
    FProgressInfo = ProgressInfoText(action, name, progress);
}

void TBuMainWindow::AnimateTick()
{
    FIconCnt = (FIconCnt + 1) % 6;
    if (!FTray)
        return;
    // one of six frames: the resting icon with an arc that turns by a sixth each step
    QPixmap pm = RestingTrayIcon(FProgram.OldIcon).pixmap(32, 32);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(KindColour(FIconId), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(4, 4, 24, 24), (90 - FIconCnt * 60) * 16, -120 * 16);
    p.end();
    FTray->setIcon(QIcon(pm));
    QString tip = QStr(GetProgNameVersion(3) + FProgressInfo);
    tip.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    FTray->setToolTip(tip);
}
