#include "support/SmtpTestServer.h"

#include <filesystem>

#include "support/Files.h"
#include "support/MailParse.h"

SmtpTestServer& SmtpTestServer::Shared()
{
    static SmtpTestServer server;
    static const bool started = server.Start();
    (void)started;
    return server;
}

bool SmtpTestServer::Start()
{
    return StartScript(MailFixtureDir() + "smtp_server.py", "smtp", "SMTP test server");
}

int SmtpTestServer::Count() const
{
    int n = 0;
    while (std::filesystem::exists(FFolder + "/mail-" + std::to_string(n + 1) + ".eml"))
        ++n;
    return n;
}

std::string SmtpTestServer::Envelope(int n) const
{
    return ReadFileBytes(FFolder + "/mail-" + std::to_string(n) + ".json");
}
