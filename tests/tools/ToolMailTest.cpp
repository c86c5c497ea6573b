// The mail reports of the verify, restore and cleanup runs, received by the aiosmtpd server of the
// test support: sent always or after errors only as the task asks, with the run's main lines, and
// for a run that cannot start.

#include <filesystem>
#include <gtest/gtest.h>

#include "ToolTestUtil.h"
#include "backup/TaskLog.h"
#include "support/Files.h"
#include "support/PlatformFakes.h"
#include "support/Sandbox.h"
#include "support/Servers.h"
#include "support/Shell.h"
#include "support/SmtpTestServer.h"
#include "support/TreeBuilder.h"
#include "tools/CleanupRun.h"
#include "tools/RestoreRun.h"
#include "tools/VerifyRun.h"

namespace fs = std::filesystem;

namespace {

class ToolMailTest : public SandboxTest
{
protected:
    void SetUp() override
    {
        tooltest::SetProgramDefaults();
        host.LogFolder = sandbox.Path("logs");
        fs::create_directories(host.LogFolder);
    }
    SmtpTestServer& Server() { return SmtpTestServer::Shared(); }
    TMailData Mail(int port)
    {
        TMailData m;
        InitMailData(m);
        m.SMTP = "127.0.0.1";
        m.Port = port;
        m.Sender = "robot@example.org";
        m.Recipients = "anna@example.org";
        return m;
    }
    // Subject and plain-text body of message n.
    std::string Message(int n)
    {
        const std::string script = "import email,email.policy,sys\n"
                                   "m=email.message_from_bytes(open(sys.argv[1],'rb').read(),"
                                   "policy=email.policy.default)\n"
                                   "print('Subject:',m['Subject'])\n"
                                   "b=m.get_body(preferencelist=('plain',))\n"
                                   "print(b.get_content() if b else '')\n";
        WriteFileBytes(sandbox.Path("body.py"), script);
        return RunShell("/usr/bin/python3 " + ShellQuote(sandbox.Path("body.py")) + " " +
                        ShellQuote(Server().MessageFile(n)))
            .output;
    }
    static bool Has(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }

