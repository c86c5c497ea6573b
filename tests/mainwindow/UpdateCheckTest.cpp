#include "mainwindow/UpdateCheck.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/Hashes.h"
#include "foundation/IniFileUtils.h"
#include "rtl/DateTime.h"
#include "rtl/Streams.h"
#include "support/Files.h"
#include "support/HttpsTestServer.h"
#include "support/Sandbox.h"
#include "support/Servers.h"
#include "support/WaitFor.h"

namespace {

std::string Digest(uint8_t kind, const std::string& data)
{
    TMemoryStream stream;
    stream.Write(data.data(), static_cast<int64_t>(data.size()));
    stream.Seek(0, soBeginning);
    std::string hex;
    ComputeStreamHash(kind, stream, 4096, hex);
    return hex;
}

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// ---- versions and server files

TEST(IsNewerVersionTest, ComparesUpToFourComponentsAsBase100Digits)
{
    const struct
    {
        const char* Current;
        const char* Remote;
        bool Newer;
    } cases[] = {
        {"6.3.25", "6.3.25.1", true}, {"6.3.25.0", "6.3.25", false},       {"6.3.25.4", "6.4", true},
        {"6.3.25", "6.3.25", false},  {"6.3.26", "6.3.25.9", false},       {"6.3.x", "6.3.1", true},
        {"", "0.0.0.1", true},        {"6.3.25.1.9", "6.3.25.1.1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNewerVersion(c.Current, c.Remote, 4), c.Newer) << c.Current << " vs " << c.Remote;
    // "6.3.25abc" is not 6.3.25: its last component counts as 0
    EXPECT_FALSE(IsNewerVersion("6.3.1", "6.3.25abc", 4));
}

TEST(ServerFieldsTest, CarriageReturnsSeparateAndOtherControlCharactersAreDropped)
{
    EXPECT_EQ(ReadServerFields("6.3.26.0\r\nbeta text\r\n"),
              (std::vector<std::string>{"6.3.26.0", "beta text"}));
    // bare line feeds run the lines together
    EXPECT_EQ(ReadServerFields("6.3.26.0\nbeta").front(), "6.3.26.0beta");
    EXPECT_FALSE(IsNewerVersion("6.3.26.0", "6.3.26.0beta", 4));
    EXPECT_TRUE(ReadServerFields("\r\n").empty());
    EXPECT_TRUE(ReadServerFields("").empty());
}

TEST(ServerFieldsTest, HashFileTakesTheInstallersNameWithItsOwnExtension)
{
    EXPECT_EQ(HashFileUrl("https://h/dl/qv-setup-6326.deb", 1), "https://h/dl/qv-setup-6326.md5");
    EXPECT_EQ(HashFileUrl("https://h/dl/qv-setup-6326.deb", 2), "https://h/dl/qv-setup-6326.sha256");
    EXPECT_EQ(HashFileUrl("https://h/v1.2/package", 2), "https://h/v1.2/package.sha256");
}

// ---- settings in the configuration file

class UpdateSettingsTest : public SandboxTest
{
protected:
    std::string Cfg() const { return sandbox.Path("Vastrel.cfg"); }
};

TEST_F(UpdateSettingsTest, AMissingFileLeavesTheDefaultsAndYesterdayAsLastCheck)
{
    TUpdateControl u(Cfg());
    TQvStartSettings start;
    start.CheckUpdates = true;
    start.ProxySettings.Port = 80;
    const TDateTime today = EncodeDate(2026, 12, 9);
    u.LoadUpdateSettings(start, today + 0.5);
    EXPECT_EQ(u.Settings.CheckHash, 2);
    EXPECT_TRUE(u.Settings.CleanUpDl);
    EXPECT_EQ(u.Settings.UpdateDay, 0);
    EXPECT_EQ(u.Settings.LastUpdateCheck, today - 1);
    EXPECT_TRUE(start.CheckUpdates);
    EXPECT_EQ(start.ProxySettings.Port, 80);
}

TEST_F(UpdateSettingsTest, WhatIsSavedIsReadBackAndThePasswordIsNotStoredPlain)
{
    {
        TUpdateControl u(Cfg());
        TQvStartSettings start;
        start.CheckUpdates = false;
        start.ProxySettings = {true, "proxy.lan", "bob", "pa55word", 3128};
        u.SaveUpdateSettings(start);
        u.Settings.DownloadDir = "/home/bob/Downloads/";
        u.Settings.CleanUpDl = false;
        u.Settings.CheckHash = 1;
        u.SaveCheckedVersion("6.3.30");
        u.Settings.UpdateDay = 5;
        u.SaveUpdateDay();
        u.SaveLastCheck(EncodeDate(2026, 12, 4) + 0.75);
    }
    const std::string text = ReadFileBytes(Cfg());
    EXPECT_EQ(text.find("pa55word"), std::string::npos);
    EXPECT_NE(
        text.find("LastCheck=" + std::to_string(static_cast<int>(EncodeDate(2026, 12, 4))) + " ; 2026-12-04"),
        std::string::npos)
        << text;
    TUpdateControl u(Cfg());
    TQvStartSettings start;
    start.CheckUpdates = true;
    u.LoadUpdateSettings(start, EncodeDate(2026, 12, 10));
    EXPECT_FALSE(start.CheckUpdates);
    EXPECT_TRUE(start.ProxySettings.UseProxy);
    EXPECT_EQ(start.ProxySettings.Server, "proxy.lan");
    EXPECT_EQ(start.ProxySettings.Username, "bob");
    EXPECT_EQ(start.ProxySettings.Password, "pa55word");
    EXPECT_EQ(start.ProxySettings.Port, 3128);
    EXPECT_EQ(u.Settings.DownloadDir, "/home/bob/Downloads/");
    EXPECT_FALSE(u.Settings.CleanUpDl);
    EXPECT_EQ(u.Settings.CheckHash, 1);
    EXPECT_EQ(u.Settings.LastCheckedVersion, "6.3.30");
    EXPECT_EQ(u.Settings.UpdateDay, 5);
    EXPECT_EQ(u.Settings.LastUpdateCheck, EncodeDate(2026, 12, 4));
}

TEST_F(UpdateSettingsTest, OddValuesAndTheLegacyHashKeyAreReadAsDocumented)
{
    const struct
    {
        const char* Updates;
        int CheckHash;
        int WeekDay;
    } cases[] = {
        {"UseMd5Checksum=1\r\nWeekDay=9\r\n", 1, 0},
        {"UseMd5Checksum=0\r\nWeekDay=7\r\n", 0, 7},
        {"UseHashCheck=2\r\nUseMd5Checksum=1\r\n", 2, 0},
        {"WeekDay=-3\r\nLastCheck=garbage\r\n", 2, 0},
    };
    for (const auto& c : cases) {
        WriteFileBytes(Cfg(), std::string("[Updates]\r\n") + c.Updates);
        TUpdateControl u(Cfg());
        TQvStartSettings start;
        u.LoadUpdateSettings(start, EncodeDate(2026, 12, 10));
        EXPECT_EQ(u.Settings.CheckHash, c.CheckHash) << c.Updates;
        EXPECT_EQ(u.Settings.UpdateDay, c.WeekDay) << c.Updates;
        EXPECT_EQ(u.Settings.LastUpdateCheck, EncodeDate(2026, 12, 9)) << c.Updates;
    }
}

// ---- the weekly schedule

class UpdateDueTest : public SandboxTest
{
protected:
    UpdateDueTest() : u(sandbox.Path("Vastrel.cfg"))
    {
        u.BaseUrl.clear(); // the check itself fails at once: only the decision matters here
        start.CheckUpdates = true;
    }
    bool Due(TDateTime today)
    {
        const bool started = u.CheckUpdateDue(start, true, "6.3.24", today);
        u.EndCheck();
        return started;
    }
    TUpdateControl u;
    TQvStartSettings start;
};

TEST_F(UpdateDueTest, IsDueOnTheChosenWeekdayAfterSixDaysOrAfterMoreThanSeven)
{
    const TDateTime wednesday = EncodeDate(2026, 12, 9);
    ASSERT_EQ(DayOfTheWeek(wednesday), 3);
    const struct
    {
        TDateTime Today;
        TDateTime LastCheck;
        bool Due;
        TDateTime Stored; // LastCheck afterwards
    } cases[] = {
        {wednesday, wednesday - 7, true, wednesday},
        {wednesday + 1, wednesday - 7, true, wednesday},      // Thursday, 8 days later
        {wednesday, wednesday - 6, false, wednesday - 6},     // the chosen day, but only 6 days
        {wednesday - 1, wednesday - 8, false, wednesday - 8}, // Tuesday, exactly 7 days
        {wednesday + 6, wednesday - 7, true, wednesday},      // a Tuesday much later: back to Wednesday
    };
    for (const auto& c : cases) {
        u.Settings.UpdateDay = 3;
        u.Settings.LastUpdateCheck = c.LastCheck;
        EXPECT_EQ(Due(c.Today + 0.4), c.Due) << FormatDateTime("yyyy-mm-dd", c.Today);
        EXPECT_EQ(u.Settings.LastUpdateCheck, c.Stored) << FormatDateTime("yyyy-mm-dd", c.Today);
    }
}

TEST_F(UpdateDueTest, ANewInstallationChoosesItsWeekdayEvenWhenChecksAreOff)
{
    start.CheckUpdates = false;
    u.RandomWeekday = [] { return 6; };
    u.Settings.LastUpdateCheck = EncodeDate(2026, 1, 1);
    EXPECT_FALSE(Due(EncodeDate(2026, 12, 12)));
    EXPECT_EQ(u.Settings.UpdateDay, 6);
    TUpdateControl again(u.CfgFile());
    TQvStartSettings s;
    again.LoadUpdateSettings(s, EncodeDate(2026, 12, 12));
    EXPECT_EQ(again.Settings.UpdateDay, 6);
}

TEST_F(UpdateDueTest, NoUpdateOnTheCommandLineSuppressesTheCheck)
{
    u.Settings.UpdateDay = 3;
    u.Settings.LastUpdateCheck = EncodeDate(2026, 1, 1);
    EXPECT_FALSE(u.CheckUpdateDue(start, false, "6.3.24", EncodeDate(2026, 12, 9)));
    EXPECT_FALSE(u.IsUpdating);
}

// ---- against the test server

class UpdateServerTest : public SandboxTest
{
protected:
    void SetUp() override
    {
        VASTREL_REQUIRE_SERVER(Server().Error);
        SetHttpSSLParams(Server().Folder() + "/", "ca.pem", "", "", "", ssl);
    }
    static HttpsTestServer& Server() { return HttpsTestServer::Shared(); }

    // One check of base + "qv-setup-63.ver" against version.
    std::unique_ptr<TUpdateThread> Check(const std::string& base, const std::string& version,
                                         int timeoutMs = 5000)
    {
        auto t = std::make_unique<TUpdateThread>(base, "qv-setup-63.ver", version, THttpProxyParams(), ssl, 4,
                                                 true);
        t->ReadTimeoutMs = timeoutMs;
        t->Start();
        EXPECT_TRUE(WaitFor([&] { return t->Finished(); }, std::chrono::seconds(30)));
        t->WaitFor();
        return t;
    }
    THttpSSLParams ssl;
};

TEST_F(UpdateServerTest, FindsANewerVersionAndNoneForTheSameOne)
{
    Server().Put("u1/qv-setup-63.ver", "6.3.30\r\nsecond line\r\n");
    auto newer = Check(Server().Url("https") + "u1/", "6.3.24.0");
    EXPECT_EQ(newer->UpdateStatus(), usAvail) << newer->ErrorMsg();
    EXPECT_EQ(newer->Version(), "6.3.30");
    auto same = Check(Server().Url("https") + "u1/", "6.3.30");
    EXPECT_EQ(same->UpdateStatus(), usNotAvail);
    EXPECT_EQ(same->Version(), "6.3.30");
    // redirects on the check are followed
    auto moved = Check(Server().Url("https") + "redirect/u1/", "6.3.24");
    EXPECT_EQ(moved->UpdateStatus(), usAvail) << moved->ErrorMsg();
}

TEST_F(UpdateServerTest, EveryBadServerEndsAsNotAvailableWithAReason)
{
    Server().Put("u2/qv-setup-63.ver", "6.3.30\r\n");
    Server().Put("garbage/qv-setup-63.ver", std::string("\x01\x02\n\n", 4));
    Server().Put("huge/qv-setup-63.ver", "6.3.30\r\n" + std::string(1 << 20, 'x'));
    const struct
    {
        std::string Base;
        const char* Why;
    } cases[] = {
        {Server().Url("selfsigned") + "u2/", "certificate"},
        {Server().Url("wronghost") + "u2/", "127.0.0.1"},
        {Server().Url("https") + "loop/", "Too many redirects"},
        {Server().Url("https") + "stall/u2/", "Read timed out."},
        {Server().Url("silent") + "u2/", "Read timed out."},
        {Server().Url("https") + "nothing/", "404"},
        {Server().Url("https") + "garbage/", "damaged"},
        {Server().Url("https") + "huge/", "Answer too long"},
        {"", "Invalid IP Address"},
    };
    for (const auto& c : cases) {
        auto t = Check(c.Base, "6.3.24", 500);
        EXPECT_EQ(t->UpdateStatus(), usNoServer) << c.Base;
        EXPECT_NE(t->ErrorMsg().find(c.Why), std::string::npos) << c.Base << ": " << t->ErrorMsg();
    }
}

TEST_F(UpdateServerTest, ACancelledCheckEndsCancelledEvenAfterTheAnswer)
{
    Server().Put("u3/qv-setup-63.ver", "6.3.30\r\n");
    auto answered = Check(Server().Url("https") + "u3/", "6.3.24");
    answered->Cancel();
    EXPECT_EQ(answered->UpdateStatus(), usCancel);
    // a check waiting for a silent server ends at once
    TUpdateThread waiting(Server().Url("https") + "stall/u3/", "qv-setup-63.ver", "6.3.24",
                          THttpProxyParams(), ssl, 4, true);
    waiting.ReadTimeoutMs = 0;
    waiting.Start();
    ASSERT_TRUE(WaitFor([] { return Server().Requests().find("stall/u3/") != std::string::npos; }));
    waiting.Cancel();
    EXPECT_TRUE(WaitFor([&] { return waiting.Finished(); }));
    EXPECT_EQ(waiting.UpdateStatus(), usCancel);
}

TEST_F(UpdateServerTest, TheLocationFileNamesThePackage)
{
    const std::string base = Server().Url("https") + "u4/";
    TUpdateThread t(base, "qv-setup-63.ver", "6.3.24", THttpProxyParams(), ssl, 4, true);
    std::string url, name;
    const struct
    {
        std::string Loc;
        bool Found;
        std::string Url;
        std::string Name;
    } cases[] = {
        {"vastrel_6.3.30_amd64.deb\r\n", true, base + "vastrel_6.3.30_amd64.deb", "vastrel_6.3.30_amd64.deb"},
        {"https://mirror.example/pool/\r\nvastrel.deb\r\n", true, "https://mirror.example/pool/vastrel.deb",
         "vastrel.deb"},
        {"", false, "", ""},
        {"../../.bashrc\r\n", false, "", ""}, // a name with a path would leave the chosen folder
    };
    for (const auto& c : cases) {
        Server().Put("u4/qv-setup-63.loc", c.Loc);
        EXPECT_EQ(t.GetDownloadInfo(url, name, ""), c.Found) << c.Loc;
        EXPECT_EQ(url, c.Url);
        EXPECT_EQ(name, c.Name);
    }
    Server().Remove("u4/qv-setup-63.loc");
    EXPECT_FALSE(t.GetDownloadInfo(url, name, ""));
    // an alternative address names the location file itself
    Server().Put("alt/other.loc", "pkg.deb\r\n");
    EXPECT_TRUE(t.GetDownloadInfo(url, name, Server().Url("https") + "alt/other.txt"));
    EXPECT_EQ(url, base + "pkg.deb");
}

class UpdateDownloadTest : public UpdateServerTest
{
protected:
    bool Download(const std::string& path, int checkHash, std::string& error, int timeoutMs = 5000)
    {
        TDownloadRequest r;
        r.Url = Server().Url("https") + path;
        r.FileName = Target();
        r.CheckHash = checkHash;
        r.Ssl = ssl;
        r.ReadTimeoutMs = timeoutMs;
        return DownloadUpdateFile(r, error);
    }
    std::string Target() const { return sandbox.Path("Setup/vastrel.deb"); }
    void SetUp() override
    {
        UpdateServerTest::SetUp();
        std::filesystem::create_directories(sandbox.Path("Setup"));
    }
    const std::string package = std::string(200000, 'v') + "package end";
};

TEST_F(UpdateDownloadTest, ASoundPackagePassesTheMd5AndSha256Checks)
{
    Server().Put("d1/pkg.deb", package);
    Server().Put("d1/pkg.md5", "  " + Digest(hkMD5, package) + "\r\n");
    Server().Put("d1/pkg.sha256", Upper(Digest(hkSHA256, package)));
    for (int checkHash : {0, 1, 2}) {
        std::string error;
        EXPECT_TRUE(Download("d1/pkg.deb", checkHash, error)) << checkHash << ": " << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(ReadFileBytes(Target()), package);
    }
}

TEST_F(UpdateDownloadTest, ABadOrMissingDigestFailsAndLeavesTheFile)
{
    Server().Put("d2/pkg.deb", package);
    Server().Put("d2/pkg.sha256", Digest(hkSHA256, "something else"));
    Server().Put("d2/named.deb", package);
    Server().Put("d2/named.md5", Digest(hkMD5, package) + "  named.deb\n");
    const struct
    {
        const char* Path;
        int CheckHash;
        const char* Error;
    } cases[] = {
        {"d2/pkg.deb", 2, "SHA256 verification failed!"},
        {"d2/pkg.deb", 1, "MD5 hash file not found!"},
        {"d2/named.deb", 1, "MD5 verification failed!"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(Target());
        std::string error;
        EXPECT_FALSE(Download(c.Path, c.CheckHash, error)) << c.Path;
        EXPECT_EQ(error, c.Error);
        EXPECT_EQ(ReadFileBytes(Target()), package);
    }
}

TEST_F(UpdateDownloadTest, ACutOffOrStalledDownloadFailsAndLeavesNoFile)
{
    Server().Put("d3/pkg.deb", package);
    for (const char* path : {"cut/d3/pkg.deb", "stall/d3/pkg.deb", "redirect/d3/pkg.deb", "d3/missing.deb"}) {
        std::string error;
        EXPECT_FALSE(Download(path, 0, error, 500)) << path;
        EXPECT_FALSE(error.empty()) << path;
        EXPECT_FALSE(std::filesystem::exists(Target())) << path;
    }
}

TEST_F(UpdateDownloadTest, AFolderThatCannotBeWrittenIsAClearError)
{
    Server().Put("d4/pkg.deb", package);
    TDownloadRequest r;
    r.Url = Server().Url("https") + "d4/pkg.deb";
    r.FileName = sandbox.Path("no such folder/pkg.deb");
    r.Ssl = ssl;
    std::string error;
    EXPECT_FALSE(DownloadUpdateFile(r, error));
    EXPECT_NE(error.find("no such folder/pkg.deb"), std::string::npos) << error;
}

} // namespace
