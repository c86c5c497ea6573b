#include "mainwindow/UpdateCheck.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <random>

#include "archive/PasswordText.h"
#include "foundation/Hashes.h"
#include "foundation/IniFileUtils.h"
#include "foundation/QvUtilsTexts.h"
#include "rtl/Gettext.h"
#include "rtl/Streams.h"

const char* const UpdateBaseUrl = "https://download.vastrel.org/linux/";
const char* const UpdateVersionFile = "qv-setup-63.ver";
const char* const UpdateDownloadPage = "https://www.vastrel.org/download.html";

namespace {

constexpr int StoredPasswordLength = 64;
// The version, location and digest files are a few lines; anything longer is not one of them.
constexpr int64_t MaxServerFileSize = 65536;

std::string TrimBlanks(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t'))
        --b;
    return s.substr(a, b - a);
}

// The value of a version as base-100 digits, Count of them.
int64_t VersionValue(const std::string& version, int count)
{
    int64_t value = 0;
    int n = 0;
    size_t pos = 0;
    while (n < count && pos <= version.size()) {
        size_t dot = version.find('.', pos);
        if (dot == std::string::npos)
            dot = version.size();
        const std::string item = version.substr(pos, dot - pos);
        int64_t component = 0;
        bool numeric = !item.empty() && item.size() <= 9;
        for (char c : item)
            numeric = numeric && c >= '0' && c <= '9';
        if (numeric)
            component = std::stoll(item);
        value = value * 100 + component;
        ++n;
        if (dot >= version.size())
            break;
        pos = dot + 1;
    }
    for (; n < count; ++n)
        value *= 100;
    return value;
}

std::string ChangeUrlExt(const std::string& url, const std::string& ext)
{
    const size_t slash = url.rfind('/');
    const size_t dot = url.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return url + "." + ext;
    return url.substr(0, dot + 1) + ext;
}

std::string ProgramKey()
{
    return UnscrambleKeyString(ProgramKeyString);
}

// Writes a file through a descriptor; errors raise EWriteError with the system's text.
class TTargetFile
{
public:
    explicit TTargetFile(const std::string& name) : FName(name)
    {
        FFd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (FFd < 0)
            throw EWriteError(SafeFormat(_("Cannot create file \"%s\". %s"), {name, std::strerror(errno)}));
    }
    ~TTargetFile() { Close(); }
    void Write(const char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::write(FFd, data, size);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw EWriteError(SafeFormat(_("Error writing to \"%s\""), {FName}) + ": " +
                                  std::strerror(errno));
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
    }
    void Close()
    {
        if (FFd >= 0) {
            ::close(FFd);
            FFd = -1;
        }
    }

private:
    std::string FName;
    int FFd = -1;
};

std::string FileDigest(const std::string& fileName, int checkHash)
{
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    THandleStream stream(fd, true);
    std::string digest;
    ComputeStreamHash(checkHash == 1 ? hkMD5 : hkSHA256, stream, 33554432, digest);
    return digest;
}

bool SameTextAscii(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

bool IsNewerVersion(const std::string& Current, const std::string& Remote, int Count)
{
    if (Count > 4)
        Count = 4;
    return VersionValue(Current, Count) < VersionValue(Remote, Count);
}

std::vector<std::string> ReadServerFields(const std::string& text)
{
    std::string line;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\r')
            line += '|';
        else if (b >= 0x20 && b != 0x7F)
            line += c;
    }
    std::vector<std::string> fields;
    size_t pos = 0;
    while (pos <= line.size()) {
        size_t bar = line.find('|', pos);
        if (bar == std::string::npos)
            bar = line.size();
        fields.push_back(TrimBlanks(line.substr(pos, bar - pos)));
        pos = bar + 1;
    }
    while (!fields.empty() && fields.back().empty())
        fields.pop_back();
    return fields;
}

std::string HashFileUrl(const std::string& installerUrl, int checkHash)
{
    return ChangeUrlExt(installerUrl, checkHash == 1 ? "md5" : "sha256");
}

// ---- TUpdateThread

TUpdateThread::TUpdateThread(std::string AUrl, std::string AVerName, std::string Version,
                             const THttpProxyParams& AProxyPar, const THttpSSLParams& ASSLParams, int ALevel,
                             bool AShowFault)
    : FUrl(std::move(AUrl)), FVerName(std::move(AVerName)), FVersion(std::move(Version)), FLevel(ALevel),
      FShowFault(AShowFault), FProxy(AProxyPar), FSsl(ASSLParams)
{
}

TUpdateThread::~TUpdateThread()
{
    Cancel();
    WaitFor();
}

void TUpdateThread::Start()
{
    FThread = std::thread([this] { Execute(); });
}

void TUpdateThread::Cancel()
{
    FCancelled = true;
}

void TUpdateThread::WaitFor()
{
    if (FThread.joinable())
        FThread.join();
}

void TUpdateThread::Execute()
{
    // the check runs beside the window at a lower priority
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5);
    std::string answer;
    if (FUrl.empty()) {
        FErrorMsg = "Invalid IP Address";
    } else {
        try {
            THttpGetOptions o;
            o.FollowRedirects = true;
            o.ReadTimeoutMs = ReadTimeoutMs;
            o.MaxSize = MaxServerFileSize;
            o.Cancel = &FCancelled;
            answer = MakeHttpClient(FUrl, FSsl, FProxy)->GetText(FUrl + FVerName, o);
        } catch (const Exception& e) {
            FErrorMsg = e.Message();
        } catch (...) {
            FErrorMsg = "Unknown error";
        }
    }
    const std::vector<std::string> fields = ReadServerFields(answer);
    if (!fields.empty() && !fields.front().empty()) {
        if (IsNewerVersion(FVersion, fields.front(), FLevel)) {
            FUpdateStatus = usAvail;
            FVersion = fields.front();
        } else {
            FUpdateStatus = usNotAvail;
        }
    } else if (FErrorMsg.empty()) {
        // an answer without a version: the server is not the update server
        FErrorMsg = _("The version file is empty or damaged.");
    }
    if (FCancelled)
        FUpdateStatus = usCancel;
    FFinished = true;
}