    TRecordingHost host;
    TRecordingInteraction interaction;
    TRecordingProgress progress;
    TRunControl control;
    TTaskLog log{host, interaction};
};

TEST_F(ToolMailTest, AVerifyRunMailsItsOutcomeAsTheTaskAsks)
{
    SmtpTestServer& server = Server();
    VASTREL_REQUIRE_SERVER(server.Error);
    WriteFileBytes(sandbox.Path("src/f.txt"), "the same");
    WriteFileBytes(sandbox.Path("bak/f.txt"), "the same");
    TVerifySettings s = DefaultVerifySettings();
    s.Source = sandbox.Path("bak");
    s.Origin = false;
    s.DestDir = sandbox.Path("src");
    s.MailData = Mail(server.Port("open"));
    const std::string task = sandbox.Path("check.vfj");
    struct Case
    {
        TMailMode Mode;
        bool Damage;
        bool Sent;
    };
    for (const Case& c :
         {Case{mmAlways, false, true}, Case{mmError, false, false}, Case{mmError, true, true}}) {
        SCOPED_TRACE(std::to_string(c.Mode) + (c.Damage ? " damaged" : ""));
        if (c.Damage)
            WriteFileBytes(sandbox.Path("bak/f.txt"), "not the same");
        s.MailMode = c.Mode;
        SaveVerifyTask(task, s);
        const int before = server.Count();
        TVerifyRun run(host, interaction, progress, control, log);
        run.StartVerify(task, 2, 0, 0, iaQuiet);
        ASSERT_EQ(server.Count(), before + (c.Sent ? 1 : 0));
        if (!c.Sent)
            continue;
        const std::string m = Message(server.Count());
        EXPECT_TRUE(Has(m, "Subject: Vastrel: Verified on ")) << m;
        EXPECT_TRUE(Has(m, "Verify backed-up files")) << m;
        EXPECT_TRUE(Has(m, "Compare: " + sandbox.Path("bak"))) << m;
        EXPECT_TRUE(Has(m, "  ==> End: ")) << m;
        EXPECT_TRUE(Has(m, c.Damage ? "Status: 1 error during verification" : "Status: OK")) << m;
    }

    // a task whose backup folder is gone cannot start: the failure is mailed at once
    s.MailMode = mmError;
    s.Source = sandbox.Path("gone");
    SaveVerifyTask(task, s);
    const int before = server.Count();
    TVerifyRun run(host, interaction, progress, control, log);
    EXPECT_EQ(run.StartVerify(task, 2, 0, 0, iaQuiet), brError);
    ASSERT_EQ(server.Count(), before + 1);
    const std::string m = Message(server.Count());
    EXPECT_TRUE(Has(m, "*** Could not find directory")) << m;
    EXPECT_TRUE(Has(m, sandbox.Path("gone") + "\" (S)")) << m;
}

TEST_F(ToolMailTest, ARestoreWhoseBackupIsMissingMailsTheReasonAndARestoreMailsItsSummary)
{
    SmtpTestServer& server = Server();
    VASTREL_REQUIRE_SERVER(server.Error);
    THeadlessConfirmFiles confirm;
    TRestoreTask t;
    InitRestoreTask(t);
    t.Source = sandbox.Path("no-backup");
    t.DestDir = sandbox.Path("out");
    t.MailMode = mmError;
    t.MailData = Mail(server.Port("open"));
    std::string error;
    const std::string task = sandbox.Path("back.rsj");
    ASSERT_TRUE(SaveRestoreTask(task, t, error)) << error;
    int before = server.Count();
    EXPECT_EQ(StartRestore(task, 0, 0, iaQuiet, {host, interaction, progress, control, log, confirm}),
              brError);
    EXPECT_EQ(host.ExitState(), 3);
    ASSERT_EQ(server.Count(), before + 1);
    std::string m = Message(server.Count());
    EXPECT_TRUE(Has(m, "Subject: Vastrel: Restore on ")) << m;
    EXPECT_TRUE(Has(m, "Could not find directory: \"" + sandbox.Path("no-backup") + "\" (S)")) << m;

    // a restore that works mails its summary when asked always
    WriteFileBytes(sandbox.Path("backup/a.txt"), "alpha");
    t.Source = sandbox.Path("backup");
    t.MailMode = mmAlways;
    ASSERT_TRUE(SaveRestoreTask(task, t, error)) << error;
    before = server.Count();
    EXPECT_EQ(StartRestore(task, 0, 0, iaQuiet, {host, interaction, progress, control, log, confirm}), brOK);
    EXPECT_EQ(ReadFileBytes(sandbox.Path("out/a.txt")), "alpha");
    ASSERT_FALSE(host.PowerLog.empty());
    EXPECT_EQ(host.PowerLog.back(), "sleep") << "the run kept the computer awake and let it go";
    ASSERT_EQ(server.Count(), before + 1);
    m = Message(server.Count());
    EXPECT_TRUE(Has(m, "Restore files from backup")) << m;
    EXPECT_TRUE(Has(m, "From: " + sandbox.Path("backup"))) << m;
    EXPECT_TRUE(Has(m, "Status: OK")) << m;
}

TEST_F(ToolMailTest, ACleanupMailsWhatItDeleted)
{
    SmtpTestServer& server = Server();
    VASTREL_REQUIRE_SERVER(server.Error);
    WriteFileBytes(sandbox.Path("dst/old.txt"), "old");
    SetFileMTime(sandbox.Path("dst/old.txt"), 1000000000);
    TCleanupSettings s = DefaultCleanupSettings();
    s.Directory = sandbox.Path("dst");
    s.MailMode = mmAlways;
    s.MailData = Mail(server.Port("open"));
    const std::string task = sandbox.Path("tidy.cuj");
    SaveCleanupTask(task, s);
    const int before = server.Count();
    THeadlessConfirmFiles confirm;
    TCleanupRun run(host, interaction, progress, control, log, confirm);
    EXPECT_EQ(run.StartClean(task, 0, 0, iaQuiet), brOK);
    EXPECT_FALSE(fs::exists(sandbox.Path("dst/old.txt")));
    ASSERT_EQ(server.Count(), before + 1);
    const std::string m = Message(server.Count());
    EXPECT_TRUE(Has(m, "Subject: Vastrel: Cleanup on ")) << m;
    EXPECT_TRUE(Has(m, "Status: OK (1 file")) << m;
}

} // namespace
