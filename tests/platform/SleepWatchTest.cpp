// The sleep signals of logind, sent on a private message bus that stands in for the system bus.

#include "platform/SleepWatch.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/types.h>
#include <systemd/sd-bus.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/Sandbox.h"
#include "support/Shell.h"
#include "support/WaitFor.h"

namespace {

class SleepWatchTest : public SandboxTest
{
protected:
    void SetUp() override
    {
        VASTREL_REQUIRE_TOOL("dbus-daemon");
        const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
        hadAddress = old != nullptr;
        if (old)
            oldAddress = old;
        address = "unix:path=" + sandbox.Path("bus");
        const ShellResult r =
            RunShell("dbus-daemon --session --fork --print-pid --address=" + ShellQuote(address), "", false);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        daemonPid = static_cast<pid_t>(std::atoi(r.output.c_str()));
        ASSERT_GT(daemonPid, 0) << r.output;
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    }
    void TearDown() override
    {
        if (fake)
            sd_bus_flush_close_unref(fake);
        if (daemonPid > 0)
            ::kill(daemonPid, SIGTERM);
        if (hadAddress)
            ::setenv("DBUS_SYSTEM_BUS_ADDRESS", oldAddress.c_str(), 1);
        else
            ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    // A connection that owns logind's name, as logind would.
    void StartFakeLogind()
    {
        ASSERT_GE(sd_bus_new(&fake), 0);
        ASSERT_GE(sd_bus_set_address(fake, address.c_str()), 0);
        ASSERT_GE(sd_bus_set_bus_client(fake, 1), 0);
        ASSERT_GE(sd_bus_start(fake), 0);
        ASSERT_GE(sd_bus_request_name(fake, "org.freedesktop.login1", 0), 0);
    }
    void Emit(bool sleeping)
    {
        ASSERT_GE(sd_bus_emit_signal(fake, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                     "PrepareForSleep", "b", static_cast<int>(sleeping)),
                  0);
        sd_bus_flush(fake);
    }

    std::string address, oldAddress;
    bool hadAddress = false;
    pid_t daemonPid = 0;
    sd_bus* fake = nullptr;
};

TEST_F(SleepWatchTest, ReportsTheSuspendAndTheResumeOfLogind)
{
    StartFakeLogind();
    std::string failure;
    auto watch = TSleepWatch::Open(failure);
    ASSERT_TRUE(watch) << failure;
    EXPECT_GE(watch->Fd(), 0);
    std::vector<bool> seen;
    watch->OnSleep = [&](bool sleeping) { seen.push_back(sleeping); };
    Emit(true);
    Emit(false);
    ASSERT_TRUE(WaitFor([&] {
        watch->Process();
        return seen.size() >= 2;
    }));
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(SleepWatchTest, FailsWithAReasonWhenLogindOrTheBusDoesNotAnswer)
{
    std::string failure;
    // a bus without logind
    EXPECT_FALSE(TSleepWatch::Open(failure));
    EXPECT_EQ(failure, "logind is not running");
    // no bus at all
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + sandbox.Path("nobus")).c_str(), 1);
    failure.clear();
    EXPECT_FALSE(TSleepWatch::Open(failure));
    EXPECT_NE(failure.find("system bus"), std::string::npos) << failure;
}

} // namespace