bool TUpdateThread::GetDownloadInfo(std::string& AUrl, std::string& AName, const std::string& AltUrl)
{
    AUrl.clear();
    AName.clear();
    if (FUrl.empty()) {
        FErrorMsg = "Invalid IP Address";
        return false;
    }
    const std::string locUrl =
        AltUrl.empty() ? FUrl + ChangeUrlExt(FVerName, "loc") : ChangeUrlExt(AltUrl, "loc");
    std::string answer;
    try {
        THttpGetOptions o;
        o.FollowRedirects = true;
        o.ReadTimeoutMs = ReadTimeoutMs;
        o.MaxSize = MaxServerFileSize;
        o.Cancel = &FCancelled;
        answer = MakeHttpClient(locUrl, FSsl, FProxy)->GetText(locUrl, o);
    } catch (const Exception& e) {
        FErrorMsg = e.Message();
    } catch (...) {
        FErrorMsg = "Unknown error";
    }
    const std::vector<std::string> fields = ReadServerFields(answer);
    if (fields.size() == 1) {
        AName = fields[0];
        AUrl = FUrl + AName;
    } else if (fields.size() >= 2) {
        AName = fields[1];
        AUrl = fields[0] + AName;
    }
    // the name becomes a file in the chosen folder: no path in it
    if (AName.find('/') != std::string::npos || AName == "." || AName == "..") {
        FErrorMsg = SafeFormat(_("Invalid file name \"%s\" in the location file."), {AName});
        AName.clear();
        AUrl.clear();
    }
    return !AName.empty();
}

// ---- download

