// Programs under another account: the password check, the privilege drop, the clean environment and
// the refusals of the helper, with a real throw-away account (root only).

#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>

#include "ThrowawayUser.h"
#include "foundation/WinExecute.h"
#include "platform/RunAs.h"
#include "starter/StarterRun.h"
#include "support/Files.h"
#include "support/Sandbox.h"
#include "support/Shell.h"
#include "support/WaitFor.h"

namespace fs = std::filesystem;

namespace {

class RunAsTest : public SandboxTest
{
protected:
    void SetUp() override
    {
        VASTREL_REQUIRE_SERVER(ThrowawayUser::Shared().Error);
        fs::permissions(sandbox.Root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
    }
    ThrowawayUser& user = ThrowawayUser::Shared();
    const std::string appDir = fs::path(VASTREL_EXE).parent_path().string();
    TRunAsOptions helper{true, RUNAS_EXE, ""};
    TRunAsOptions inProcess{false, "", appDir};

    // The helper run directly; its status pipe is the captured output.
    ShellResult Helper(const std::string& args, const std::string& password, const std::string& env = "")
    {
        return RunShell("env " + env + " " + ShellQuote(RUNAS_EXE) + " " + args + " 3>&1 2>&1", "", true,
                        password);
    }
};

TEST_F(RunAsTest, TheProgramRunsAsTheAccountWithItsExitCodeInBothWays)
{
    for (bool viaHelper : {false, true}) {
        const std::string home = "/home/" + user.Name + "/.config/Vastrel6/Vastrel.log";
        fs::remove(home);
        TRunAsResult r =
            StartProgramAsUser(user.Name, user.Password, {VASTREL_EXE, "/force", "/tmp/vqs-nonexistent.buj"},
                               viaHelper ? helper : inProcess);
        ASSERT_GT(r.Pid, 0) << r.Message;
        EXPECT_EQ(WaitForProcess(r.Pid, 0, true), 1u | ApplicationExitFlag)
            << "1: task not found; helper " << viaHelper;
        ASSERT_TRUE(fs::exists(home)) << "the main program wrote its log in the account's home";
        EXPECT_EQ(ThrowawayUser::OwnerOf(home), user.Uid());
    }
}

TEST_F(RunAsTest, WrongPasswordsMissingAccountsAndPasswordlessAccountsAreRefused)
{
    struct Case
    {
        std::string user, password;
        uint32_t code;
    } cases[] = {
        {user.Name, "wrong", 1326},
        {user.Name, "", 1326},
        {user.NoPwdName(), "", 1326},
        {user.NoPwdName(), "anything", 1326},
        {"nosuchuser" + user.Name, "x", 1326},
        {"root", "x", 5},
        {"-rf", "x", 1326},
    };
    const std::string marker = "/home/" + user.Name + "/.config/Vastrel6";
    fs::remove_all(marker);
    for (const auto& c : cases)
        for (bool viaHelper : {false, true}) {
            TRunAsResult r = StartProgramAsUser(c.user, c.password, {VASTREL_EXE, "/force", "/x.buj"},
                                                viaHelper ? helper : inProcess);
            EXPECT_EQ(r.Pid, -1) << c.user;
            EXPECT_EQ(r.Error, c.code) << c.user << " " << r.Message;
            EXPECT_FALSE(r.Message.empty());
        }
    EXPECT_FALSE(fs::exists(marker)) << "nothing ran";
}

TEST_F(RunAsTest, TheHelperRefusesForgedArguments)
{
    const std::string link = sandbox.Path("Vastrel");
    fs::create_symlink(VASTREL_EXE, link);
    fs::create_directories(sandbox.Path("bin"));
    fs::copy_file(VASTREL_EXE, sandbox.Path("bin/Vastrel"));
    const std::string marker = sandbox.Path("ran");
    struct Case
    {
        std::string args;
        std::string message;
    } cases[] = {
        {"", "usage"},
        {"--user " + user.Name, "usage"},
        {"--user " + user.Name + " /bin/sh -c true", "usage"},
        {"--user " + user.Name + " -- /bin/sh -c " + ShellQuote("touch " + marker),
         "is not a program of Vastrel"},
        {"--user " + user.Name + " -- sh", "is not a program of Vastrel"},
        {"--user " + user.Name + " -- Vastrel /force", "is not a program of Vastrel"},
        {"--user " + user.Name + " -- " + link + " /force", "is not a program of Vastrel"},
        {"--user " + user.Name + " -- " + sandbox.Path("bin/Vastrel") + " /force",
         "is not a program of Vastrel"},
        {"--user " + user.Name + " -- " + appDir + "/../apps/Vastrel /force", "is not a program of Vastrel"},
        {"--user " + user.Name + " -- " + appDir + "/vastrel-runas --user root -- /bin/sh",
         "is not a program of Vastrel"},
    };
    for (const auto& c : cases) {
        ShellResult r = Helper(c.args, user.Password);
        EXPECT_EQ(r.exitCode, 126) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
    }
    EXPECT_FALSE(fs::exists(marker));

    // without its status pipe it says why on standard error and runs nothing
    ShellResult noPipe = RunShell(ShellQuote(RUNAS_EXE) + " --user " + user.Name + " -- " + VASTREL_EXE +
                                      " /force /x.buj 3>/dev/null",
                                  "", true, user.Password);
    EXPECT_EQ(noPipe.exitCode, 126);
    EXPECT_NE(noPipe.output.find("status pipe"), std::string::npos) << noPipe.output;

    // a password longer than the limit is refused, not cut
    ShellResult longPwd = Helper("--user " + user.Name + " -- " + VASTREL_EXE + " /force /x.buj",
                                 user.Password + std::string(RunAsMaxPassword, 'x'));
    EXPECT_EQ(longPwd.exitCode, 126) << longPwd.output;
}

TEST_F(RunAsTest, TheProgramGetsACleanEnvironmentOfTheAccount)
{
    TRunAsPlan plan;
    uint32_t code = 0;
    std::string message;
    const std::vector<std::string> callerEnv = {"LD_PRELOAD=/tmp/evil.so",
                                                "PATH=/tmp/evil:/usr/bin",
                                                "HOME=/root",
                                                "DISPLAY=:0; rm -rf /",
                                                "LANG=C.UTF-8",
                                                "VASTREL_POWER_LOG=/tmp/x",
                                                "IFS=x"};
    ASSERT_TRUE(PrepareRunAs(user.Name, user.Password, {VASTREL_EXE, "/force"}, appDir, callerEnv, plan, code,
                             message))
        << message;
    EXPECT_EQ(plan.Uid, user.Uid());
    EXPECT_EQ(plan.Env, (std::vector<std::string>{"HOME=/home/" + user.Name, "USER=" + user.Name,
                                                  "LOGNAME=" + user.Name, "SHELL=/bin/sh",
                                                  "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8"}));
    ASSERT_TRUE(
        PrepareRunAs(user.Name, user.Password, {VASTREL_EXE}, appDir, {"DISPLAY=:1.0"}, plan, code, message));
    EXPECT_EQ(plan.Env.back(), "DISPLAY=:1.0");
    EXPECT_EQ(plan.ArgvPtrs.back(), nullptr);
}

TEST_F(RunAsTest, AChosenProgramRunsAsTheAccountOnlyAfterItsPasswordWithACleanEnvironment)
{
    const std::string home = "/home/" + user.Name;
    const std::string out = home + "/app-env";
    for (bool viaHelper : {false, true}) {
        fs::remove(out);
        TRunAsOptions options = viaHelper ? helper : inProcess;
        options.Kind = TRunAsKind::UserProgram;
        TRunAsResult r =
            StartProgramAsUser(user.Name, user.Password,
                               {"/bin/sh", "-c", "{ id -u; env | sort; } > \"$HOME/app-env\""}, options);
        ASSERT_GT(r.Pid, 0) << r.Message;
        EXPECT_EQ(WaitForProcess(r.Pid, 0, true), 0u) << "helper " << viaHelper;
        ASSERT_TRUE(fs::exists(out)) << "helper " << viaHelper;
        EXPECT_EQ(ThrowawayUser::OwnerOf(out), user.Uid());
        EXPECT_EQ(ReadFileBytes(out).substr(0, ReadFileBytes(out).find('\n')), std::to_string(user.Uid()));
    }

    // what the caller's environment may hand over, and what not
    fs::remove(out);
    ShellResult run =
        Helper("--user " + user.Name + " --app -- /bin/sh -c " + ShellQuote("env | sort > \"$HOME/app-env\""),
               user.Password,
               "LD_PRELOAD=/tmp/evil.so PATH=/tmp/evil XAUTHORITY=/run/user/1000/xauth_abc "
               "WAYLAND_DISPLAY=wayland-0 DISPLAY=:0 IFS=x");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string env = ReadFileBytes(out);
    EXPECT_NE(env.find("XAUTHORITY=/run/user/1000/xauth_abc\n"), std::string::npos) << env;
    EXPECT_NE(env.find("DISPLAY=:0\n"), std::string::npos) << env;
    EXPECT_NE(env.find("PATH=/usr/local/bin:/usr/bin:/bin\n"), std::string::npos) << env;
    for (const char* banned : {"LD_PRELOAD", "WAYLAND_DISPLAY", "evil", "IFS="})
        EXPECT_EQ(env.find(banned), std::string::npos) << banned << "\n" << env;
    fs::remove(out);
    run = Helper("--user " + user.Name + " --app -- /bin/sh -c " + ShellQuote("env > \"$HOME/app-env\""),
                 user.Password, "XAUTHORITY=/tmp/../etc/shadow WAYLAND_DISPLAY=/run/user/1000/wayland-0");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReadFileBytes(out).find("XAUTHORITY"), std::string::npos) << ReadFileBytes(out);
    EXPECT_NE(ReadFileBytes(out).find("WAYLAND_DISPLAY=/run/user/1000/wayland-0"), std::string::npos);
}

TEST_F(RunAsTest, AnApplicationStartedFromTheStarterLeavesNoZombieBehind)
{
    TRunAsProcesses processes;
    const std::string out = "/home/" + user.Name + "/app-ended";
    fs::remove(out);
    const TProcessHandle pid = processes.StartApplication(user.Name, "", user.Password,
                                                          {"/bin/sh", "-c", "touch \"$HOME/app-ended\""});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(out); }, std::chrono::seconds(20)));
    // an ended child that nobody reaps stays in the process table as a zombie
    EXPECT_TRUE(WaitFor([&] { return ::kill(pid, 0) != 0; }, std::chrono::seconds(20))) << "process " << pid;
}

