#pragma once
// The program's update check: the version file on the maker's download server is compared with the
// program's version in a thread of its own; the location file names the package of a newer version,
// which is then downloaded with an optional MD5 or SHA-256 check. TUpdateControl keeps the update and
// proxy settings of the configuration file "Vastrel.cfg" and decides when the weekly check is due.
// The windows around it (offer, download, messages) are in gui/.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/BuConsts.h"
#include "platform/HttpClient.h"
#include "rtl/DateTime.h"

// The maker's download folder and the name of its version file.
extern const char* const UpdateBaseUrl;
extern const char* const UpdateVersionFile;
// The maker's web page with the packages of every version.
extern const char* const UpdateDownloadPage;

// True when Remote is a higher version than Current, comparing the first Count (at most 4) components.
bool IsNewerVersion(const std::string& Current, const std::string& Remote, int Count);
// The fields of a version or location file: a carriage return separates fields, every other control
// character is dropped; surrounding blanks are trimmed.
std::vector<std::string> ReadServerFields(const std::string& text);
// The address of the installer's digest file: its extension replaced by "md5" (CheckHash 1) or "sha256".
std::string HashFileUrl(const std::string& installerUrl, int checkHash);

// The version check of one update search, run in a thread of its own.
class TUpdateThread
{
public:
    // The outcome of a check. (Kept inside the class: the progress window has a type of that name.)
    enum TUpdateStatus
    {
        usNotAvail, // no newer version
        usAvail,    // a newer version was found
        usCancel,   // cancelled by the user
        usNoServer  // the server did not answer
    };

    // AUrl ends with "/"; Version is the version to compare, ALevel the number of its components.
    TUpdateThread(std::string AUrl, std::string AVerName, std::string Version,
                  const THttpProxyParams& AProxyPar, const THttpSSLParams& ASSLParams, int ALevel,
                  bool AShowFault);
    // Cancels a running check and waits for its end.
    ~TUpdateThread();
    TUpdateThread(const TUpdateThread&) = delete;
    TUpdateThread& operator=(const TUpdateThread&) = delete;

    // Milliseconds without an answer after which the server counts as not available.
    int ReadTimeoutMs = 10000;
    void Start();
    // The status becomes usCancel; a running request ends at once.
    void Cancel();
    bool Finished() const { return FFinished.load(); }
    void WaitFor();

    // After the end: the outcome (usCancel once cancelled, even after the server answered), the version
    // found (or the one compared) and the error text.
    TUpdateStatus UpdateStatus() const { return FCancelled ? usCancel : FUpdateStatus; }
    const std::string& Version() const { return FVersion; }
    const std::string& ErrorMsg() const { return FErrorMsg; }
    bool ShowFault() const { return FShowFault; }

    // Reads the location file (the version file's name with extension "loc", or AltUrl with that
    // extension): the installer's full address and its file name; true when a name was found. Waits for
    // the server (at most the read time-out while it stays silent).
    bool GetDownloadInfo(std::string& AUrl, std::string& AName, const std::string& AltUrl);

private:
    void Execute();
    std::string FUrl, FVerName, FVersion, FErrorMsg;
    int FLevel;
    bool FShowFault;
    THttpProxyParams FProxy;
    THttpSSLParams FSsl;
    std::atomic<bool> FCancelled{false};
    std::atomic<bool> FFinished{false};
    TUpdateStatus FUpdateStatus = usNoServer;
    std::thread FThread;
};

constexpr TUpdateThread::TUpdateStatus usNotAvail = TUpdateThread::usNotAvail;
constexpr TUpdateThread::TUpdateStatus usAvail = TUpdateThread::usAvail;
constexpr TUpdateThread::TUpdateStatus usCancel = TUpdateThread::usCancel;
constexpr TUpdateThread::TUpdateStatus usNoServer = TUpdateThread::usNoServer;

// One download of an update package.
struct TDownloadRequest
{
    std::string Url;
    std::string FileName;
    int CheckHash = 0; // 0 none, 1 MD5, 2 SHA-256
    THttpSSLParams Ssl;
    THttpProxyParams Proxy;
    // Milliseconds without a received byte after which the download fails.
    int ReadTimeoutMs = 30000;
    const std::atomic<bool>* Cancel = nullptr;
    // Received bytes and the expected size (0 when unknown).
    std::function<void(int64_t received, int64_t expected)> Progress;
};

// Fetches the package into FileName (replacing it) and checks its digest; true only for a complete
// download that passed the check, else false with the reason in ErrorMsg. A file that failed the check
// stays on disk; a cut-off download is removed.
bool DownloadUpdateFile(const TDownloadRequest& request, std::string& ErrorMsg);

// The [Updates] values of the configuration file.
struct TUpdateSettings
{
    std::string DownloadDir;
    std::string LastCheckedVersion;
    bool CleanUpDl = true;
    int CheckHash = 2;
    int UpdateDay = 0; // 1 Monday … 7 Sunday, 0 not chosen yet
    TDateTime LastUpdateCheck = 0;
};

// The update settings, the weekly schedule and the running check of the main program.
class TUpdateControl
{
public:
    // cfgFile: the configuration file "Vastrel.cfg" (plain ini).
    explicit TUpdateControl(std::string cfgFile);
    ~TUpdateControl();

    const std::string& CfgFile() const { return FCfgFile; }
    TUpdateSettings Settings;
    // Where the check looks and what it presents (the maker's server unless changed).
    std::string BaseUrl = UpdateBaseUrl;
    std::string VerName = UpdateVersionFile;
    THttpSSLParams SslParams;
    int ReadTimeoutMs = 10000;
    // Picks the weekday of a new installation (1..7).
    std::function<int()> RandomWeekday;

    // Reads [Updates] and [Proxy] into Settings and start (CheckUpdates, ProxySettings) when the file
    // exists; a file that cannot be read leaves the defaults. today: for a missing LastCheck.
    void LoadUpdateSettings(TQvStartSettings& start, TDateTime today);
    // [Updates] AutoUpdate and the five [Proxy] keys (password encrypted).
    void SaveUpdateSettings(const TQvStartSettings& start);
    // [Updates] DownloadDir, DeleteOlderVersion, UseHashCheck and LastCheckedVersion := version.
    void SaveCheckedVersion(const std::string& version);
    void SaveUpdateDay();
    void SaveLastCheck(TDateTime day);

    // The weekly check: chooses the weekday of a new installation, and starts the check (without error
    // display) when it is due; true when a check was started.
    bool CheckUpdateDue(const TQvStartSettings& start, bool updateCheck, const std::string& progVersion,
                        TDateTime today);
    // The check the user asked for: the program's own version, with error display.
    void StartManualCheck(const TQvStartSettings& start, const std::string& progVersion, TDateTime today);

    // True from the start of a check until the end handler is done (EndCheck).
    bool IsUpdating = false;
    std::unique_ptr<TUpdateThread> UpdateThread;
    // Asks a running check to end.
    void StopUpdateThread();
    // The end of a check's handling: the thread is released and IsUpdating cleared.
    void EndCheck();
    // The proxy of the settings as the HTTP client takes it.
    static THttpProxyParams CopyProxyParams(const TProxyParams& proxy);

private:
    void StartThread(const TQvStartSettings& start, const std::string& version, bool showFault);
    std::string FCfgFile;
};
