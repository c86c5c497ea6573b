// The programs before and after a backup in whole runs of the program: shell scripts in the sandbox
// record what they were given and end as each case asks.
#include <csignal>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "WholeRunTest.h"
#include "backup/ExternalProg.h"

using namespace wholerun;

namespace {

class ExternalProgRunTest : public WholeRunTest
{
protected:
    // A script that appends its arguments to a record file and ends with code.
    std::string Script(const std::string& name, const std::string& body)
    {
        const std::string path = sandbox.Path(name);
        WriteFileBytes(path, "#!/bin/sh\n" + body + "\n");
        return path;
    }
    std::string Record() const { return sandbox.Path("record.txt"); }
    std::string Recorded() const { return fs::exists(Record()) ? ReadFileBytes(Record()) : std::string(); }
};

} // namespace

TEST_F(ExternalProgRunTest, ProgramsGetTheirPlaceholdersAndTheExitCodeDecidesTheBackup)
{
    const std::string rec = ShellQuote(Record());
    struct Case
    {
        std::string name;
        int preExit;
        int errorLevel;
        bool backupRuns;
    };
    for (const Case& c : std::vector<Case>{{"success", 0, 1, true},
                                           {"accepted errorlevel", 3, 4, true},
                                           {"rejected errorlevel", 4, 4, false}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Dst());
        fs::remove(Record());
        const std::string pre =
            Script("pre.sh", "echo \"pre $*\" >> " + rec + "\nexit " + std::to_string(c.preExit));
        const std::string post = Script("post.sh", "echo \"post $*\" >> " + rec);
        const std::string task = WriteTask({{"PreCommand", pre + " %taskname% %status%"},
                                            {"PreWait", std::to_string(epActive)},
                                            {"PreErrorLevel", std::to_string(c.errorLevel)},
                                            {"PostCommand", post + " %status% %dest%"},
                                            {"PostWait", std::to_string(epActive)},
                                            {"PostConditions", "0"}});
        TRunResult r = Run(task, true);
        EXPECT_EQ(fs::exists(Dst("Drv")), c.backupRuns) << r.log;
        if (c.backupRuns) {
            EXPECT_EQ(r.exitCode, 0) << r.log;
            EXPECT_EQ(Recorded(), "pre " + task + "\npost 0 " + Dst() + "\n") << r.log;
        } else {
            EXPECT_EQ(r.exitCode & 0xFF, 4) << r.log;
            EXPECT_EQ(Recorded(), "pre " + task + "\n") << r.log;
            EXPECT_TRUE(Contains(r.log, "Returned errorlevel = 4")) << r.log;
        }
    }
}

TEST_F(ExternalProgRunTest, AHangingProgramIsEndedAtItsLimitAndAMissingOneIsLogged)
{
    const std::string pidFile = sandbox.Path("pid");
    const std::string hang = Script("hang.sh", "echo $$ > " + ShellQuote(pidFile) + "\nexec sleep 600");
    // The limit passed: the program is ended and the backup does not run.
    TRunResult r = Run(WriteTask({{"PreCommand", hang}, {"PreWait", std::to_string(epActive | 1)}}), true);
    EXPECT_EQ(r.exitCode & 0xFF, 4) << r.log;
    EXPECT_TRUE(Contains(r.log, "  ### Time out executing external program: " + hang)) << r.log;
    EXPECT_FALSE(fs::exists(Dst("Drv"))) << r.log;
    ASSERT_TRUE(fs::exists(pidFile));
    const pid_t pid = static_cast<pid_t>(std::stol(ReadFileBytes(pidFile)));
    EXPECT_NE(::kill(pid, 0), 0) << "the hanging program still runs";

    // "Ignore timeout": the program is ended and the backup goes on.
    r = Run(WriteTask({{"PreCommand", hang}, {"PreWait", std::to_string(epActive | epIgnoreTimeOut | 1)}}),
            true);
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(fs::exists(Dst("Drv"))) << r.log;

    // A program that is not there: logged, and the backup runs.
    fs::remove_all(Dst());
    const std::string missing = sandbox.Path("no-such-program.sh");
    r = Run(WriteTask({{"PreCommand", missing}, {"PreWait", std::to_string(epActive)}}), true);
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(Contains(r.log, "  ### External program not found: " + missing)) << r.log;
    EXPECT_TRUE(Contains(r.log, "(External program failed)")) << r.log;
    EXPECT_TRUE(fs::exists(Dst("Drv"))) << r.log;
}