bool DownloadUpdateFile(const TDownloadRequest& request, std::string& ErrorMsg)
{
    ErrorMsg.clear();
    THttpGetOptions o;
    o.FollowRedirects = false;
    o.ReadTimeoutMs = request.ReadTimeoutMs;
    o.Cancel = request.Cancel;
    o.Progress = request.Progress;
    auto http = MakeHttpClient(request.Url, request.Ssl, request.Proxy);
    bool created = false;
    try {
        TTargetFile file(request.FileName);
        created = true;
        http->Get(request.Url, o, [&file](const char* data, size_t size) { file.Write(data, size); });
        file.Close();
    } catch (const Exception& e) {
        ErrorMsg = e.Message();
        // a partial package is no package (a file that could not be opened is not ours to remove)
        if (created)
            ::unlink(request.FileName.c_str());
        return false;
    }
    if (request.CheckHash <= 0)
        return true;
    const std::string name = request.CheckHash == 1 ? "MD5" : "SHA256";
    std::string expected;
    try {
        THttpGetOptions h;
        h.ReadTimeoutMs = request.ReadTimeoutMs;
        h.MaxSize = MaxServerFileSize;
        h.Cancel = request.Cancel;
        expected = http->GetText(HashFileUrl(request.Url, request.CheckHash), h);
    } catch (...) {
        expected.clear();
    }
    // the whole text, trimmed of blanks and line ends, is the digest
    while (!expected.empty() && static_cast<unsigned char>(expected.back()) <= ' ')
        expected.pop_back();
    size_t lead = 0;
    while (lead < expected.size() && static_cast<unsigned char>(expected[lead]) <= ' ')
        ++lead;
    expected.erase(0, lead);
    if (expected.empty()) {
        ErrorMsg = SafeFormat(_("%s hash file not found!"), {name});
        return false;
    }
    std::string actual;
    try {
        actual = FileDigest(request.FileName, request.CheckHash);
    } catch (const Exception& e) {
        ErrorMsg = e.Message();
        return false;
    }
    if (actual.empty() || !SameTextAscii(actual, expected)) {
        ErrorMsg = SafeFormat(_("%s verification failed!"), {name});
        return false;
    }
    return true;
}

// ---- TUpdateControl

TUpdateControl::TUpdateControl(std::string cfgFile) : FCfgFile(std::move(cfgFile))
{
    RandomWeekday = [] {
        std::random_device rd;
        return static_cast<int>(rd() % 7) + 1;
    };
}

TUpdateControl::~TUpdateControl() = default;

THttpProxyParams TUpdateControl::CopyProxyParams(const TProxyParams& proxy)
{
    THttpProxyParams p;
    p.UseProxy = proxy.UseProxy;
    p.Server = proxy.Server;
    p.Username = proxy.Username;
    p.Password = proxy.Password;
    p.Port = proxy.Port;
    return p;
}

void TUpdateControl::LoadUpdateSettings(TQvStartSettings& start, TDateTime today)
{
    Settings.LastUpdateCheck = std::floor(today) - 1;
    if (::access(FCfgFile.c_str(), F_OK) != 0)
        return;
    try {
        TMemIniFile ini(FCfgFile);
        const char* u = "Updates";
        Settings.DownloadDir = ini.ReadString(u, "DownloadDir", "");
        Settings.LastCheckedVersion = ini.ReadString(u, "LastCheckedVersion", "");
        Settings.CleanUpDl = ini.ReadBool(u, "DeleteOlderVersion", true);
        int hash = ini.ReadInteger(u, "UseHashCheck", -1);
        if (hash < 0)
            hash = ini.ReadBool(u, "UseMd5Checksum", true) ? 1 : 0;
        if (!ini.ValueExists(u, "UseHashCheck") && !ini.ValueExists(u, "UseMd5Checksum"))
            hash = 2;
        Settings.CheckHash = hash > 2 ? 2 : hash;
        Settings.UpdateDay = ini.ReadInteger(u, "WeekDay", 0);
        if (Settings.UpdateDay < 0 || Settings.UpdateDay > 7)
            Settings.UpdateDay = 0;
        // "<day number> ; yyyy-mm-dd": the leading number counts
        const std::string last = ini.ReadString(u, "LastCheck", "");
        size_t digits = 0;
        while (digits < last.size() && last[digits] >= '0' && last[digits] <= '9')
            ++digits;
        if (digits > 0 && digits <= 9)
            Settings.LastUpdateCheck = std::stoi(last.substr(0, digits));
        start.CheckUpdates = ini.ReadBool(u, "AutoUpdate", start.CheckUpdates);
        const char* p = "Proxy";
        TProxyParams& proxy = start.ProxySettings;
        proxy.UseProxy = ini.ReadBool(p, "UseProxy", proxy.UseProxy);
        proxy.Server = ini.ReadString(p, "Server", proxy.Server);
        proxy.Port = ini.ReadInteger(p, "Port", proxy.Port);
        proxy.Username = ini.ReadString(p, "Username", proxy.Username);
        const std::string pwd = ini.ReadString(p, "Password", "");
        proxy.Password.clear();
        if (!pwd.empty())
            DecodePassword(ProgramKey(), pwd, false, proxy.Password);
    } catch (const Exception&) {
        // an unreadable file leaves what was read
    }
}

