#pragma once
// The question of the tray menu's "Start backups": back up now, and optionally go to standby or
// hibernation afterwards.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <string>

#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/ShowMessageDlg.h"

class QPushButton;

class TStartImmDialog : public TDialogBase
{
    Q_OBJECT
public:
    explicit TStartImmDialog(QWidget* parent = nullptr);
    // mrOk back up, mrYes back up then standby, mrNo back up then hibernate, mrCancel nothing.
    TModalResult Execute(const QPoint& pos, const std::string& taskName);

private:
    QPushButton* btnBackup;
    QPushButton* btnStandby;
    QPushButton* btnHibernate;
    QPushButton* btnCancel;
};

// Where the window of size goes for the point pos (the mouse): its bottom-right corner 20 pixels left of
// and above pos, but its left and top edges at least 10 pixels inside the work area.
QPoint StartImmDialogPos(const QPoint& pos, const QSize& size, const QRect& workArea);

TModalResult ShowStartImmDialog(const QPoint& pos, const std::string& taskName);
