// The update check as the user meets it: the manual check with its answers, the offer of a newer
// version, the download with its digest check and what follows it, the weekly check held back while a
// run shows its progress, and the pictures of the offer and the download window. The server is the
// HTTPS test server on 127.0.0.1; the desktop's opener and the file chooser are replaced by recorders.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

#include "foundation/BuConsts.h"
#include "foundation/Hashes.h"
#include "foundation/InitProg.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "mainwindow/BuMain.h"
#include "mainwindow/gui/BuMainForm.h"
#include "mainwindow/gui/BuMainUpdate.h"
#include "mainwindow/gui/UpdateDlg.h"
#include "mainwindow/gui/WebUpdateDlg.h"
#include "rtl/DateTime.h"
#include "rtl/Streams.h"
#include "support/Files.h"
#include "support/HttpsTestServer.h"
#include "support/Sandbox.h"
#include "support/Servers.h"
#include "support/gui/GuiTestUtil.h"
#include "support/gui/Screenshots.h"

namespace {

std::string Sha256(const std::string& data)
{
    TMemoryStream stream;
    stream.Write(data.data(), static_cast<int64_t>(data.size()));
    stream.Seek(0, soBeginning);
    std::string hex;
    ComputeStreamHash(hkSHA256, stream, 4096, hex);
    return hex;
}

// Presses a button of the update dialog as soon as it shows.
void AnswerUpdateDialog(const char* button)
{
    WhenModal([button](QWidget* w) {
        ASSERT_NE(w, nullptr) << "no update dialog";
        EXPECT_EQ(w->objectName(), QStringLiteral("UpdateDialog"));
        if (auto* b = w->findChild<QPushButton*>(QString::fromLatin1(button)))
            QTest::mouseClick(b, Qt::LeftButton);
    });
}

class UpdateDialogTest : public ::testing::Test
{
};

TEST_F(UpdateDialogTest, PresetsTheChoicesAndHandsThemBackOnlyForYes)
{
    for (const char* button : {"btYes", "btLater"}) {
        TUpdateDialog dlg;
        WhenModal([&](QWidget* w) {
            ASSERT_EQ(w, &dlg);
            EXPECT_FALSE(Find<QPushButton>(w, "btNo")->isVisible());
            EXPECT_TRUE(Find<QCheckBox>(w, "cbDelete")->isChecked());
            EXPECT_TRUE(Find<QRadioButton>(w, "rbMd5")->isChecked());
            EXPECT_EQ(Find<QLabel>(w, "laVersion")->text(),
                      QStringLiteral("There is an update available to\nVastrel Version 6.3.30"));
            Find<QCheckBox>(w, "cbDelete")->setChecked(false);
            Find<QRadioButton>(w, "rbSha256")->setChecked(true);
            QTest::mouseClick(Find<QPushButton>(w, button), Qt::LeftButton);
        });
        bool clean = true;
        int hash = 1;
        const TModalResult r = dlg.Execute("6.3.30", false, false, clean, hash);
        if (std::string(button) == "btYes") {
            EXPECT_EQ(r, mrYes);
            EXPECT_FALSE(clean);
            EXPECT_EQ(hash, 2);
        } else {
            EXPECT_EQ(r, mrCancel);
            EXPECT_TRUE(clean);
            EXPECT_EQ(hash, 1);
        }
    }
}

TEST_F(UpdateDialogTest, ClosesByItselfAsLaterWhenAskedTo)
{
    TUpdateDialog dlg;
    WhenModal([&](QWidget* w) {
        ASSERT_EQ(w, &dlg);
        EXPECT_TRUE(Find<QPushButton>(w, "btNo")->isVisible());
        auto* timer = dlg.findChild<QTimer*>(QStringLiteral("tmClose"));
        ASSERT_NE(timer, nullptr);
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), 10000);
        timer->start(1); // no need to wait the ten seconds here
    });
    bool clean = true;
    int hash = 0;
    EXPECT_EQ(dlg.Execute("6.3.30", true, true, clean, hash), mrCancel);
}

// ---- the handler of the main window against the test server