TEST_F(ExternalProgRunTest, TheProgramAfterIsSkippedByItsConditions)
{
    const std::string post = Script("post.sh", "echo post >> " + ShellQuote(Record()));
    const std::string task = WriteTask({{"PostCommand", post},
                                        {"PostWait", std::to_string(epActive)},
                                        {"PostConditions", std::to_string(epNotIfIdle)}});
    RunOk(task, CopiedText(4));
    EXPECT_EQ(Recorded(), "post\n");
    // Nothing to copy: skipped.
    TRunResult r = RunOk(task, CopiedText(0));
    EXPECT_TRUE(Contains(r.log, "  ### External program after backup was skipped (0)")) << r.log;
    EXPECT_EQ(Recorded(), "post\n");
}

TEST_F(ExternalProgRunTest, TheProgramAfterHonoursItsConditionsAfterErrorsAndFailedDestinations)
{
    const std::string post = Script("post.sh", "echo \"post $*\" >> " + ShellQuote(Record()));
    struct Case
    {
        std::string name;
        int conditions;
        bool sourceMissing;    // an error of the run
        bool destinationFails; // the run ends before it copies anything
        bool runs;
    };
    for (const Case& c :
         std::vector<Case>{{"error, not skipped", 0, true, false, true},
                           {"error, skipped after errors", epNotIfErrors, true, false, false},
                           {"error, only cancels skip", epNotIfCanceled, true, false, true},
                           {"failed destination, not skipped", 0, false, true, true},
                           {"failed destination, skipped", epNotIfCanceled, false, true, false},
                           {"clean run, errors skip", epNotIfErrors, false, false, true}}) {
        SCOPED_TRACE(c.name);
        fs::remove(Record());
        fs::remove_all(Dst());
        MakeSource();
        if (c.sourceMissing)
            fs::remove_all(Src());
        Keys keys = {{"PostCommand", post + " %status%"},
                     {"PostWait", std::to_string(epActive)},
                     {"PostConditions", std::to_string(c.conditions)}};
        if (c.destinationFails) {
            WriteFileBytes(sandbox.Path("blocker"), "a file where the destination's folder would be");
            keys["Destination"] = sandbox.Path("blocker/dst");
        }
        const TRunResult r = Run(WriteTask(keys), true);
        EXPECT_EQ(r.exitCode == 0, !c.sourceMissing && !c.destinationFails) << r.log;
        EXPECT_EQ(!Recorded().empty(), c.runs) << r.log;
        EXPECT_EQ(Contains(r.log, "  ### External program after backup was skipped ("), !c.runs) << r.log;
    }
}

TEST_F(ExternalProgRunTest, EveryPlaceholderOfTheCommandIsExpanded)
{
    // Each argument on a line of its own; the log named by %logfile% can be read while the program runs.
    const std::string rec = ShellQuote(Record());
    const std::string post =
        Script("post.sh", "for a in \"$@\"; do echo \"$a\" >> " + rec +
                              "; done\ngrep -q 'Vastrel' \"$8\" && echo 'log readable' >> " + rec);
    const std::string task =
        WriteTask({{"DestMode", "4"},
                   {"PostCommand", post + " %taskname% %dest% %zipname% %sysdir% %taskdir% "
                                          "%progpath% %username% %logfile% %status%"},
                   {"PostWait", std::to_string(epActive)},
                   {"PostConditions", "0"}});
    const TRunResult r = Run(task, true);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    std::vector<std::string> lines;
    std::istringstream text(Recorded());
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 10u) << Recorded();
    EXPECT_EQ(lines[0], task);
    EXPECT_EQ(lines[1], Dst());
    EXPECT_TRUE(Contains(lines[2], "arch")) << lines[2];
    EXPECT_EQ(lines[3], "/usr/bin");
    EXPECT_EQ(lines[4], sandbox.Path("home/Documents/Vastrel")); // the suite's task folder
    EXPECT_EQ(lines[5], fs::path(VastrelExe).parent_path().string());
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(lines[6], user->pw_name);
    EXPECT_TRUE(fs::exists(lines[7])) << lines[7];
    EXPECT_EQ(lines[8], "0");
    EXPECT_EQ(lines[9], "log readable");
}
