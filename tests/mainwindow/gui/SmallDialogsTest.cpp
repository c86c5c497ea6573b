// The small dialogs of the main program and where the window uses them: the question of the tray's
// "Start backups", the tray's information window, the splash, the Help menu, the first-start question
// and the resume from sleep.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

#include "MainFormTestBase.h"
#include "foundation/BuConsts.h"
#include "foundation/QvUtilsTexts.h"
#include "foundation/gui/AboutInfo.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "mainwindow/BuMainExport.h"
#include "mainwindow/gui/BuMainForm.h"
#include "mainwindow/gui/BuMainUpdate.h"
#include "mainwindow/gui/InfoDlg.h"
#include "mainwindow/gui/QvStart.h"
#include "mainwindow/gui/StartImmDlg.h"
#include "rtl/DateTime.h"
#include "support/Files.h"
#include "support/Sandbox.h"
#include "support/gui/GuiTestUtil.h"
#include "support/gui/Screenshots.h"

namespace {

void Click(QWidget* dlg, const char* name)
{
    auto* b = Find<QPushButton>(dlg, name);
    ASSERT_TRUE(b) << name;
    QTest::mouseClick(b, Qt::LeftButton);
}

class SmallDialogsTest : public MainFormTestBase
{
protected:
    void SetUp() override
    {
        saved = ProgSettings;
        MainFormTestBase::SetUp();
        program = Program();
    }
    void TearDown() override
    {
        MainFormTestBase::TearDown();
        ProgSettings = saved;
    }
    // The suspends among the power calls (a run also keeps the system awake).
    int Suspends(const std::string& kind = "suspend") const
    {
        int n = 0;
        for (const auto& c : power.Calls)
            n += c.find(kind) != std::string::npos ? 1 : 0;
        return n;
    }
    QAction* HelpItem(TBuMainWindow& window, const char* name)
    {
        QMenu* help = window.ProgramMenu("mnHelp");
        auto* a = help ? help->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_TRUE(a) << name;
        return a;
    }

