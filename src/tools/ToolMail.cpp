#include "tools/ToolMail.h"

#include "foundation/BuConsts.h"
#include "rtl/Gettext.h"

void TToolMail::Begin(TMailMode mode, const TMailData& data, TDateTime start, const std::string& action,
                      const std::string& title)
{
    FMode = mode;
    FData = data;
    FStart = start;
    FReport.InitMail(mode, start, action, title);
}

void TToolMail::Add(const std::string& line)
{
    FReport.AddToMail(FMode, line);
}

void TToolMail::Send(const std::string& subject, const std::string& task, const std::string& lastLine,
                     const std::string& status, bool error, TInteraction mode, TDateTime end)
{
    if (FMode == mmNone)
        return;
    FReport.LogDir = FHost.LogDir();
    FReport.WriteProtocol = ProgSettings.OtherSettings.SMTPLog;
    FReport.TempDir = ActiveTempDir;
    FReport.SendMail(FMode, FData, FStart, end, task, subject, lastLine, status, error, mode);
    FMode = mmNone;
}

void TToolMail::SendFailure(TMailMode mode, const TMailData& data, const std::string& action,
                            const std::string& title, const std::string& subject, const std::string& task,
                            const std::string& message, TInteraction iaMode)
{
    const TDateTime now = Now();
    Begin(mode, data, now, action, title);
    Send(subject, task, "  *** " + message, "  " + _("Status: ") + message, true, iaMode, now);
}
