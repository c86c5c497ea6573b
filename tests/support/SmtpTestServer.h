#pragma once
// The SMTP test servers of tests/fixtures/smtp/smtp_server.py (aiosmtpd), started on 127.0.0.1 and
// stopped at the end. See the script for the listeners, the account and the stored messages.
//
//   SmtpTestServer& server = SmtpTestServer::Shared();   // started with the first test that asks
//   if (!server.Error.empty()) GTEST_SKIP() << server.Error;
//   mailer.SetPort(server.Port("starttls"));

#include <string>

#include "support/FixtureProcess.h"

class SmtpTestServer : public FixtureProcess
{
public:
    // The servers of the test program: started on the first call, stopped when the program ends. When
    // they did not come up, Error says why.
    static SmtpTestServer& Shared();

    // Starts the servers; false (with the reason in Error) when they do not come up.
    bool Start();

    // Number of messages received so far.
    int Count() const;
    // Path of message n (1-based) and its envelope (JSON text).
    std::string MessageFile(int n) const { return FFolder + "/mail-" + std::to_string(n) + ".eml"; }
    std::string Envelope(int n) const;
};