    TQvSettings saved;
};

TEST(SmallDialogPlacementTest, KeepsTheWindowsInsideTheWorkArea)
{
    const QRect work(0, 0, 1920, 1040);
    const QSize size(400, 200);
    struct Case
    {
        QPoint Pos;
        QPoint StartImm; // bottom-right 20 px left of and above the point, 10 px from the left/top edge
    } startImm[] = {{{1800, 1030}, {1380, 810}}, {{100, 100}, {10, 10}}, {{1000, 150}, {580, 10}}};
    for (const Case& c : startImm)
        EXPECT_EQ(StartImmDialogPos(c.Pos, size, work), c.StartImm) << c.Pos.x() << "," << c.Pos.y();

    struct InfoCase
    {
        QPoint Pos;
        bool BottomRight;
        QPoint TopLeft;
    } info[] = {
        {{-1, -1}, false, {760, 420}},      // centred
        {{1870, 990}, true, {1470, 790}},   // bottom-right corner at the point
        {{300, 300}, false, {300, 300}},    // top-left corner at the point
        {{1800, 1000}, false, {1520, 840}}, // moved back into the work area
        {{100, 50}, true, {0, 0}},
    };
    for (const InfoCase& c : info)
        EXPECT_EQ(InfoDialogPos(c.Pos, size, c.BottomRight, work), c.TopLeft)
            << c.Pos.x() << "," << c.Pos.y();
}

TEST_F(SmallDialogsTest, TheTrayStartAsksFirstAndSuspendsAfterTheBackupWhenAsked)
{
    SetSlot(2, Task("tray"), asByRequest);
    TBuMainWindow window(*program);
    window.BuildTaskMenu();
    // Cancel: nothing runs
    QString title;
    WhenModal([&](QWidget* dlg) {
        ASSERT_TRUE(dlg);
        title = dlg->windowTitle();
        EXPECT_EQ(Find<QPushButton>(dlg, "btnStandby")->text(),
                  QStringLiteral("Perform backup,\nthen standby"));
        Click(dlg, "btnCancel");
    });
    window.itStartBackupClick(3);
    EXPECT_EQ(title, QStringLiteral("Backup task: tray"));
    EXPECT_FALSE(window.BackupIsRunning());
    EXPECT_FALSE(Ran("tray"));

    // "then hibernate": the backup, then the suspend to disk
    WhenModal([&](QWidget* dlg) {
        ASSERT_TRUE(dlg);
        Click(dlg, "btnHibernate");
    });
    window.itStartBackupClick(3);
    ASSERT_TRUE(
        WaitFor([&] { return !window.BackupIsRunning() && Suspends() > 0; }, std::chrono::seconds(60)));
    EXPECT_TRUE(Ran("tray"));
    EXPECT_EQ(Suspends("suspend hibernate"), 1);

    // "Perform backup" for all by-request slots: no suspend
    std::filesystem::remove(sandbox.Path("tray.log"));
    power.Calls.clear();
    WhenModal([&](QWidget* dlg) {
        ASSERT_TRUE(dlg);
        title = dlg->windowTitle();
        Click(dlg, "btnBackup");
    });
    window.itStartBackupClick(0);
    EXPECT_EQ(title, QStringLiteral("Backup task: all"));
    ASSERT_TRUE(WaitFor([&] { return !window.BackupIsRunning() && Ran("tray"); }, std::chrono::seconds(60)));
    EXPECT_EQ(Suspends(), 0);
}

TEST_F(SmallDialogsTest, TheTrayInformationListsTheSchedulesAndOpensTheWindow)
{
    SetSlot(0, Task("daily"), asDailyAt);
    TBuMainWindow window(*program);
    ASSERT_FALSE(window.isVisible());
    QString text, button;
    WhenModal([&](QWidget* dlg) {
        ASSERT_TRUE(dlg);
        text = Find<QLabel>(dlg, "laInfo")->text();
        button = Find<QPushButton>(dlg, "btDesktop")->text();
        EXPECT_FALSE(Find<QPushButton>(dlg, "btShowFiles")->isVisible());
        EXPECT_EQ(dlg->windowTitle(), QStr(GetProgNameVersion(4)));
        Click(dlg, "btDesktop");
    });
    window.ShowScheduleInfo();
    EXPECT_TRUE(text.contains(QStringLiteral("daily"))) << StdStr(text);
    EXPECT_EQ(button, QStringLiteral("Control Panel"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.MainPage(), 0);
}

TEST_F(SmallDialogsTest, TheInformationWindowShowsTheFilesAndStartsTheBackup)
{
    int filled = 0;
    WhenModal([&](QWidget* dlg) {
        ASSERT_TRUE(dlg);
        EXPECT_FALSE(Find<QPushButton>(dlg, "btDesktop")->isVisible());
        Click(dlg, "btStartBackup");
    });
    const TModalResult r = ShowInfoDialog("Files", "Two files are waiting", "", QPoint(-1, -1), false, false,
                                          false, [&](std::vector<std::string>& list) {
                                              ++filled;
                                              list = {"a.txt", "b.txt"};
                                          });
    EXPECT_EQ(r, mrContinue);
    EXPECT_EQ(filled, 1);
}

TEST_F(SmallDialogsTest, TheHelpMenuShowsVersionReferencesAndResetsTheWindow)
{
    TBuMainWindow window(*program);
    for (const char* web : {"pmiHomepage", "pmiDonate", "pmiDownload"}) {
        QAction* a = HelpItem(window, web);
        ASSERT_TRUE(a);
        EXPECT_FALSE(a->isEnabled()) << web;
        EXPECT_FALSE(a->toolTip().isEmpty()) << web;
    }
    QueueMsgDialogAnswer(mrOk);
    HelpItem(window, "pmiVersion")->trigger();
    QueueMsgDialogAnswer(mrOk);
    HelpItem(window, "pmiReferences")->trigger();
    QueueMsgDialogAnswer(mrOk);
    HelpItem(window, "pmiChangelog")->trigger();
    ASSERT_EQ(MsgDialogLog().size(), 3u);
    const std::string version = MsgDialogLog()[0].Text;
    EXPECT_EQ(version.rfind(GetProgNameVersion(0) + " (Version ", 0), 0u) << version;
    EXPECT_NE(version.find("\r\n" + GetAboutAddress()), std::string::npos) << version;
    EXPECT_EQ(MsgDialogLog()[1].Text, ReferencesText());
    EXPECT_EQ(MsgDialogLog()[2].Text, "File\r\n\"" + ProgramFolder() + "changelog-e.txt\"\r\nnot found!");
    EXPECT_EQ(MsgDialogLog()[2].DlgType, mdtError);

    window.move(400, 300);
    window.resize(1200, 900);
    HelpItem(window, "pmiDefaultSize")->trigger();
    EXPECT_EQ(window.size(), QSize(program->DefWidth, program->DefHeight));
    EXPECT_EQ(window.pos(), QPoint(400, 300));
    HelpItem(window, "pmiDefaultPos")->trigger();
    EXPECT_EQ(window.pos(), QPoint(50, 50));
}

TEST_F(SmallDialogsTest, TheSplashIsLeftOutWhenSwitchedOffOrForATaskRun)
{
    struct Case
    {
        const char* Name;
        std::function<void(TBuMainForm&)> Set;
        bool Splash;
    } cases[] = {
        {"plain start", [](TBuMainForm&) {}, true},
        {"/hide", [](TBuMainForm& p) { p.Cmd.NoSplash = true; }, false},
        {"preference", [](TBuMainForm&) { ProgSettings.StartSettings.NoSplashScreen = true; }, false},
        {"task named", [](TBuMainForm& p) { p.Cmd.CmdTasks = "a.buj"; }, false},
        {"/verify", [](TBuMainForm& p) { p.Cmd.VerifyTask = true; }, false},
        {"/edit with a task",
         [](TBuMainForm& p) {
             p.Cmd.CmdTasks = "a.buj";
             p.Cmd.DoEdit = true;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ProgSettings.StartSettings.NoSplashScreen = false;
        TBuMainForm p(folders, interaction, power);
        c.Set(p);
        EXPECT_EQ(StartsWithSplash(p), c.Splash);
    }
}

TEST_F(SmallDialogsTest, TheSplashShowsItsLinesShortlyAfterTheWindow)
{
    TStartScreen splash;
    splash.ShowMsg("Vastrel - 64-bit (Version 6.3.24.0)", "(c) notice", "Starting Vastrel");
    auto* hint = Find<QLabel>(&splash, "laHint");
    ASSERT_TRUE(hint);
    EXPECT_TRUE(splash.isVisible());
    EXPECT_FALSE(hint->isVisible());
    ASSERT_TRUE(WaitFor([&] { return hint->isVisible(); }));
    EXPECT_EQ(hint->text(), QStringLiteral("Starting Vastrel"));
    EXPECT_EQ(Find<QLabel>(&splash, "laVersion")->text(),
              QStringLiteral("Vastrel - 64-bit (Version 6.3.24.0)"));
}

TEST_F(SmallDialogsTest, TheFirstStartOffersTheImportAndThePreferences)
{
    // no settings file: a first start
    EXPECT_TRUE(program->FirstStart);
    TBuMainWindow window(*program);
    // "Default" with the ticked option: the preferences open on their copy-options page
    int page = -1;
    WhenModal([&](QWidget* dlg) {
        ASSERT_TRUE(dlg);
        auto* option = Find<QCheckBox>(dlg, "cbOption");
        ASSERT_TRUE(option);
        EXPECT_TRUE(option->isChecked());
        EXPECT_EQ(option->text(), QStringLiteral("Customize the program preferences"));
        WhenModalOtherThan(dlg, [&](QWidget* prefs) {
            ASSERT_TRUE(prefs);
            page = Find<QStackedWidget>(prefs, "pcPages")->currentIndex();
            Click(prefs, "CancelBtn");
        });
        Click(dlg, "Button0");
    });
    window.AskFirstStart();
    EXPECT_EQ(page, 3);

    // "Import" without the option: the settings and tasks of an exported archive
    WriteFileBytes(sandbox.Path("old/Vastrel.ini"), "[Config]\r\nSysTray=1\r\n");
    WriteFileBytes(sandbox.Path("old/tasks/kept.buj"), "[Global]\r\nDestination=/tmp\r\n");
    const std::string zip = sandbox.Path("QvSave.zip");
    ASSERT_EQ(ExportToZip(zip, sandbox.Path("old/Vastrel.ini"), sandbox.Path("old/tasks/")).Count, 1);
    QueueMsgDialogAnswer(mrOk);
    WhenModal([&](QWidget* dlg) {
        ASSERT_TRUE(dlg);
        Find<QCheckBox>(dlg, "cbOption")->setChecked(false);
        WhenModalOtherThan(dlg, [&](QWidget* files) {
            auto* fileDlg = qobject_cast<QFileDialog*>(files);
            ASSERT_TRUE(fileDlg);
            fileDlg->selectFile(QStr(zip));
            QMetaObject::invokeMethod(fileDlg, "accept", Qt::QueuedConnection);
        });
        Click(dlg, "Button1");
    });
    window.AskFirstStart();
    EXPECT_TRUE(std::filesystem::exists(program->TaskDir() + "kept.buj"));
    EXPECT_TRUE(Find<QCheckBox>(&window, "cbSysTray")->isChecked());
    ASSERT_FALSE(MsgDialogLog().empty());
    EXPECT_EQ(MsgDialogLog().back().Text.rfind("1 tasks successfully imported", 0), 0u)
        << MsgDialogLog().back().Text;
}

TEST_F(SmallDialogsTest, AResumeRunsTheDueUpdateCheckAndTheScheduleAfterTheStartupDelay)
{
    SetSlot(0, Task("timed"), asDailyAt);
    ProgSettings.StartSettings.CheckUpdates = true;
    ProgSettings.StartSettings.StartupDelay = 0;
    TBuMainWindow window(*program);
    TUpdateControl& u = window.Updates()->Control();
    u.BaseUrl = "https://127.0.0.1:1/"; // nobody answers: an automatic check reports nothing
    const TDateTime today = std::floor(Date());
    u.Settings.UpdateDay = DayOfTheWeek(today);
    u.Settings.LastUpdateCheck = today - 7;

    window.ScheduleTimer()->start();
    window.SystemSuspending();
    EXPECT_FALSE(window.ScheduleTimer()->isActive());
    window.SystemResumed();
    EXPECT_TRUE(window.ResumeTimer()->isActive());
    ASSERT_TRUE(WaitFor([&] { return !window.ResumeTimer()->isActive(); }));
    EXPECT_TRUE(window.ScheduleTimer()->isActive());
    EXPECT_EQ(u.Settings.LastUpdateCheck, today);
    ASSERT_TRUE(WaitFor([&] { return !window.Updates()->IsUpdating(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(MsgDialogLog().empty());

    // a second resume the same week finds nothing due
    window.SystemResumed();
    ASSERT_TRUE(WaitFor([&] { return !window.ResumeTimer()->isActive(); }));
    EXPECT_FALSE(window.Updates()->IsUpdating());
    EXPECT_EQ(u.Settings.LastUpdateCheck, today);
}

// ---- pictures

const TScreenshotShow shotStartImm("start-immediately", [](const TScreenshotSaver& save) {
    ScreenshotModal(save, [] { ShowStartImmDialog(QPoint(900, 700), "Daily documents"); });
});

const TScreenshotShow shotInfo("schedule-info", [](const TScreenshotSaver& save) {
    ScreenshotModal(save, [] {
        ShowInfoDialog("Vastrel - 64-bit (Version 6.3.24.0)",
                       "Automatic backups:\r\n1 - Daily documents: daily at 18:00\r\n"
                       "2 - Photos: always on logoff\r\n3 - Mail: by request (Mon, Wed, Fri)",
                       "Control Panel", QPoint(-1, -1), false, true, false);
    });
});

const TScreenshotShow shotInfoFiles("schedule-info-files", [](const TScreenshotSaver& save) {
    ScreenshotModal(save, [] {
        TShowInfoDialog dlg;
        QTimer::singleShot(0, &dlg, [&dlg] { dlg.ShowStatus("Next check: 18:00", "2 files changed"); });
        dlg.Execute("Changed files", "Files changed since the last backup", "", QPoint(-1, -1), false, false,
                    true, [](std::vector<std::string>& list) {
                        list = {"a.txt", "b.txt"};
                    });
    });
});

const TScreenshotShow shotSplash("splash", [](const TScreenshotSaver& save) {
    TStartScreen splash;
    splash.ShowMsg(GetProgNameVersion(4), GetAboutNoticeText(), "Starting Vastrel");
    WaitFor([&] { return Find<QLabel>(&splash, "laHint")->isVisible(); });
    save(&splash);
});

const TScreenshotShow shotFirstStart("first-start", [](const TScreenshotSaver& save) {
    ScreenshotModal(save, [] { FirstStartChoice("Vastrel - Control Panel"); });
});

} // namespace
