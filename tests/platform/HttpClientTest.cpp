#include "platform/HttpClient.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/HttpsTestServer.h"
#include "support/Servers.h"
#include "support/WaitFor.h"

namespace {

class HttpClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VASTREL_REQUIRE_SERVER(Server().Error);
        Server().Put("hello.txt", "hello over TLS");
    }
    static HttpsTestServer& Server() { return HttpsTestServer::Shared(); }
    // TLS with the test CA as the root certificate.
    static TExtHttp Trusting()
    {
        THttpSSLParams ssl;
        SetHttpSSLParams(Server().Folder() + "/", "ca.pem", "", "", "", ssl);
        return TExtHttp(ssl);
    }
    static THttpGetOptions Quick()
    {
        THttpGetOptions o;
        o.ReadTimeoutMs = 5000;
        return o;
    }
    static std::string ErrorOf(IHttpClient& http, const std::string& url, const THttpGetOptions& o)
    {
        try {
            http.GetText(url, o);
        } catch (const EHttpError& e) {
            return e.Message().empty() ? "(empty message)" : e.Message();
        }
        return "";
    }
};

TEST_F(HttpClientTest, FetchesOverTlsFromAServerSignedByTheRootCertificate)
{
    TExtHttp http = Trusting();
    EXPECT_EQ(http.GetText(Server().Url("https") + "hello.txt", Quick()), "hello over TLS");
}

TEST_F(HttpClientTest, RefusesServersItCannotTrust)
{
    // name, listener, what the error says
    const struct
    {
        const char* Listener;
        const char* Why;
    } cases[] = {
        {"selfsigned", "certificate"}, // signed by nobody the client trusts
        {"wronghost", "127.0.0.1"},    // signed by the CA, but for another host
        {"tls11", ""},                 // offers nothing newer than TLS 1.1
    };
    for (const auto& c : cases) {
        if (Server().Port(c.Listener) == 0)
            continue; // the TLS library here refuses to offer TLS 1.1 at all
        TExtHttp http = Trusting();
        const std::string error = ErrorOf(http, Server().Url(c.Listener) + "hello.txt", Quick());
        EXPECT_FALSE(error.empty()) << c.Listener;
        EXPECT_NE(error.find(c.Why), std::string::npos) << c.Listener << ": " << error;
    }
    // without the root certificate even the good server is not trusted (the system's store lacks the CA)
    TExtHttp plain;
    EXPECT_FALSE(ErrorOf(plain, Server().Url("https") + "hello.txt", Quick()).empty());
}

TEST_F(HttpClientTest, AnswersOtherThanSuccessFailWithTheirStatusLine)
{
    TExtHttp http = Trusting();
    EXPECT_EQ(ErrorOf(http, Server().Url("https") + "missing.txt", Quick()), "HTTP/1.1 404 Not Found");
    // a redirect that is not to be followed is no answer either
    EXPECT_EQ(ErrorOf(http, Server().Url("https") + "redirect/hello.txt", Quick()), "HTTP/1.1 302 Found");
}

TEST_F(HttpClientTest, FollowsRedirectsOnlyWhenAskedAndAtMostTheLimit)
{
    TExtHttp http = Trusting();
    THttpGetOptions o = Quick();
    o.FollowRedirects = true;
    EXPECT_EQ(http.GetText(Server().Url("https") + "redirect/hello.txt", o), "hello over TLS");
    o.MaxRedirects = 5;
    EXPECT_EQ(ErrorOf(http, Server().Url("https") + "loop/0", o), "Too many redirects (more than 5)");
    // never from HTTPS down to plain HTTP
    const std::string error = ErrorOf(http, Server().Url("https") + "tohttp/hello.txt", o);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Server().Requests().find("http /hello.txt"), std::string::npos);
}

TEST_F(HttpClientTest, ASilentServerEndsWithTheReadTimeOut)
{
    THttpGetOptions o;
    o.ReadTimeoutMs = 300;
    // silent from the start (no TLS handshake), and silent after the headers
    const std::vector<std::string> urls = {Server().Url("silent") + "hello.txt",
                                           Server().Url("https") + "stall/hello.txt"};
    for (const std::string& url : urls) {
        TExtHttp http = Trusting();
        EXPECT_EQ(ErrorOf(http, url, o), "Read timed out.") << url;
    }
}

TEST_F(HttpClientTest, CancelEndsAWaitingRequestAtOnce)
{
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::string error;
    std::thread worker([&] {
        THttpGetOptions o; // no time-out: only the cancel ends it
        o.Cancel = &cancel;
        TExtHttp http = Trusting();
        try {
            http.GetText(Server().Url("https") + "stall/hello.txt", o);
        } catch (const EHttpError& e) {
            error = e.Message() + (e.Cancelled() ? " (cancelled)" : "");
        }
        done = true;
    });
    ASSERT_TRUE(WaitFor([] { return Server().Requests().find("stall/hello.txt") != std::string::npos; }));
    cancel = true;
    EXPECT_TRUE(WaitFor([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(error, "Operation cancelled (cancelled)");
}

TEST_F(HttpClientTest, ACutOffBodyIsAnError)
{
    Server().Put("big.bin", std::string(100000, 'x'));
    TExtHttp http = Trusting();
    std::string received;
    EXPECT_THROW(http.Get(Server().Url("https") + "cut/big.bin", Quick(),
                          [&](const char* d, size_t n) { received.append(d, n); }),
                 EHttpError);
    EXPECT_LT(received.size(), 100000u);
}

TEST_F(HttpClientTest, ReportsProgressWithTheExpectedSize)
{
    Server().Put("progress.bin", std::string(300000, 'p'));
    TExtHttp http = Trusting();
    THttpGetOptions o = Quick();
    int64_t last = 0, expected = 0;
    o.Progress = [&](int64_t received, int64_t total) {
        last = received;
        expected = total;
    };
    EXPECT_EQ(http.GetText(Server().Url("https") + "progress.bin", o).size(), 300000u);
    EXPECT_EQ(last, 300000);
    EXPECT_EQ(expected, 300000);
}

TEST_F(HttpClientTest, UsesTheProxyOnlyWhenSetAndSendsBasicCredentials)
{
    // the plain listener acts as the proxy; the address asked for does not exist
    const std::string url = "http://update.invalid/hello.txt";
    THttpProxyParams proxy;
    proxy.Server = "127.0.0.1";
    proxy.Port = Server().Port("http");
    proxy.Username = "alice";
    proxy.Password = "s3cret";
    TExtHttp off;
    off.SetProxy(proxy); // UseProxy not set: straight to the (unknown) host
    EXPECT_FALSE(ErrorOf(off, url, Quick()).empty());
    proxy.UseProxy = true;
    TExtHttp on;
    on.SetProxy(proxy);
    EXPECT_EQ(on.GetText(url, Quick()), "hello over TLS");
    // "alice:s3cret" in Base64
    EXPECT_NE(Server().Requests().find("http proxy Basic YWxpY2U6czNjcmV0 /hello.txt"), std::string::npos)
        << Server().Requests();
}

} // namespace
