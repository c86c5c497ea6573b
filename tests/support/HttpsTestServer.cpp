#include "support/HttpsTestServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "support/Files.h"

extern char** environ;

namespace {

std::string HttpFixtureDir()
{
    const char* src = std::getenv("VASTREL_SOURCE_DIR");
    return std::string(src != nullptr ? src : ".") + "/tests/fixtures/http/";
}

} // namespace

HttpsTestServer& HttpsTestServer::Shared()
{
    static HttpsTestServer server;
    static const bool started = server.Start();
    (void)started;
    return server;
}

bool HttpsTestServer::Start()
{
    FOwner = ::getpid();
    char tmpl[] = "/tmp/vastrel-https-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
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
    const std::string script = HttpFixtureDir() + "https_server.py";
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
        Error = "the HTTPS test server did not start: " + line;
        return false;
    }
    return true;
}

void HttpsTestServer::Stop()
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

int HttpsTestServer::Port(const std::string& name) const
{
    auto it = FPorts.find(name);
    return it == FPorts.end() ? 0 : it->second;
}

std::string HttpsTestServer::Url(const std::string& name) const
{
    return std::string(name == "http" ? "http" : "https") + "://127.0.0.1:" + std::to_string(Port(name)) +
           "/";
}

void HttpsTestServer::Put(const std::string& name, const std::string& content) const
{
    const std::filesystem::path path = std::filesystem::path(FFolder) / "www" / name;
    std::filesystem::create_directories(path.parent_path());
    WriteFileBytes(path.string(), content);
}

void HttpsTestServer::Remove(const std::string& name) const
{
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(FFolder) / "www" / name, ec);
}

std::string HttpsTestServer::Requests() const
{
    std::error_code ec;
    const std::string log = FFolder + "/requests.log";
    return std::filesystem::exists(log, ec) ? ReadFileBytes(log) : std::string();
}
