// The preferences dialog driven from the main window's menu: every page set, saved, and found in force
// by a new program over the same settings folder; the small dialogs of the menus; their pictures.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

#include "foundation/BuConsts.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "mainwindow/SettingsDlg.h"
#include "mainwindow/gui/AppListDlg.h"
#include "mainwindow/gui/BuMainForm.h"
#include "mainwindow/gui/PrefsDialog.h"
#include "mainwindow/gui/QvDateDlg.h"
#include "rtl/DateTime.h"
#include "support/Files.h"
#include "support/Sandbox.h"
#include "support/gui/GuiTestUtil.h"
#include "support/gui/Screenshots.h"

namespace fs = std::filesystem;

namespace {

class PrefsDialogTest : public SandboxTest
{
protected:
    void SetUp() override
    {
        ClearMsgDialogLog();
        folders.ProgramDir = sandbox.Path("bin/");
        folders.AppDataDir = sandbox.Path("home/.config/");
        folders.DocumentsDir = sandbox.Path("home/Documents/");
        folders.SystemTempDir = sandbox.Path("tmp/");
    }
    std::unique_ptr<TBuMainForm> Program()
    {
        auto p = std::make_unique<TBuMainForm>(folders, interaction, power);
        p->InitProgram({"Vastrel"});
        return p;
    }
    template <typename T> static T* W(QWidget* w, const char* name)
    {
        T* found = Find<T>(w, name);
        EXPECT_TRUE(found) << name;
        return found;
    }
    TProgramFolders folders;
    TRecordingInteraction interaction;
    TRecordingPowerActions power;
};

TEST_F(PrefsDialogTest, EveryPreferenceSetIsInForceAfterARestart)
{
    auto program = Program();
    TBuMainWindow window(*program);
    QAction* viewItem = window.findChild<QAction*>(QStringLiteral("pmiPrefs0"));
    ASSERT_TRUE(viewItem);
    bool reached = false;
    WhenModal([&](QWidget* dlg) {
        ASSERT_TRUE(dlg);
        EXPECT_EQ(W<QLabel>(dlg, "laPageCaption")->text(), QStringLiteral("View"));
        W<QComboBox>(dlg, "cbSizeProgress")->setCurrentIndex(1);
        W<QCheckBox>(dlg, "cbStatusOnTop")->setChecked(true);
        W<QCheckBox>(dlg, "cbPlaySound")->setChecked(false);
        W<QCheckBox>(dlg, "cbNotifications")->setChecked(false);
        W<QCheckBox>(dlg, "cbToolTips")->setChecked(false);
        W<QCheckBox>(dlg, "cbDarkMode")->setChecked(true);
        W<QSpinBox>(dlg, "seAutoWait")->setValue(12);
        W<QCheckBox>(dlg, "cbNoSplash")->setChecked(true);
        W<QCheckBox>(dlg, "cbFailNotification")->setChecked(false);
        W<QCheckBox>(dlg, "cbScanOnStart")->setChecked(false);
        W<QSpinBox>(dlg, "seStartupDelay")->setValue(90);
        W<QCheckBox>(dlg, "cbCheckUpdates")->setChecked(false);
        W<QCheckBox>(dlg, "cbUseProxy")->setChecked(true);
        W<QLineEdit>(dlg, "edProxyServer")->setText(QStringLiteral("proxy.example.net"));
        W<QSpinBox>(dlg, "seProxyPort")->setValue(3128);
        W<QRadioButton>(dlg, "rbRestart")->setChecked(true);
        W<QCheckBox>(dlg, "cbLockComputer")->setChecked(true);
        W<QSpinBox>(dlg, "seShutdownDelay")->setValue(45);
        W<QComboBox>(dlg, "cbCompMode")->setCurrentIndex(2);
        W<QSpinBox>(dlg, "seBufferSize")->setValue(128);
        W<QSpinBox>(dlg, "seFtpBufferSize")->setValue(512);
        // one file type less: "7z" is the first of the sorted list
        auto* types = W<QListWidget>(dlg, "lbNoCompress");
        types->setCurrentRow(0);
        QueueMsgDialogAnswer(mrYes);
        QTest::mouseClick(W<QPushButton>(dlg, "bbExtRemove"), Qt::LeftButton);
        W<QLineEdit>(dlg, "edBakPrefix")->setText(QStringLiteral("#"));
        W<QLineEdit>(dlg, "edBakSuffix")->clear(); // comes back with its factory value
        W<QLineEdit>(dlg, "edSyncPrefix")->setText(QStringLiteral("s_"));
        W<QLineEdit>(dlg, "edSyncSuffix")->setText(QStringLiteral("mirror"));
        auto* mode = W<QComboBox>(dlg, "cbLogMode");
        mode->setCurrentIndex(2);
        emit mode->activated(2);
        W<QCheckBox>(dlg, "cbWarning")->setChecked(true);
        W<QCheckBox>(dlg, "cbLogVerify")->setChecked(false);
        W<QCheckBox>(dlg, "cbPrintLog")->setChecked(true);
        QTest::mouseClick(W<QRadioButton>(dlg, "rbTaskLog"), Qt::LeftButton);
        W<QCheckBox>(dlg, "cbDeletePrevious")->setChecked(true);
        W<QSpinBox>(dlg, "seLogSize")->setValue(2050);
        W<QComboBox>(dlg, "cbUnitPrefix")->setCurrentIndex(1);
        W<QLineEdit>(dlg, "edMailPrefix")->setText(QStringLiteral("MX"));
        W<QSpinBox>(dlg, "seLogDelCount")->setValue(3);
        W<QComboBox>(dlg, "cbLogDelUnit")->setCurrentIndex(1);
        W<QComboBox>(dlg, "cbLogDelAuto")->setCurrentIndex(1);
        W<QDoubleSpinBox>(dlg, "seMarginLeft")->setValue(2.5);
        W<QDoubleSpinBox>(dlg, "seMarginBottom")->setValue(1.25);
        W<QRadioButton>(dlg, "rbLandscape")->setChecked(true);
        W<QLineEdit>(dlg, "edDriveId")->setText(QStringLiteral("Disk"));
        W<QSpinBox>(dlg, "seMinPwdLength")->setValue(12);
        W<QSpinBox>(dlg, "seMaxWaitTime")->setValue(7);
        W<QCheckBox>(dlg, "cbUseWizard")->setChecked(false);
        W<QCheckBox>(dlg, "cbVssLog")->setChecked(true);
        W<QCheckBox>(dlg, "cbSmtpLog")->setChecked(true);
        reached = true;
        QTest::mouseClick(W<QPushButton>(dlg, "OKBtn"), Qt::LeftButton);
    });
    viewItem->trigger();
    ASSERT_TRUE(reached);

    // a new program over the same settings folder; the update settings are read with its window
    program.reset();
    auto again = Program();
    {
        TBuMainWindow windowAgain(*again);
        EXPECT_FALSE(ProgSettings.StartSettings.CheckUpdates);
        EXPECT_TRUE(ProgSettings.StartSettings.ProxySettings.UseProxy);
        EXPECT_EQ(ProgSettings.StartSettings.ProxySettings.Server, "proxy.example.net");
        EXPECT_EQ(ProgSettings.StartSettings.ProxySettings.Port, 3128);
    }
    const TQvSettings& s = ProgSettings;
    EXPECT_TRUE(s.ViewSettings.SizeProgress);
    EXPECT_TRUE(s.ViewSettings.StatusOnTop);
    EXPECT_FALSE(s.ViewSettings.PlaySound);
    EXPECT_FALSE(s.ViewSettings.ShowNotifications);
    EXPECT_FALSE(s.ViewSettings.ShowToolTips);
    EXPECT_TRUE(s.ViewSettings.DarkMode);
    EXPECT_EQ(s.ViewSettings.AutoWaitTime, 12);
    EXPECT_NE(s.ViewSettings.CustomCols.find("A0FFFF"), std::string::npos) << s.ViewSettings.CustomCols;
    EXPECT_TRUE(s.StartSettings.NoSplashScreen);
    EXPECT_FALSE(s.StartSettings.FailNotification);
    EXPECT_FALSE(s.StartSettings.ScanOnStart);
    EXPECT_EQ(s.StartSettings.StartupDelay, 90);
    EXPECT_EQ(s.ShutdownSettings.DownMode, dmRestart);
    EXPECT_TRUE(s.ShutdownSettings.LockComputer);
    EXPECT_EQ(s.ShutdownSettings.ShutdownDelay, 45);
    EXPECT_EQ(s.CopySettings.CompMode, 2);
    EXPECT_EQ(s.CopySettings.BufferSize, 128 * 1024);
    EXPECT_EQ(s.CopySettings.FTPBufferSize, 512 * 1024);
    EXPECT_EQ(s.CopySettings.NoCompress.rfind("ace,", 0), 0u) << "a type taken out stays out after a start";
    EXPECT_EQ(s.SecCopySettings.BakPrefix, "#");
    EXPECT_EQ(s.SecCopySettings.BakSuffix, "bak");
    EXPECT_EQ(s.SecCopySettings.SyncPrefix, "s_");
    EXPECT_EQ(s.SecCopySettings.SyncSuffix, "mirror");
    // long, skipped files, restore and cleanup, print, task-specific with deletion
    EXPECT_EQ(s.LogSettings.LogMode, 2 | 0x04 | 0x10 | 0x20 | 0x40 | 0x100 | 0x200);
    EXPECT_EQ(s.LogSettings.LogSize, 2050);
    EXPECT_TRUE(s.LogSettings.DecimalSizes);
    EXPECT_EQ(s.LogSettings.MailLogPrefix, "MX");
    EXPECT_EQ(s.LogSettings.LogDelSettings.Mode, 2);
    EXPECT_EQ(s.LogSettings.LogDelSettings.Count, 3);
    EXPECT_EQ(s.LogSettings.LogDelSettings.Auto, 2);
    EXPECT_EQ(s.PrinterSettings.Margins.Left, 250);
    EXPECT_EQ(s.PrinterSettings.Margins.Bottom, 125);
    EXPECT_EQ(s.PrinterSettings.Orientation, 1);
    EXPECT_EQ(s.OtherSettings.DefDriveId, "Disk?");
    EXPECT_EQ(s.OtherSettings.MinPwdLength, 12);
    EXPECT_EQ(s.OtherSettings.MaxWaitTime, 7);
    EXPECT_FALSE(s.OtherSettings.UseWizard);
    EXPECT_TRUE(s.OtherSettings.VssLog);
    EXPECT_TRUE(s.OtherSettings.SMTPLog);
}

TEST_F(PrefsDialogTest, CancelChangesNothingAndLoggingOffDisablesPrinting)
{
    TQvSettings s;
    SetDefaultSettings(s, "/t/");
    s.LogSettings.LogMode = 0x40; // off, with a stale print bit
    s.PrinterSettings.Orientation = 1;
    TPrefsContext context;
    TPrefsDialog dlg(context);
    dlg.Load(5, s);
    EXPECT_FALSE(W<QCheckBox>(&dlg, "cbPrintLog")->isEnabled());
    EXPECT_TRUE(W<QRadioButton>(&dlg, "rbLandscape")->isChecked());
    TQvSettings out = s;
    dlg.Store(out);
    EXPECT_EQ(out.LogSettings.LogMode & 0x40, 0);
    const TQvSettings before = s;
    WhenModal([](QWidget* w) { QTest::mouseClick(Find<QPushButton>(w, "CancelBtn"), Qt::LeftButton); });
    EXPECT_FALSE(dlg.Execute(0, s));
    EXPECT_EQ(s.LogSettings.LogMode, before.LogSettings.LogMode);
}

// A type without extension reads "<none>" as in the task editor; the settings keep "<ohne>".
TEST_F(PrefsDialogTest, ATypeWithoutExtensionShowsAsInTheEditorAndIsStoredAsBefore)
{
    TQvSettings s;
    SetDefaultSettings(s, "/t/");
    s.CopySettings.NoCompress = "zip,<ohne>";
    TPrefsContext context;
    TPrefsDialog dlg(context);
    dlg.Load(3, s);
    auto* types = W<QListWidget>(&dlg, "lbNoCompress");
    auto shown = [&] {
        std::string all;
        for (int i = 0; i < types->count(); ++i)
            all += StdStr(types->item(i)->text()) + " ";
        return all;
    };
    EXPECT_EQ("<none> zip ", shown());
    TQvSettings out = s;
    dlg.Store(out);
    EXPECT_EQ("<ohne>,zip", out.CopySettings.NoCompress);

    // taken out and added again as "." (files without extension)
    types->setCurrentRow(0);
    QueueMsgDialogAnswer(mrYes);
    W<QPushButton>(&dlg, "bbExtRemove")->click();
    EXPECT_EQ("zip ", shown());
    WhenModal([](QWidget* w) {
        ASSERT_TRUE(w);
        Find<QLineEdit>(w, "TextFeld")->setText(QStringLiteral("."));
        QTest::keyClick(Find<QLineEdit>(w, "TextFeld"), Qt::Key_Return);
    });
    W<QPushButton>(&dlg, "bbExtAdd")->click();
    EXPECT_EQ("<none> zip ", shown());
    dlg.Store(out);
    EXPECT_EQ("<ohne>,zip", out.CopySettings.NoCompress);
}

TEST_F(PrefsDialogTest, TheDateDialogGoesBackCalendarMonths)
{
    TSelectDateDialog dlg;
    TDateSelection sel{3, 2, 1, 45000.75};
    dlg.Load(sel);
    EXPECT_TRUE(W<QRadioButton>(&dlg, "rbRelative")->isChecked());
    TDateSelection out;
    dlg.Store(out);
    EXPECT_EQ(out.Mode, 3);
    EXPECT_EQ(out.Count, 2);
    EXPECT_EQ(out.Date, 45000.0) << "only the date part is kept";
    EXPECT_EQ(DateBefore(45000.0, 2, 2), IncMonth(45000.0, -2));
}

TEST_F(PrefsDialogTest, TheUtilitiesMenuReplacesItsEntries)
{
    WriteFileBytes(sandbox.Path("bin/a"), "x");
    WriteFileBytes(sandbox.Path("bin/b"), "x");
    QMenu menu;
    for (const char* t : {"one", "two", "three"})
        menu.addAction(QString::fromLatin1(t));
    TAppList list;
    list.AddApp("A", sandbox.Path("bin/a"));
    list.AddApp("B", sandbox.Path("bin/b"));
    UpdateAppMenu(&menu, 3, list, [](const std::string&) {});
    UpdateAppMenu(&menu, 3, list, [](const std::string&) {});
    ASSERT_EQ(menu.actions().size(), 6);
    EXPECT_TRUE(menu.actions()[3]->isSeparator());
    EXPECT_EQ(menu.actions()[5]->objectName(), QStringLiteral("miApp01"));
}

// ---- pictures

struct PrefsShot
{
    int Page;
    explicit PrefsShot(int page) : Page(page) {}
    void operator()(const TScreenshotSaver& save) const
    {
        TQvSettings s;
        SetDefaultSettings(s, "/home/user/Documents/Vastrel/");
        s.CopySettings.NoCompress += ",<ohne>"; // files without extension, shown as "<none>"
        TPrefsContext context;
        context.SettingsDir = "/home/user/.config/Vastrel6/";
        context.DefaultTaskDir = s.Directories.TaskDir;
        context.TaskDir = s.Directories.TaskDir;
        context.ProgramTempDir = "/tmp/Qv-1000/";
        TPrefsDialog dlg(context);
        dlg.Load(Page, s);
        dlg.show();
        save(&dlg);
    }
};

const TScreenshotShow shots[] = {
    {"prefs-view", PrefsShot(0)},    {"prefs-start", PrefsShot(1)},       {"prefs-shutdown", PrefsShot(2)},
    {"prefs-copy", PrefsShot(3)},    {"prefs-security", PrefsShot(4)},    {"prefs-log", PrefsShot(5)},
    {"prefs-printer", PrefsShot(6)}, {"prefs-directories", PrefsShot(7)}, {"prefs-other", PrefsShot(8)},
};

const TScreenshotShow shotDate("select-date", [](const TScreenshotSaver& save) {
    TSelectDateDialog dlg;
    dlg.setWindowTitle(QStringLiteral("Delete Log files older than"));
    dlg.Load(TDateSelection{3, 6, 1, Date()});
    dlg.show();
    save(&dlg);
});

const TScreenshotShow shotApps("applist", [](const TScreenshotSaver& save) {
    TAppList list;
    list.AddApp("Text editor", "/usr/bin/editor");
    list.AddApp("Disk usage", "/usr/bin/baobab");
    ScreenshotModal(save, [&] {
        ShowAppListDialog(QPoint(100, 100), "Edit list of utility programs", "/usr/bin/", list);
    });
});

} // namespace