class UpdateHandlerTest : public SandboxTest
{
protected:
    void SetUp() override
    {
        VASTREL_REQUIRE_SERVER(Server().Error);
        ClearMsgDialogLog();
        folders.ProgramDir = sandbox.Path("program/");
        folders.AppDataDir = sandbox.Path("home/.config/");
        folders.DocumentsDir = sandbox.Path("home/Documents/");
        folders.SystemTempDir = sandbox.Path("tmp/");
        std::filesystem::create_directories(folders.DocumentsDir);
        savedVersion = ProgVersion;
        ProgVersion = "6.3.24.0";
    }
    void TearDown() override
    {
        ProgVersion = savedVersion;
        ClearMsgDialogLog();
    }
    static HttpsTestServer& Server() { return HttpsTestServer::Shared(); }
    // A program over the sandbox with its update handler aimed at folder on the test server.
    void Start(const std::string& folder, std::vector<std::string> args = {"Vastrel"})
    {
        program = std::make_unique<TBuMainForm>(folders, interaction, power);
        program->InitProgram(args);
        handler = std::make_unique<TUpdateHandler>(*program);
        TUpdateControl& u = handler->Control();
        u.BaseUrl = Server().Url("https") + folder;
        SetHttpSSLParams(Server().Folder() + "/", "ca.pem", "", "", "", u.SslParams);
        u.ReadTimeoutMs = 2000;
        handler->DownloadTimeoutMs = 2000;
        handler->OpenWithDesktop = [this](const std::string& target) {
            opened.push_back(target);
            return true;
        };
        handler->AskSaveFile = [this](const std::string& dir, const std::string& name,
                                      const std::string& ext) {
            askedDir = dir;
            askedExt = ext;
            return saveAs.empty() ? std::string() : saveAs + name;
        };
        handler->EndProgram = [this] { ended = true; };
    }
    void Publish(const std::string& folder, const std::string& version, const std::string& content,
                 const std::string& digest)
    {
        Server().Put(folder + "qv-setup-63.ver", version + "\r\n");
        Server().Put(folder + "qv-setup-63.loc", "vastrel_" + version + "_amd64.deb\r\n");
        Server().Put(folder + "vastrel_" + version + "_amd64.deb", content);
        Server().Put(folder + "vastrel_" + version + "_amd64.sha256", digest);
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto& m : MsgDialogLog())
            texts.push_back(m.Text);
        return texts;
    }
    std::string Cfg() const { return sandbox.Path("home/.config/Vastrel6/Vastrel.cfg"); }

    TProgramFolders folders;
    TRecordingInteraction interaction;
    TRecordingPowerActions power;
    std::unique_ptr<TBuMainForm> program;
    std::unique_ptr<TUpdateHandler> handler;
    std::vector<std::string> opened;
    std::string saveAs, askedDir, askedExt, savedVersion;
    bool ended = false;
    const std::string package = std::string(150000, 'd') + "end of package";
};