void TUpdateControl::SaveUpdateSettings(const TQvStartSettings& start)
{
    try {
        TMemIniFile ini(FCfgFile);
        ini.WriteBool("Updates", "AutoUpdate", start.CheckUpdates);
        const TProxyParams& proxy = start.ProxySettings;
        ini.WriteBool("Proxy", "UseProxy", proxy.UseProxy);
        ini.WriteString("Proxy", "Server", proxy.Server);
        ini.WriteInteger("Proxy", "Port", proxy.Port);
        ini.WriteString("Proxy", "Username", proxy.Username);
        std::string pwd;
        if (!proxy.Password.empty())
            EncodePassword(ProgramKey(), proxy.Password, StoredPasswordLength, pwd, false);
        ini.WriteString("Proxy", "Password", pwd);
        ini.UpdateFile();
    } catch (const Exception&) {
        // write errors of the configuration file are not reported
    }
}

void TUpdateControl::SaveCheckedVersion(const std::string& version)
{
    Settings.LastCheckedVersion = version;
    try {
        TMemIniFile ini(FCfgFile);
        ini.WriteString("Updates", "DownloadDir", Settings.DownloadDir);
        ini.WriteBool("Updates", "DeleteOlderVersion", Settings.CleanUpDl);
        ini.WriteInteger("Updates", "UseHashCheck", Settings.CheckHash);
        ini.WriteString("Updates", "LastCheckedVersion", version);
        ini.UpdateFile();
    } catch (const Exception&) {
    }
}

void TUpdateControl::SaveUpdateDay()
{
    try {
        TMemIniFile ini(FCfgFile);
        ini.WriteInteger("Updates", "WeekDay", Settings.UpdateDay);
        ini.UpdateFile();
    } catch (const Exception&) {
    }
}

void TUpdateControl::SaveLastCheck(TDateTime day)
{
    Settings.LastUpdateCheck = std::floor(day);
    try {
        TMemIniFile ini(FCfgFile);
        const int n = static_cast<int>(Settings.LastUpdateCheck);
        ini.WriteString("Updates", "LastCheck", std::to_string(n) + DateToIniComment(n));
        ini.UpdateFile();
    } catch (const Exception&) {
    }
}

bool TUpdateControl::CheckUpdateDue(const TQvStartSettings& start, bool updateCheck,
                                    const std::string& progVersion, TDateTime today)
{
    today = std::floor(today);
    if (Settings.UpdateDay == 0) {
        Settings.UpdateDay = RandomWeekday();
        SaveUpdateDay();
    }
    if (!start.CheckUpdates || !updateCheck || IsUpdating)
        return false;
    const int d = DayOfTheWeek(today);
    const double since = today - Settings.LastUpdateCheck;
    const bool due = (d == Settings.UpdateDay && since > 6) || since > 7;
    if (!due)
        return false;
    SaveLastCheck(today - ((d - Settings.UpdateDay + 7) % 7));
    const std::string& declined = Settings.LastCheckedVersion;
    const std::string version =
        declined.empty() || IsNewerVersion(declined, progVersion, 4) ? progVersion : declined;
    StartThread(start, version, false);
    return true;
}

void TUpdateControl::StartManualCheck(const TQvStartSettings& start, const std::string& progVersion,
                                      TDateTime today)
{
    SaveLastCheck(today);
    StartThread(start, progVersion, true);
}

void TUpdateControl::StartThread(const TQvStartSettings& start, const std::string& version, bool showFault)
{
    if (UpdateThread) {
        UpdateThread->Cancel();
        UpdateThread.reset();
    }
    IsUpdating = true;
    UpdateThread = std::make_unique<TUpdateThread>(
        BaseUrl, VerName, version, CopyProxyParams(start.ProxySettings), SslParams, 4, showFault);
    UpdateThread->ReadTimeoutMs = ReadTimeoutMs;
    UpdateThread->Start();
}

void TUpdateControl::StopUpdateThread()
{
    if (UpdateThread)
        UpdateThread->Cancel();
}

void TUpdateControl::EndCheck()
{
    if (UpdateThread) {
        UpdateThread->WaitFor();
        UpdateThread.reset();
    }
    IsUpdating = false;
}
