#include "mainwindow/gui/QvStart.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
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
    p.drawPixmap(iconRect, style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(icon, icon));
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