TEST_F(UpdateHandlerTest, AManualCheckDownloadsTheNewerVersionAndHandsItToTheDesktop)
{
    Publish("m1/", "6.3.30", package, Sha256(package));
    Start("m1/");
    saveAs = sandbox.Path("downloads/");
    std::filesystem::create_directories(saveAs);
    WriteFileBytes(saveAs + "qv-setup-63-old.deb", "an older package");
    WriteFileBytes(saveAs + "keep.deb", "not ours");
    AnswerUpdateDialog("btYes");
    QueueMsgDialogAnswer(mrYes); // "Download was successful! … installation … right now?"
    handler->CheckForUpdate();
    const std::string file = saveAs + "vastrel_6.3.30_amd64.deb";
    EXPECT_EQ(ReadFileBytes(file), package);
    EXPECT_EQ(askedDir, sandbox.Path("home/Documents/Vastrel/Setup/"));
    EXPECT_EQ(askedExt, "deb");
    EXPECT_EQ(opened, std::vector<std::string>{file});
    EXPECT_TRUE(ended);
    EXPECT_FALSE(handler->IsUpdating());
    // older downloads of ours are gone, other files stay
    EXPECT_FALSE(std::filesystem::exists(saveAs + "qv-setup-63-old.deb"));
    EXPECT_TRUE(std::filesystem::exists(saveAs + "keep.deb"));
    const std::string cfg = ReadFileBytes(Cfg());
    EXPECT_NE(cfg.find("LastCheckedVersion=6.3.30"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("DownloadDir=" + saveAs), std::string::npos) << cfg;
    EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(UpdateHandlerTest, AManualCheckReportsNoUpdateAndAServerItCannotUse)
{
    Server().Put("m2/qv-setup-63.ver", "6.3.24\r\n");
    Start("m2/");
    QueueMsgDialogAnswer(mrOk);
    handler->CheckForUpdate();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "There is no new update available!");
    ClearMsgDialogLog();
    handler->Control().BaseUrl = Server().Url("selfsigned") + "m2/";
    QueueMsgDialogAnswer(mrOk);
    handler->CheckForUpdate();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("Update server is not available!\r\n", 0), 0u) << Messages()[0];
    EXPECT_NE(Messages()[0].find("certificate"), std::string::npos) << Messages()[0];
    EXPECT_FALSE(handler->IsUpdating());
}

TEST_F(UpdateHandlerTest, AWrongDigestIsReportedAndTheVersionIsNotOfferedAgain)
{
    Publish("m3/", "6.3.31", package, Sha256("another package"));
    Start("m3/");
    saveAs = sandbox.Path("dl/");
    std::filesystem::create_directories(saveAs);
    AnswerUpdateDialog("btYes");
    QueueMsgDialogAnswer(mrOk);
    handler->CheckForUpdate();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "Error on downloading update (SHA256 verification failed!)\r\nfrom \"" +
                                 Server().Url("https") + "m3/vastrel_6.3.31_amd64.deb\"\r\nto \"" + saveAs +
                                 "vastrel_6.3.31_amd64.deb\"");
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(ended);
    EXPECT_NE(ReadFileBytes(Cfg()).find("LastCheckedVersion=6.3.31"), std::string::npos);
}

TEST_F(UpdateHandlerTest, TheWeeklyCheckWaitsForTheRunAndNoSuppressesTheVersion)
{
    Publish("w1/", "6.3.30", package, Sha256(package));
    Start("w1/");
    TUpdateControl& u = handler->Control();
    const TDateTime today = Date();
    u.Settings.UpdateDay = DayOfTheWeek(today);
    u.Settings.LastUpdateCheck = today - 7;
    bool running = true;
    int polls = 0;
    handler->RunShown = [&] {
        ++polls;
        return running;
    };
    handler->CheckUpdateDue();
    ASSERT_TRUE(handler->IsUpdating());
    ASSERT_TRUE(WaitFor([&] { return u.UpdateThread && u.UpdateThread->Finished(); }));
    // finished, but nothing is offered while a run shows its progress: two polls that were told so
    const int seen = polls;
    ASSERT_TRUE(WaitFor([&] { return polls >= seen + 2; }));
    EXPECT_EQ(TUpdateDialog::Current(), nullptr);
    EXPECT_TRUE(Messages().empty());
    AnswerUpdateDialog("btNo");
    running = false;
    ASSERT_TRUE(WaitFor([&] { return !handler->IsUpdating(); }));
    EXPECT_EQ(u.Settings.LastCheckedVersion, "6.3.30");
    EXPECT_EQ(u.Settings.LastUpdateCheck, std::floor(today));
    // the declined version is not offered again by the weekly check …
    u.Settings.LastUpdateCheck = today - 8;
    handler->CheckUpdateDue();
    ASSERT_TRUE(WaitFor([&] { return !handler->IsUpdating(); }));
    EXPECT_TRUE(Messages().empty());
    // … but a manual check still reports it
    AnswerUpdateDialog("btLater");
    handler->CheckForUpdate();
    EXPECT_FALSE(handler->IsUpdating());
}

