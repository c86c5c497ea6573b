#include "support/HttpsTestServer.h"

#include <cstdlib>
#include <filesystem>

#include "support/Files.h"

HttpsTestServer& HttpsTestServer::Shared()
{
    static HttpsTestServer server;
    static const bool started = server.Start();
    (void)started;
    return server;
}

bool HttpsTestServer::Start()
{
    return StartScript(FixtureDir("http") + "https_server.py", "https", "HTTPS test server");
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