TEST_F(RunAsTest, TheHelperRefusesForgedArgumentsOfAChosenProgram)
{
    const std::string marker = "/home/" + user.Name + "/app-forged";
    const std::string touch = "/bin/sh -c " + ShellQuote("touch " + marker);
    // a script only root may run: the account opens the program with its own rights
    const std::string rootOnly = sandbox.Path("root-only.sh");
    WriteFileBytes(rootOnly, "#!/bin/sh\ntouch " + marker + "\n");
    fs::permissions(rootOnly, fs::perms::owner_all);
    struct Case
    {
        std::string args, password;
        std::string message;
    } cases[] = {
        {"--user " + user.Name + " --app -- " + touch, "wrong", "password"},
        {"--user " + user.Name + " --app -- " + touch, "", "password"},
        {"--user " + user.NoPwdName() + " --app -- " + touch, "", "password"},
        {"--user root --app -- " + touch, "x", "not started as root"},
        {"--user " + user.Name + " --app -- sh -c true", user.Password, "is no absolute program path"},
        {"--user " + user.Name + " --app " + touch, user.Password, "usage"},
        {"--app --user " + user.Name + " -- " + touch, user.Password, "usage"},
        {"--user " + user.Name + " --app --", user.Password, "usage"},
        {"--user " + user.Name + " -- --app " + touch, user.Password, "is not a program of Vastrel"},
        {"--user " + user.Name + " --App -- " + touch, user.Password, "usage"},
        {"--user " + user.Name + " --app -- " + rootOnly, user.Password, "ccess"},
        {"--user " + user.Name + " --app -- " + sandbox.Path("missing"), user.Password, ""},
    };
    for (const auto& c : cases) {
        ShellResult r = Helper(c.args, c.password);
        EXPECT_EQ(r.exitCode, 126) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
    }
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(RunAsTest, AMissingHelperIsNamedInTheStartError)
{
    TRunAsResult r = StartProgramAsUser(user.Name, user.Password, {VASTREL_EXE, "/force"},
                                        TRunAsOptions{true, sandbox.Path("vastrel-runas"), ""});
    EXPECT_EQ(r.Pid, -1);
    EXPECT_EQ(r.Error, 2u);
    EXPECT_NE(r.Message.find(sandbox.Path("vastrel-runas")), std::string::npos) << r.Message;
}

} // namespace
