#pragma once
// The HTTP and HTTPS test servers of tests/fixtures/http/https_server.py, started on 127.0.0.1 with a
// test CA and certificates of their own, and stopped at the end. See the script for the listeners and
// the paths with a meaning of their own.
//
//   HttpsTestServer& server = HttpsTestServer::Shared();   // started with the first test that asks
//   VASTREL_REQUIRE_SERVER(server.Error);
//   server.Put("qv-setup-63.ver", "6.3.30\r\n");
//   std::string url = server.Url("https") + "qv-setup-63.ver";

#include <string>

#include "support/FixtureProcess.h"

class HttpsTestServer : public FixtureProcess
{
public:
    static HttpsTestServer& Shared();

    bool Start();

    // "https://127.0.0.1:<port>/" ("http://" for the plain listener); Folder() holds the test CA "ca.pem".
    std::string Url(const std::string& name) const;
    // Writes a file that the servers serve at "/<name>" (sub-folders are made).
    void Put(const std::string& name, const std::string& content) const;
    void Remove(const std::string& name) const;
    // The requests so far, one "<listener> <path>" a line.
    std::string Requests() const;
};
