#include "mainwindow/gui/QvStart.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/WinUtils.h"

namespace {

QLabel* Line(QWidget* parent, const char* name, int pointDelta)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignHCenter);
    QFont f = l->font();
    f.setPointSize(f.pointSize() + pointDelta);
    l->setFont(f);
    // the lines stand on the logo's own colours whatever the style
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(0xF4, 0xF7, 0xFB));
    l->setPalette(p);
    l->hide();
    return l;
}

} // namespace

TStartScreen::TStartScreen(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("StartScreen"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(ScaleToFormDpi(440, this), ScaleToFormDpi(260, this));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(ScaleToFormDpi(20, this), ScaleToFormDpi(150, this), ScaleToFormDpi(20, this),
                               ScaleToFormDpi(18, this));
    laVersion = Line(this, "laVersion", 1);
    laNotice = Line(this, "laNotice", -1);
    laHint = Line(this, "laHint", 0);
    QFont bold = laHint->font();
    bold.setBold(true);
    laHint->setFont(bold);
    layout->addWidget(laVersion);
    layout->addWidget(laNotice);
    layout->addStretch(1);
    layout->addWidget(laHint);
    tmShow = new QTimer(this);
    tmShow->setObjectName(QStringLiteral("tmShow"));
    tmShow->setSingleShot(true);
    tmShow->setInterval(100);
    connect(tmShow, &QTimer::timeout, this, [this] {
        laVersion->show();
        laNotice->show();
        laHint->show();
    });
}

void TStartScreen::ShowMsg(const std::string& version, const std::string& notice, const std::string& hint)
{
    auto lines = [](const std::string& s) {
        QString q = QStr(s);
        q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return q;
    };
    laVersion->setText(lines(version));
    laNotice->setText(lines(notice));
    laHint->setText(lines(hint));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->geometry();
        move(r.left() + (r.width() - width()) / 2, r.top() + (r.height() - height()) / 2);
    }
    show();
    raise();
    tmShow->start();
}

void TStartScreen::paintEvent(QPaintEvent*)
{
    // The logo: a rounded plate with the program's drive picture and name; outside it the window is clear.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(plate, 18, 18);
    QLinearGradient g(plate.topLeft(), plate.bottomRight());
    g.setColorAt(0, QColor(0x1F, 0x5F, 0xA8));
    g.setColorAt(1, QColor(0x0D, 0x2F, 0x5C));
    p.fillPath(path, g);
    p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 90), 1.5));
    p.drawPath(path);

    const int icon = ScaleToFormDpi(72, this);
    const QRect iconRect(ScaleToFormDpi(34, this), ScaleToFormDpi(34, this), icon, icon);
    // a drive with the turning arrow of a backup, drawn to any size
    const QRectF drive = QRectF(iconRect).adjusted(icon * 0.05, icon * 0.45, -icon * 0.05, -icon * 0.05);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF4, 0xF7, 0xFB));
    p.drawRoundedRect(drive, icon * 0.08, icon * 0.08);
    p.setBrush(QColor(0x3C, 0xC8, 0x5A));
    p.drawEllipse(QPointF(drive.right() - icon * 0.14, drive.center().y()), icon * 0.05, icon * 0.05);
    p.setBrush(QColor(0x1F, 0x5F, 0xA8));
    p.drawRect(
        QRectF(drive.left() + icon * 0.1, drive.center().y() - icon * 0.025, icon * 0.45, icon * 0.05));
    const QRectF arc(iconRect.left() + icon * 0.2, iconRect.top(), icon * 0.6, icon * 0.55);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xFF, 0xC8, 0x3C), icon * 0.09, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(arc, 200 * 16, -220 * 16);
    // the arrow head at the arc's end (at 340 degrees)
    const QPointF tip(arc.center().x() + arc.width() / 2 * 0.94, arc.center().y() + arc.height() / 2 * 0.34);
    QPolygonF head;
    head << tip + QPointF(-icon * 0.13, -icon * 0.02) << tip + QPointF(icon * 0.09, -icon * 0.1)
         << tip + QPointF(icon * 0.05, icon * 0.14);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xC8, 0x3C));
    p.drawPolygon(head);
    QFont f = font();
    f.setPixelSize(ScaleToFormDpi(52, this));
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0xFF, 0xFF, 0xFF));
    const QRect nameRect(iconRect.right() + ScaleToFormDpi(20, this), iconRect.top(),
                         width() - iconRect.right() - ScaleToFormDpi(40, this), icon);
    p.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Vastrel"));
    p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 70), 1));
    const int lineY = ScaleToFormDpi(132, this);
    p.drawLine(ScaleToFormDpi(34, this), lineY, width() - ScaleToFormDpi(34, this), lineY);
}
