#pragma once
// HTTP and HTTPS GET for the update check and the download of an update (libcurl).
//
// HTTPS always verifies the server: its certificate chain (against the root certificate file when one
// is given, else the system's store) and its host name, with TLS 1.2 at least. A client certificate and
// key are presented when both files exist. Redirects are followed only when asked for, at most
// MaxRedirects times and never from HTTPS to plain HTTP. A time-out applies while no byte arrives, so a
// silent server never holds the caller beyond it; Cancel ends a transfer at once from any thread.
//
//   TExtHttp http(sslParams);
//   http.SetProxy(proxy);
//   std::string text = http.GetText(url, options);   // raises EHttpError

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rtl/SysUtils.h"

// The HTTP proxy of the program settings.
struct THttpProxyParams
{
    bool UseProxy = false;
    std::string Server;
    std::string Username;
    std::string Password;
    int32_t Port = 0;
};

// The certificate files of a TLS connection: Path is their folder (ending with "/"), Root the root
// certificate that signs the server's, Cert and Key the client certificate and its key, CertPwd the
// key file's password.
struct THttpSSLParams
{
    std::string Path;
    std::string Root;
    std::string Cert;
    std::string Key;
    std::string CertPwd;
};

void SetHttpSSLParams(const std::string& path, const std::string& root, const std::string& cert,
                      const std::string& key, const std::string& pwd, THttpSSLParams& params);

struct THttpGetOptions
{
    bool FollowRedirects = false;
    int MaxRedirects = 15;
    // Milliseconds without a received byte (connecting and the TLS handshake included) after which the
    // transfer fails with "Read timed out."; 0 waits without limit.
    int ReadTimeoutMs = 0;
    int ConnectTimeoutMs = 15000;
    // GetText: the longest answer taken (0: no limit); a longer one fails with "Answer too long".
    int64_t MaxSize = 0;
    // Set from another thread to end the transfer ("Operation cancelled").
    const std::atomic<bool>* Cancel = nullptr;
    // Called as bytes arrive: received so far and the expected size (0 when the server sent none).
    std::function<void(int64_t received, int64_t expected)> Progress;
};

class EHttpError : public Exception
{
public:
    EHttpError(std::string msg, bool cancelled = false) : Exception(std::move(msg)), FCancelled(cancelled) {}
    bool Cancelled() const { return FCancelled; }

private:
    bool FCancelled;
};

// The HTTP layer the update routines use.
class IHttpClient
{
public:
    virtual ~IHttpClient() = default;
    // Fetches url and hands the body to sink piece by piece. Only a 2xx answer is delivered; any other
    // status fails with its status line ("HTTP/1.1 404 Not Found"). Raises EHttpError; an exception of
    // the sink passes on.
    virtual void Get(const std::string& url, const THttpGetOptions& options,
                     const std::function<void(const char* data, size_t size)>& sink) = 0;
    // The whole body as text.
    std::string GetText(const std::string& url, const THttpGetOptions& options);
};

class TExtHttp : public IHttpClient
{
public:
    TExtHttp() = default;
    explicit TExtHttp(THttpSSLParams ssl) : FSsl(std::move(ssl)) {}
    void SetProxy(const THttpProxyParams& proxy) { FProxy = proxy; }
    void Get(const std::string& url, const THttpGetOptions& options,
             const std::function<void(const char* data, size_t size)>& sink) override;

private:
    THttpSSLParams FSsl;
    THttpProxyParams FProxy;
};

// The client of an update check or a download: TLS with ssl for an "https:" address.
std::unique_ptr<IHttpClient> MakeHttpClient(const std::string& url, const THttpSSLParams& ssl,
                                            const THttpProxyParams& proxy);
