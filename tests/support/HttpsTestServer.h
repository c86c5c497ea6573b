#pragma once
// The HTTP and HTTPS test servers of tests/fixtures/http/https_server.py, started on 127.0.0.1 with a
// test CA and certificates of their own, and stopped at the end. See the script for the listeners and
// the paths with a meaning of their own.
//
//   HttpsTestServer& server = HttpsTestServer::Shared();   // started with the first test that asks
//   VASTREL_REQUIRE_SERVER(server.Error);
//   server.Put("qv-setup-63.ver", "6.3.30\r\n");
//   std::string url = server.Url("https") + "qv-setup-63.ver";

#include <map>
#include <string>
#include <sys/types.h>

class HttpsTestServer
{
public:
    HttpsTestServer() = default;
    ~HttpsTestServer() { Stop(); }
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    static HttpsTestServer& Shared();

    bool Start();
    void Stop();

    // The port of a listener ("https", "http", "selfsigned", "wronghost", "tls11", "silent"); 0 when
    // there is none.
    int Port(const std::string& name) const;
    // "https://127.0.0.1:<port>/" ("http://" for the plain listener).
    std::string Url(const std::string& name) const;
    // The folder with the test CA "ca.pem".
    const std::string& Folder() const { return FFolder; }
    // Writes a file that the servers serve at "/<name>" (sub-folders are made).
    void Put(const std::string& name, const std::string& content) const;
    void Remove(const std::string& name) const;
    // The requests so far, one "<listener> <path>" a line.
    std::string Requests() const;

    std::string Error;

private:
    pid_t FOwner = -1;
    pid_t FPid = -1;
    int FStdin = -1;
    std::string FFolder;
    std::map<std::string, int> FPorts;
};
