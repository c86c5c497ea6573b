// The power commands of the tray menu: shut down, log off or suspend with or without the backups of
// the end of a session first.

#include "mainwindow/BuMain.h"

bool TBuMainForm::ShutdownWithBackup(TDownMode mode)
{
    Cmd.LogOffMode = mode;
    SaveToIni();
    FDownTaskFlag = RunLogoffBackups() != brError;
    return FDownTaskFlag;
}

bool TBuMainForm::SuspendWithBackup(TSuspendMode mode)
{
    Cmd.SuspendMode = mode;
    SaveToIni();
    const TBuResult result = RunLogoffBackups();
    SuspendSystem();
    return result != brError;
}

void TBuMainForm::DoStandby()
{
    Cmd.SuspendMode = smStandby;
    SuspendSystem();
}

void TBuMainForm::DoHibernate()
{
    Cmd.SuspendMode = smHibernate;
    SuspendSystem();
}