TEST_F(UpdateHandlerTest, TheEndOfAnAutomaticStartWaitsForTheOfferAndStopsASlowCheck)
{
    Publish("e1/", "6.3.30", package, Sha256(package));
    Start("e1/");
    TUpdateControl& u = handler->Control();
    const TDateTime today = Date();
    u.Settings.UpdateDay = DayOfTheWeek(today);
    u.Settings.LastUpdateCheck = today - 7;
    bool next = false;
    handler->CheckUpdateDue();
    handler->WaitForUpdateEnd([&] { next = true; });
    // the offer is up: the program must not end under it
    WhenModal([&](QWidget* w) {
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(next);
        QTest::mouseClick(Find<QPushButton>(w, "btLater"), Qt::LeftButton);
    });
    EXPECT_TRUE(WaitFor([&] { return next; }));
    EXPECT_FALSE(handler->IsUpdating());

    // a server that never answers: after the steps the check is stopped and the program goes on
    u.BaseUrl = Server().Url("https") + "stall/e1/";
    u.ReadTimeoutMs = 0;
    u.Settings.LastUpdateCheck = today - 7;
    handler->UpdateWaitSteps = 3;
    next = false;
    handler->CheckUpdateDue();
    ASSERT_TRUE(handler->IsUpdating());
    handler->WaitForUpdateEnd([&] { next = true; });
    EXPECT_TRUE(WaitFor([&] { return next; }));
    ASSERT_TRUE(WaitFor([&] { return !handler->IsUpdating(); }));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(UpdateHandlerTest, APortableInstallationOnlyOpensTheDownloadPage)
{
    Publish("p1/", "6.3.30", package, Sha256(package));
    Start("p1/", {"Vastrel", "/portable"});
    ASSERT_TRUE(program->IsPortable());
    QueueMsgDialogAnswer(mrYes);
    handler->CheckForUpdate();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "There is an update available to\r\nVastrel Version 6.3.30\r\n"
                             "Download updated portable version as zip file?");
    EXPECT_EQ(opened, std::vector<std::string>{UpdateDownloadPage});
    EXPECT_FALSE(ended);
}

TEST_F(UpdateHandlerTest, TheTrayMenuStartsTheCheck)
{
    Server().Put("t1/qv-setup-63.ver", "6.3.24\r\n");
    program = std::make_unique<TBuMainForm>(folders, interaction, power);
    program->InitProgram({"Vastrel"});
    TBuMainWindow window(*program);
    window.Updates()->Control().BaseUrl = Server().Url("https") + "t1/";
    SetHttpSSLParams(Server().Folder() + "/", "ca.pem", "", "", "", window.Updates()->Control().SslParams);
    QAction* item = window.TrayMenu()->findChild<QAction*>(QStringLiteral("pmiCheckUpdate1"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("Check for update ..."));
    QueueMsgDialogAnswer(mrOk);
    item->trigger();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "There is no new update available!");
}

// ---- pictures

const TScreenshotShow shotUpdate("update-offer", [](const TScreenshotSaver& save) {
    ScreenshotModal(save, [] {
        bool clean = true;
        int hash = 2;
        ShowUpdateDialog("6.3.30", true, false, hash, clean);
    });
});

const TScreenshotShow shotDownload("update-download", [](const TScreenshotSaver& save) {
    HttpsTestServer& server = HttpsTestServer::Shared();
    if (!server.Error.empty())
        return;
    server.Put("shot/vastrel_6.3.30_amd64.deb", std::string(100000, 'x'));
    TDownload::SetRunningHook([&save, &server](TDownload* dlg) {
        WaitFor([&server] { return server.Requests().find("shot/vastrel") != std::string::npos; });
        save(dlg);
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("btCancel")), Qt::LeftButton);
    });
    THttpSSLParams ssl;
    SetHttpSSLParams(server.Folder() + "/", "ca.pem", "", "", "", ssl);
    std::string error;
    DownloadFile("Download Vastrel Version 6.3.30",
                 server.Url("https") + "stall/shot/vastrel_6.3.30_amd64.deb",
                 server.Folder() + "/vastrel_6.3.30_amd64.deb", error, 2, ssl, THttpProxyParams());
    TDownload::SetRunningHook(nullptr);
});

} // namespace
