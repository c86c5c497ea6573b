#include "mainwindow/gui/StartImmDlg.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "foundation/gui/WinUtils.h"

namespace {

// A button caption of two lines: the texts hold a Windows line break.
QString Caption(const char* text)
{
    QString s = TrQ(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

} // namespace

TStartImmDialog::TStartImmDialog(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("StartImmDialog"));
    auto* grid = new QGridLayout(this);
    auto button = [this](const char* name, const QString& text, QStyle::StandardPixmap icon,
                         TModalResult result) {
        auto* b = new QPushButton(style()->standardIcon(icon), text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumHeight(ScaleToFormDpi(44, this));
        b->setMinimumWidth(ScaleToFormDpi(170, this));
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        return b;
    };
    btnBackup = button("btnBackup", TrQ("Perform backup"), QStyle::SP_MediaPlay, mrOk);
    btnStandby =
        button("btnStandby", Caption(N_("Perform backup,\r\nthen standby")), QStyle::SP_MediaPause, mrYes);
    btnHibernate =
        button("btnHibernate", Caption(N_("Perform backup,\r\nthen hibernate")), QStyle::SP_MediaStop, mrNo);
    btnCancel = button("btnCancel", TrQ("Cancel"), QStyle::SP_DialogCancelButton, mrCancel);
    grid->addWidget(btnBackup, 0, 0);
    grid->addWidget(btnCancel, 0, 1);
    grid->addWidget(btnStandby, 1, 0);
    grid->addWidget(btnHibernate, 1, 1);
    btnBackup->setDefault(true);
}

QPoint StartImmDialogPos(const QPoint& pos, const QSize& size, const QRect& workArea)
{
    const int left = std::max(pos.x() - 20 - size.width(), workArea.left() + 10);
    const int top = std::max(pos.y() - 20 - size.height(), workArea.top() + 10);
    return {left, top};
}

TModalResult TStartImmDialog::Execute(const QPoint& pos, const std::string& taskName)
{
    setWindowTitle(TrQ("Backup task: ") + QStr(taskName));
    adjustSize();
    if (QScreen* screen = ScreenAtPoint(pos))
        move(StartImmDialogPos(pos, frameGeometry().size(), screen->availableGeometry()));
    btnBackup->setFocus();
    const int result = exec();
    return result == QDialog::Rejected ? mrCancel : result;
}

TModalResult ShowStartImmDialog(const QPoint& pos, const std::string& taskName)
{
    if (!GuiAvailable())
        return mrCancel;
    TStartImmDialog dlg;
    return dlg.Execute(pos, taskName);
}
