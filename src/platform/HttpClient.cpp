#include "platform/HttpClient.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <mutex>

namespace {

using TClock = std::chrono::steady_clock;

bool IsFile(const std::string& name)
{
    struct stat st
    {
    };
    return !name.empty() && ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    for (size_t i = 0; prefix[i] != 0; ++i) {
        if (i >= text.size())
            return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The state one transfer shares with the callbacks.
struct TTransfer
{
    const THttpGetOptions* Options = nullptr;
    const std::function<void(const char*, size_t)>* Sink = nullptr;
    std::exception_ptr SinkError;
    std::string StatusLine;
    long Code = 0;
    bool TimedOut = false;
    bool Cancelled = false;
    int64_t LastSeen = -1;
    TClock::time_point LastByte = TClock::now();
};

bool IsSuccess(long code)
{
    return code >= 200 && code < 300;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<TTransfer*>(user);
    const size_t n = size * count;
    std::string line(data, n);
    if (StartsWithNoCase(line, "http/")) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
            line.pop_back();
        t->StatusLine = line;
    }
    return n;
}

size_t OnWrite(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<TTransfer*>(user);
    const size_t n = size * count;
    // the body of an answer that is not delivered (an error page) is dropped
    if (!IsSuccess(t->Code))
        return n;
    try {
        (*t->Sink)(data, n);
    } catch (...) {
        t->SinkError = std::current_exception();
        return 0;
    }
    return n;
}

int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t)
{
    auto* t = static_cast<TTransfer*>(user);
    const THttpGetOptions& o = *t->Options;
    if (o.Cancel && o.Cancel->load()) {
        t->Cancelled = true;
        return 1;
    }
    const auto now = TClock::now();
    if (dlnow != t->LastSeen) {
        t->LastSeen = dlnow;
        t->LastByte = now;
        if (o.Progress && IsSuccess(t->Code)) {
            // nothing may leave a callback of the C library
            try {
                o.Progress(dlnow, dltotal);
            } catch (...) {
                t->SinkError = std::current_exception();
                return 1;
            }
        }
    } else if (o.ReadTimeoutMs > 0 && now - t->LastByte > std::chrono::milliseconds(o.ReadTimeoutMs)) {
        t->TimedOut = true;
        return 1;
    }
    return 0;
}

size_t OnHeaderWithCode(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<TTransfer*>(user);
    const size_t n = OnHeader(data, size, count, user);
    // the code of the answer whose headers end here decides whether its body is delivered
    if (n <= 2 && (data[0] == '\r' || data[0] == '\n')) {
        const std::string& s = t->StatusLine;
        const size_t blank = s.find(' ');
        t->Code = blank == std::string::npos ? 0 : std::atol(s.c_str() + blank + 1);
    }
    return n;
}

} // namespace

void SetHttpSSLParams(const std::string& path, const std::string& root, const std::string& cert,
                      const std::string& key, const std::string& pwd, THttpSSLParams& params)
{
    params.Path = path;
    params.Root = root;
    params.Cert = cert;
    params.Key = key;
    params.CertPwd = pwd;
}

std::string IHttpClient::GetText(const std::string& url, const THttpGetOptions& options)
{
    std::string text;
    const int64_t limit = options.MaxSize;
    Get(url, options, [&text, limit](const char* data, size_t size) {
        if (limit > 0 && static_cast<int64_t>(text.size() + size) > limit)
            throw EHttpError("Answer too long (more than " + std::to_string(limit) + " bytes)");
        text.append(data, size);
    });
    return text;
}

void TExtHttp::Get(const std::string& url, const THttpGetOptions& options,
                   const std::function<void(const char* data, size_t size)>& sink)
{
    GlobalInit();
    std::unique_ptr<CURL, void (*)(CURL*)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle)
        throw EHttpError("Cannot create the HTTP client");
    CURL* c = handle.get();
    TTransfer t;
    t.Options = &options;
    t.Sink = &sink;
    char errorText[CURL_ERROR_SIZE] = {};
    const bool https = StartsWithNoCase(url, "https:");

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, options.FollowRedirects ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(options.MaxRedirects));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.ConnectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeaderWithCode);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);

    // TLS: always verified, 1.2 at least
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string root = FSsl.Root.empty() ? std::string() : FSsl.Path + FSsl.Root;
    if (IsFile(root))
        curl_easy_setopt(c, CURLOPT_CAINFO, root.c_str());
    const std::string cert = FSsl.Cert.empty() ? std::string() : FSsl.Path + FSsl.Cert;
    const std::string key = FSsl.Key.empty() ? std::string() : FSsl.Path + FSsl.Key;
    if (IsFile(cert) && IsFile(key)) {
        curl_easy_setopt(c, CURLOPT_SSLCERT, cert.c_str());
        curl_easy_setopt(c, CURLOPT_SSLKEY, key.c_str());
        if (!FSsl.CertPwd.empty())
            curl_easy_setopt(c, CURLOPT_KEYPASSWD, FSsl.CertPwd.c_str());
    }

    // Proxy: the server only when it is to be used (an empty one also ignores the environment's)
    const std::string proxy = FProxy.UseProxy ? FProxy.Server : std::string();
    curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str());
    if (FProxy.UseProxy) {
        curl_easy_setopt(c, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        curl_easy_setopt(c, CURLOPT_PROXYPORT, static_cast<long>(FProxy.Port));
        if (!FProxy.Username.empty())
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, FProxy.Username.c_str());
        if (!FProxy.Password.empty())
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, FProxy.Password.c_str());
        curl_easy_setopt(c, CURLOPT_PROXYAUTH,
                         !FProxy.Username.empty() && !FProxy.Password.empty() ? CURLAUTH_BASIC
                                                                              : CURLAUTH_ANY);
    }

    const CURLcode rc = curl_easy_perform(c);
    if (t.SinkError)
        std::rethrow_exception(t.SinkError);
    if (t.Cancelled)
        throw EHttpError("Operation cancelled", true);
    if (t.TimedOut)
        throw EHttpError("Read timed out.");
    if (rc != CURLE_OK) {
        if (rc == CURLE_TOO_MANY_REDIRECTS)
            throw EHttpError("Too many redirects (more than " + std::to_string(options.MaxRedirects) + ")");
        throw EHttpError(errorText[0] != 0 ? std::string(errorText) : std::string(curl_easy_strerror(rc)));
    }
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    if (!IsSuccess(code))
        throw EHttpError(t.StatusLine.empty() ? "HTTP status " + std::to_string(code) : t.StatusLine);
}

std::unique_ptr<IHttpClient> MakeHttpClient(const std::string& url, const THttpSSLParams& ssl,
                                            const THttpProxyParams& proxy)
{
    auto client =
        StartsWithNoCase(url, "https:") ? std::make_unique<TExtHttp>(ssl) : std::make_unique<TExtHttp>();
    client->SetProxy(proxy);
    return client;
}
