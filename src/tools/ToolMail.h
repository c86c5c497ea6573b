#pragma once
// The mail report of a restore, verify or cleanup run: started when the run begins its log, given the
// run's main lines, and sent at the end when the task asks for it (always, or after errors only).

#include <string>

#include "backup/BuMailDlg.h"
#include "backup/EngineInterfaces.h"
#include "backup/MailReport.h"
#include "backup/TaskLog.h"
#include "rtl/DateTime.h"

class TToolMail
{
public:
    TToolMail(TTaskLog& log, IInteraction& interaction, IRunHost& host)
        : FReport(log, interaction), FHost(host)
    {
    }

    // Starts the report: the program line with action and the start line with title.
    void Begin(TMailMode mode, const TMailData& data, TDateTime start, const std::string& action,
               const std::string& title);
    void Add(const std::string& line);
    // Sends the report when it is due. subject: the text of the standard subject ("Verified on "),
    // status: "  Status: " + the run's status; error: the run did not end well.
    void Send(const std::string& subject, const std::string& task, const std::string& lastLine,
              const std::string& status, bool error, TInteraction mode, TDateTime end);
    // A run that could not start: the report with its one line, sent at once as an error.
    void SendFailure(TMailMode mode, const TMailData& data, const std::string& action,
                     const std::string& title, const std::string& subject, const std::string& task,
                     const std::string& message, TInteraction iaMode);
    // Whether the log must keep a copy to attach (the task asks for the log in its mail).
    static bool WantsLog(TMailMode mode, const TMailData& data)
    {
        return mode != mmNone && data.LogMode != mmNone;
    }

private:
    TMailReport FReport;
    IRunHost& FHost;
    TMailMode FMode = mmNone;
    TMailData FData;
    TDateTime FStart = 0;
};
