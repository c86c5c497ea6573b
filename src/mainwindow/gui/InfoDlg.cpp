#include "mainwindow/gui/InfoDlg.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/gui/WinUtils.h"

namespace {

QString Lines(const std::string& text)
{
    QString s = QStr(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

} // namespace

TShowInfoDialog::TShowInfoDialog(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("ShowInfoDialog"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    imgInfo = new QLabel(this);
    imgInfo->setObjectName(QStringLiteral("imgInfo"));
    const int icon = ScaleToFormDpi(32, this);
    imgInfo->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(icon, icon));
    imgInfo->setAlignment(Qt::AlignTop);
    top->addWidget(imgInfo);
    auto* texts = new QVBoxLayout;
    laInfo = new QLabel(this);
    laInfo->setObjectName(QStringLiteral("laInfo"));
    laInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    laTimeStatus = new QLabel(this);
    laTimeStatus->setObjectName(QStringLiteral("laTimeStatus"));
    laFileStatus = new QLabel(this);
    laFileStatus->setObjectName(QStringLiteral("laFileStatus"));
    laTimeStatus->hide();
    laFileStatus->hide();
    texts->addWidget(laInfo);
    texts->addWidget(laTimeStatus);
    texts->addWidget(laFileStatus);
    texts->addStretch(1);
    top->addLayout(texts, 1);
    layout->addLayout(top, 1);

    auto* bottom = new QHBoxLayout;
    auto button = [this, bottom](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        bottom->addWidget(b);
        return b;
    };
    btShowFiles = button("btShowFiles", TrQ("Show files"));
    btStartBackup = button("btStartBackup", TrQ("Start immediate backup"));
    bottom->addStretch(1);
    btDesktop = button("btDesktop", QString());
    btClose = button("btClose", TrQ("Close"));
    btClose->setDefault(true);
    layout->addLayout(bottom);
    connect(btClose, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(btDesktop, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(btShowFiles, &QPushButton::clicked, this, [this] { GuardSlot([this] { ShowFileList(); }); });
    connect(btStartBackup, &QPushButton::clicked, this, [this] {
        GuardSlot([this] {
            ShowFileList();
            done(mrContinue);
        });
    });

    // the list window of the files, beside the buttons
    lbFiles = new QListWidget(this);
    lbFiles->setObjectName(QStringLiteral("lbFiles"));
    lbFiles->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    lbFiles->resize(ScaleToFormDpi(360, this), ScaleToFormDpi(220, this));
}

void TShowInfoDialog::ShowFileList()
{
    if (!FGetFileList)
        return;
    std::vector<std::string> files;
    FGetFileList(files);
    lbFiles->clear();
    for (const auto& f : files)
        lbFiles->addItem(QStr(f));
    const QPoint corner = btShowFiles->mapToGlobal(QPoint(btShowFiles->width(), 0));
    lbFiles->move(corner + QPoint(ScaleToFormDpi(5, this), -ScaleToFormDpi(15, this) - lbFiles->height()));
    lbFiles->show();
    lbFiles->raise();
}

void TShowInfoDialog::ShowStatus(const std::string& timeStatus, const std::string& fileStatus)
{
    laTimeStatus->setText(QStr(timeStatus));
    laFileStatus->setText(QStr(fileStatus));
    laTimeStatus->show();
    laFileStatus->show();
}

void TShowInfoDialog::changeEvent(QEvent* event)
{
    TDialogBase::changeEvent(event);
    // an activated information window brings the program to the front
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        raise();
}

QPoint InfoDialogPos(const QPoint& pos, const QSize& size, bool bottomRight, const QRect& workArea)
{
    QPoint p;
    if (pos.x() < 0 && pos.y() < 0)
        p = QPoint(workArea.left() + (workArea.width() - size.width()) / 2,
                   workArea.top() + (workArea.height() - size.height()) / 2);
    else if (bottomRight)
        p = QPoint(pos.x() - size.width(), pos.y() - size.height());
    else
        p = pos;
    p.setX(std::max(workArea.left(), std::min(p.x(), workArea.right() + 1 - size.width())));
    p.setY(std::max(workArea.top(), std::min(p.y(), workArea.bottom() + 1 - size.height())));
    return p;
}

TModalResult TShowInfoDialog::Execute(const std::string& title, const std::string& infoText,
                                      const std::string& buttonText, const QPoint& pos, bool bottomRight,
                                      bool showButton, bool showStatus, TGetStrings getFileList)
{
    setWindowTitle(QStr(title));
    laInfo->setText(Lines(infoText));
    btDesktop->setText(QStr(buttonText));
    btDesktop->setVisible(showButton);
    FGetFileList = std::move(getFileList);
    btShowFiles->setVisible(static_cast<bool>(FGetFileList));
    btStartBackup->setVisible(static_cast<bool>(FGetFileList));
    if (showStatus) {
        // room for the two status lines before ShowStatus fills them
        laTimeStatus->setText(QStringLiteral(" "));
        laFileStatus->setText(QStringLiteral(" "));
        laTimeStatus->show();
        laFileStatus->show();
    }
    setMinimumWidth(ScaleToFormDpi(320, this));
    adjustSize();
    QScreen* screen = pos.x() < 0 && pos.y() < 0 ? QGuiApplication::primaryScreen() : ScreenAtPoint(pos);
    if (screen)
        move(InfoDialogPos(pos, frameGeometry().size(), bottomRight, screen->availableGeometry()));
    btClose->setFocus();
    const int result = exec();
    lbFiles->hide();
    return result == QDialog::Rejected ? mrCancel : result;
}

TModalResult ShowInfoDialog(const std::string& title, const std::string& infoText,
                            const std::string& buttonText, const QPoint& pos, bool bottomRight,
                            bool showButton, bool showStatus, TGetStrings getFileList)
{
    if (!GuiAvailable())
        return mrCancel;
    TShowInfoDialog dlg;
    return dlg.Execute(title, infoText, buttonText, pos, bottomRight, showButton, showStatus,
                       std::move(getFileList));
}
