#include "support/FixtureProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

extern char** environ;

std::string FixtureDir(const std::string& kind)
{
    const char* src = std::getenv("VASTREL_SOURCE_DIR");
    return std::string(src != nullptr ? src : ".") + "/tests/fixtures/" + kind + "/";
}

bool FixtureProcess::StartScript(const std::string& script, const std::string& tag, const std::string& what)
{
    FOwner = ::getpid();
    std::string tmpl = "/tmp/vastrel-" + tag + "-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) {
        Error = "mkdtemp failed";
        return false;
    }
    FFolder = tmpl;
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        Error = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string python = "/usr/bin/python3";
    char* argv[] = {python.data(), const_cast<char*>(script.c_str()), FFolder.data(), nullptr};
    const int rc = posix_spawn(&FPid, python.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    FStdin = in[1];
    if (rc != 0) {
        FPid = -1;
        ::close(out[0]);
        Error = "cannot start /usr/bin/python3";
        return false;
    }
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(out[0]);
    static const std::regex entry("\"(\\w+)\": (\\d+)");
    for (std::sregex_iterator it(line.begin(), line.end(), entry), end; it != end; ++it)
        FPorts[(*it)[1]] = std::stoi((*it)[2]);
    if (FPorts.empty()) {
        Error = "the " + what + " did not start: " + line;
        return false;
    }
    return true;
}

void FixtureProcess::Stop()
{
    // a forked child that ends through exit() leaves the servers to its parent
    if (FOwner != ::getpid())
        return;
    if (FStdin >= 0) {
        ::close(FStdin);
        FStdin = -1;
    }
    if (FPid > 0) {
        ::kill(FPid, SIGTERM);
        int status = 0;
        ::waitpid(FPid, &status, 0);
        FPid = -1;
    }
    if (!FFolder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(FFolder, ec);
        FFolder.clear();
    }
}

int FixtureProcess::Port(const std::string& name) const
{
    auto it = FPorts.find(name);
    return it == FPorts.end() ? 0 : it->second;
}
