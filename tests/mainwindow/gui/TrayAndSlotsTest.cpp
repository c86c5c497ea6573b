// The power commands of the tray menu (with and without the logoff backups), the tray icon while a
// task runs, the alternating schedule of an automatic slot, and the fields of the info panel that are
// changed in place, driven on the real main window.

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>

#include "MainFormTestBase.h"
#include "foundation/BuConsts.h"
#include "foundation/IniFileUtils.h"
#include "foundation/QvUtilsTexts.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "mainwindow/TrayTexts.h"
#include "mainwindow/gui/BuMainForm.h"
#include "support/Files.h"
#include "support/Sandbox.h"
#include "support/gui/GuiTestUtil.h"
#include "support/gui/Screenshots.h"

namespace {

class TrayAndSlotsTest : public MainFormTestBase
{
protected:
    void SetUp() override
    {
        MainFormTestBase::SetUp();
        program = Program();
    }
    QAction* Item(TBuMainWindow& window, const char* name)
    {
        auto* a = window.TrayMenu()->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_TRUE(a) << name;
        return a;
    }
};

TEST_F(TrayAndSlotsTest, PowerCommandsWithoutBackupEndTheProgramWithTheirMode)
{
    struct Case
    {
        const char* Item;
        TDownMode Mode;
        const char* Call;
    } cases[] = {{"itShutdownOff", dmPowerOff, "poweroff"},
                 {"itShutdownRestart", dmRestart, "restart"},
                 {"itHybridSleep", dmHybrid, "hybrid"},
                 {"itLogoffNoBack", dmLogOff, "logoff"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Item);
        SetUp();
        bool ended = false;
        TBuMainWindow window(*program);
        window.OnEndProgram = [&] { ended = true; };
        window.show();
        Item(window, c.Item)->trigger();
        EXPECT_TRUE(WaitFor([&] { return !window.isVisible(); }));
        EXPECT_TRUE(program->DownTask());
        EXPECT_EQ(program->Cmd.LogOffMode, c.Mode);
        program->FinishProgram();
        ASSERT_FALSE(power.Calls.empty());
        EXPECT_NE(power.Calls.back().find(DownModeName(c.Mode)), std::string::npos) << power.Calls.back();
        power.Calls.clear();
    }
}

TEST_F(TrayAndSlotsTest, ShutdownWithBackupRunsTheLogoffSlotsFirstAndStandbySuspends)
{
    SetSlot(0, Task("evening"), asLogoff);
    program->AutoTasks[0]->NextTime = 0; // no time set: due at every logoff, whatever the hour
    {
        TBuMainWindow window(*program);
        window.show();
        Item(window, "itBackupOff")->trigger();
        ASSERT_TRUE(WaitFor([&] { return !window.isVisible(); }, std::chrono::seconds(60)));
        EXPECT_TRUE(Ran("evening"));
        EXPECT_TRUE(program->DownTask());
        EXPECT_EQ(program->Cmd.LogOffMode, dmShutdown);
    }
    // standby without backup suspends at once and the program stays
    TBuMainWindow window(*program);
    window.show();
    power.Calls.clear();
    Item(window, "itStandbyNoBack")->trigger();
    ASSERT_EQ(power.Calls.size(), 1u);
    EXPECT_NE(power.Calls[0].find("standby"), std::string::npos) << power.Calls[0];
    EXPECT_TRUE(window.isVisible());
    // standby with backup: the backups first, then the suspend
    std::filesystem::remove(sandbox.Path("evening.log"));
    power.Calls.clear();
    Item(window, "itStandbyBack")->trigger();
    ASSERT_TRUE(
        WaitFor([&] { return !window.BackupIsRunning() && !power.Calls.empty(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(Ran("evening"));
    EXPECT_NE(power.Calls.back().find("standby"), std::string::npos);
}

TEST_F(TrayAndSlotsTest, TheIconTurnsWhileARunLastsAndTheTipCarriesTheProgress)
{
    EXPECT_EQ(ProgressInfoText("", "", 40), " - 40%");
    EXPECT_EQ(ProgressInfoText("", "Docs", 40), "\r\nDocs - 40%");
    EXPECT_EQ(ProgressInfoText("Copying", "Docs", 7), " - Copying\r\nDocs - 7%");

    TBuMainWindow window(*program);
    window.show();
    std::atomic<bool> release{false};
    window.StartRun([&] {
        while (!release)
            std::this_thread::yield();
        return 0;
    });
    EXPECT_TRUE(window.IconAnimating());
    const int first = window.IconFrame();
    EXPECT_TRUE(WaitFor([&] { return window.IconFrame() != first; }));
    release = true;
    ASSERT_TRUE(WaitFor([&] { return !window.BackupIsRunning(); }));
    EXPECT_FALSE(window.IconAnimating());
    EXPECT_EQ(window.IconFrame(), 0);
}

TEST_F(TrayAndSlotsTest, TheAlternatingScheduleOfASlotIsEditedAndShown)
{
    const std::string task = Task("cycle");
    SetSlot(0, task, asDaily);
    TBuMainWindow window(*program);
    window.show();
    window.ShowAutoBackups(0);
    auto* info = Find<QLabel>(&window, "laSchedInfo");
    auto* button = Find<QPushButton>(&window, "bbAltSched");
    ASSERT_TRUE(info && button);
    EXPECT_TRUE(button->isEnabled());
    const QString before = info->text();
    EXPECT_EQ(Find<QGroupBox>(&window, "gbAltSched")->title(), QStringLiteral("Alternating schedule"));

    // Cancel changes nothing
    WhenModal([](QWidget* w) {
        ASSERT_NE(w, nullptr);
        static_cast<QDialog*>(w)->reject();
    });
    button->click();
    EXPECT_EQ(info->text(), before);
    EXPECT_EQ(program->AutoTasks[0]->SchedProps.StepMode, 0);

    // daily steps with differential backups
    WhenModal([](QWidget* w) {
        ASSERT_NE(w, nullptr);
        Find<QRadioButton>(w, "rbSched1")->click();
        Find<QRadioButton>(w, "rbMode1")->click();
        Find<QPushButton>(w, "OKBtn")->click();
    });
    button->click();
    EXPECT_EQ(program->AutoTasks[0]->SchedProps.StepMode, 1);
    EXPECT_EQ(info->text().toStdString(), program->AutoTasks[0]->GetScheduleInfo());
    EXPECT_NE(info->text(), before);
    // the overview names the schedule's code; the choice is kept in the settings file
    const std::string code = program->AutoTasks[0]->GetAltSchedDesc();
    ASSERT_FALSE(code.empty());
    auto* overview = Find<QTreeWidget>(&window, "lvSchedules");
    QString all;
    for (int i = 0; i < overview->topLevelItemCount(); ++i)
        all += overview->topLevelItem(i)->text(0) + overview->topLevelItem(i)->text(1) + QStringLiteral("|");
    EXPECT_TRUE(all.contains(QString::fromStdString("(" + code + ")"))) << all.toStdString();
    window.close();
    auto reread = std::make_unique<TBuMainForm>(folders, interaction, power);
    reread->InitProgram({"Vastrel"});
    EXPECT_EQ(reread->AutoTasks[0]->SchedProps.StepMode, 1);

    // an empty slot has nothing to schedule
    window.show();
    window.ShowAutoBackups(5);
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(TrayAndSlotsTest, TheDescriptionIsEditedInPlaceAndWrittenIntoTheTaskFile)
{
    const std::string task = Task("noted");
    TBuMainWindow window(*program);
    window.show();
    window.AddToBackupList(task);
    auto* memo = Find<QPlainTextEdit>(&window, "meBackupDesc");
    ASSERT_TRUE(memo);
    std::string title;
    WhenModal([&](QWidget* w) {
        ASSERT_NE(w, nullptr);
        title = w->windowTitle().toStdString();
        Find<QPlainTextEdit>(w, "Memo")->setPlainText(QStringLiteral("first line\nsecond, \"quoted\""));
        Find<QPushButton>(w, "OKBtn")->click();
    });
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton);
    EXPECT_EQ(title, "Backup task: noted");
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("first line\nsecond, \"quoted\""));
    // a typed double quote is stored as "#"
    auto ini = TUnicodeIniFile::CreateForRead(task);
    const std::string note = ini.ReadString("Global", "Note", "");
    EXPECT_EQ(note.find('"'), std::string::npos) << note;
    EXPECT_NE(note.find("#"), std::string::npos) << note;
    // the other keys stay
    EXPECT_EQ(ini.ReadString("Global", "Destination", ""), sandbox.Path("dest-noted"));

    // a cancelled edit writes nothing
    const std::string before = ReadFileBytes(task);
    WhenModal([](QWidget* w) {
        ASSERT_NE(w, nullptr);
        Find<QPlainTextEdit>(w, "Memo")->setPlainText(QStringLiteral("gone"));
        static_cast<QDialog*>(w)->reject();
    });
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton);
    EXPECT_EQ(ReadFileBytes(task), before);
}

// ---- picture: the tray menu with its power entries opened

TEST_F(TrayAndSlotsTest, TheShowMenuOpensLogsAndVersionAndResetProgramPutsTheWindowBack)
{
    TBuMainWindow window(*program);
    auto* show = window.TrayMenu()->findChild<QMenu*>(QStringLiteral("itShow"));
    ASSERT_TRUE(show);
    EXPECT_EQ(show->menuAction()->text(), QStringLiteral("Show"));
    std::vector<std::string> captions;
    for (QAction* a : show->actions())
        captions.push_back(a->text().toStdString());
    EXPECT_EQ(captions,
              (std::vector<std::string>{"Log file", "Error log", "Help", "Version info", "License"}));

    // the error log: a missing one is reported with its place
    QueueMsgDialogAnswer(mrOk);
    Item(window, "itShowErrorLog")->trigger();
    ASSERT_EQ(MsgDialogLog().size(), 1u);
    EXPECT_EQ(MsgDialogLog()[0].Text, "File\r\n\"" + program->LogDir() + "QvErrors.log\"\r\nnot found!");
    EXPECT_EQ(MsgDialogLog()[0].DlgType, mdtError);
    // the version box
    QueueMsgDialogAnswer(mrOk);
    Item(window, "itShowVersion")->trigger();
    ASSERT_EQ(MsgDialogLog().size(), 2u);
    EXPECT_EQ(MsgDialogLog()[1].Text.rfind(GetProgNameVersion(0) + " (Version ", 0), 0u)
        << MsgDialogLog()[1].Text;

    // "Reset program": the hidden window comes back at its default place and size, which are stored too,
    // and the autostart entry is renewed
    program->SysTray = true;
    program->WindowLeft = program->WindowMultLeft = 700;
    program->WindowTop = program->WindowMultTop = 500;
    program->WindowWidth = program->DefWidth + 300;
    window.move(400, 300);
    window.resize(program->DefWidth + 300, program->DefHeight + 200);
    window.hide();
    Item(window, "itResetProgram")->trigger();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.pos(), QPoint(50, 50));
    EXPECT_EQ(window.size(), QSize(program->DefWidth, program->DefHeight));
    EXPECT_EQ(program->WindowLeft, 50);
    EXPECT_EQ(program->WindowTop, 50);
    EXPECT_EQ(program->WindowMultLeft, 50);
    EXPECT_EQ(program->WindowMultTop, 50);
    EXPECT_EQ(program->WindowWidth, program->DefWidth);
    EXPECT_EQ(program->WindowHeight, program->DefHeight);
    EXPECT_NE(ReadFileBytes(program->AutostartLinkName()).find(" /auto /stay"), std::string::npos);
}

// Opens the tray menu and its submenu of this name, and saves the submenu's picture.
void SaveTraySubmenu(const TScreenshotSaver& save, const char* name, int oldIcon = 0)
{
    Sandbox box;
    TProgramFolders folders = SandboxFolders(box);
    TRecordingInteraction interaction;
    TRecordingPowerActions power;
    TBuMainForm program(folders, interaction, power);
    program.InitProgram({"Vastrel"});
    if (oldIcon != 0)
        program.OldIcon = oldIcon;
    TBuMainWindow window(program);
    QMenu* menu = window.TrayMenu();
    menu->popup(QPoint(200, 200));
    WaitFor([&] { return menu->isVisible(); });
    auto* sub = menu->findChild<QMenu*>(QString::fromLatin1(name));
    menu->setActiveAction(sub->menuAction());
    sub->popup(menu->mapToGlobal(menu->actionGeometry(sub->menuAction()).topRight()));
    WaitFor([&] { return sub->isVisible(); });
    save(sub);
    sub->hide();
    menu->hide();
}

const TScreenshotShow shotPower("mainwindow-traypower",
                                [](const TScreenshotSaver& save) { SaveTraySubmenu(save, "itShutdown"); });

const TScreenshotShow shotIcons("mainwindow-trayicons", [](const TScreenshotSaver& save) {
    SaveTraySubmenu(save, "itTaskbaricon", 1);
});

const TScreenshotShow shotShow("mainwindow-trayshow",
                               [](const TScreenshotSaver& save) { SaveTraySubmenu(save, "itShow"); });

TEST_F(TrayAndSlotsTest, TheIconStyleItemsTickTheChoiceAndWriteItAtOnce)
{
    TBuMainWindow window(*program);
    QMenu* menu = window.TrayMenu()->findChild<QMenu*>(QStringLiteral("itTaskbaricon"));
    ASSERT_TRUE(menu);
    const QImage restingWhite = window.CurrentTrayIcon().pixmap(32, 32).toImage();
    struct Case
    {
        const char* Item;
        int Style;
    } cases[] = {{"itIconYellow", 1}, {"itIconOld", 2}, {"itIconWhite", 0}};
    std::vector<QImage> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Item);
        Item(window, c.Item)->trigger();
        EXPECT_EQ(program->OldIcon, c.Style);
        EXPECT_EQ(IniReadInteger(SettingsFile, "Config", "OldIcon", -1), c.Style) << "written at once";
        emit menu->aboutToShow();
        for (const Case& other : cases)
            EXPECT_EQ(Item(window, other.Item)->isChecked(), other.Style == c.Style) << other.Item;
        seen.push_back(window.CurrentTrayIcon().pixmap(32, 32).toImage());
    }
    // three different pictures; white is the one the program rests with by default
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[0], seen[2]);
    EXPECT_NE(seen[1], seen[2]);
    EXPECT_EQ(seen[2], restingWhite);
    // the style read from the settings file is the one ticked
    program->OldIcon = 1;
    emit menu->aboutToShow();
    EXPECT_TRUE(Item(window, "itIconYellow")->isChecked());
}

} // namespace
