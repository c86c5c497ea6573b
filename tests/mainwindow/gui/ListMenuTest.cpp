// The menu of the backup list, the utilities reached from the tray menu, and the default positions of
// the tools' editors, driven on the real main window.

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "MainFormTestBase.h"
#include "backup/gui/BackupForm.h"
#include "backup/gui/EditorDialogs.h"
#include "foundation/IniFileUtils.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "mainwindow/gui/BuMainForm.h"
#include "support/Files.h"
#include "support/Sandbox.h"
#include "support/gui/GuiTestUtil.h"
#include "support/gui/Screenshots.h"
#include "tools/gui/CleanupDialog.h"
#include "tools/gui/RestoreDlg.h"
#include "tools/gui/VerifyDialog.h"

namespace {

// The request of a menu that a right click on a list entry makes.
void RightClick(QListWidget* list, int row)
{
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &click);
}

class ListMenuTest : public MainFormTestBase
{
protected:
    void SetUp() override
    {
        MainFormTestBase::SetUp();
        program = Program();
    }
    static QAction* Entry(QMenu* menu, const char* name)
    {
        auto* a = menu->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_TRUE(a) << name;
        return a;
    }
    static std::vector<std::string> Rows(QListWidget* list)
    {
        std::vector<std::string> rows;
        for (int i = 0; i < list->count(); ++i)
            rows.push_back(list->item(i)->text().toStdString());
        return rows;
    }
};

// The choosers of the task editor answered by the test: the profile folder, then the destination, then
// the name of the task file.
class TChosenFolders : public TEditorDialogs
{
public:
    using TEditorDialogs::TEditorDialogs;
    bool ChooseFolder(const std::string&, const std::string&, std::string& folder) override
    {
        if (Folders.empty())
            return false;
        folder = Folders.front();
        Folders.erase(Folders.begin());
        return true;
    }
    bool ChooseTaskFile(TTaskFileDialog, const std::string&, const std::string&, std::string& file) override
    {
        file = SaveAs;
        return !SaveAs.empty();
    }
    std::vector<std::string> Folders;
    std::string SaveAs;
};

// When the task editor shows as the modal window, notes the task it opened into opened and closes it.
void RecordEditorTask(std::string& opened)
{
    WhenModal([&opened](QWidget* w) {
        auto* form = dynamic_cast<TBackupForm*>(w);
        ASSERT_TRUE(form) << "the task editor is the modal window";
        opened = form->Task.ActTaskName;
        form->close();
    });
}

TEST_F(ListMenuTest, TheListMenuDoesWhatTheButtonsDoAndFollowsTheShownTask)
{
    Task("alpha");
    Task("bravo");
    TBuMainWindow window(*program);
    window.show();
    window.AddToBackupList(TaskDir() + "alpha.buj");
    window.AddToBackupList(TaskDir() + "bravo.buj");
    auto* list = Find<QListWidget>(&window, "lbMyBackups");
    QMenu* menu = window.BackupListMenu();
    ASSERT_TRUE(list && menu);

    // a right click on the list opens its menu
    RightClick(list, 1);
    ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }));
    menu->hide();
    struct Caption
    {
        const char* Name;
        const char* Text;
    } captions[] = {{"pmiBuNew", "Create new backup task"},
                    {"pmiBuEdit", "Edit selected backup task"},
                    {"pmiBuRun", "Start selected backup tasks"}};
    for (const Caption& c : captions)
        EXPECT_EQ(Entry(menu, c.Name)->text(), QString::fromLatin1(c.Text));

    // "Edit selected backup task" opens the selected task in the editor
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    ASSERT_EQ(program->CurrentTask, TaskDir() + "alpha.buj");
    std::string opened;
    RecordEditorTask(opened);
    Entry(menu, "pmiBuEdit")->trigger();
    EXPECT_EQ(opened, TaskDir() + "alpha.buj");

    // "Insert comments" asks for the line and puts it before the selected entry
    window.SelectEntries({1});
    WhenModal([](QWidget* dlg) {
        auto* edit = Find<QLineEdit>(dlg, "TextFeld");
        ASSERT_TRUE(edit);
        edit->setText(QStringLiteral("== daily"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    Entry(menu, "pmiComment")->trigger();
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"alpha.buj", "== daily", "bravo.buj"}));

    // "Start selected backup tasks" runs the one selected task
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    ASSERT_EQ(program->CurrentTask, TaskDir() + "bravo.buj");
    ASSERT_TRUE(Entry(menu, "pmiBuRun")->isEnabled());
    Entry(menu, "pmiBuRun")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !window.BackupIsRunning(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(Ran("bravo"));
    EXPECT_FALSE(Ran("alpha"));

    // a task that went away: start and edit are not offered, while the button still starts a new task;
    // the entries of other buttons follow them when the menu opens
    std::filesystem::remove(TaskDir() + "bravo.buj");
    EXPECT_FALSE(window.ShowTaskInfo(TaskDir() + "bravo.buj"));
    EXPECT_FALSE(Entry(menu, "pmiBuRun")->isEnabled());
    EXPECT_FALSE(Entry(menu, "pmiBuEdit")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(&window, "bbBuEdit")->isEnabled());
    emit menu->aboutToShow();
    EXPECT_FALSE(Entry(menu, "pmiBuViewLog")->isEnabled());
    EXPECT_TRUE(Entry(menu, "pmiBuNew")->isEnabled());
    // shown again, both come back
    ASSERT_TRUE(window.ShowTaskInfo(TaskDir() + "alpha.buj"));
    EXPECT_TRUE(Entry(menu, "pmiBuRun")->isEnabled());
    EXPECT_TRUE(Entry(menu, "pmiBuEdit")->isEnabled());
    emit menu->aboutToShow();
    EXPECT_TRUE(Entry(menu, "pmiBuViewLog")->isEnabled());
}

TEST_F(ListMenuTest, ANewThunderbirdTaskGoesOnTopAndOpensInTheEditor)
{
    Task("alpha");
    TBuMainWindow window(*program);
    window.show();
    window.AddToBackupList(TaskDir() + "alpha.buj");
    WriteFileBytes(sandbox.Path("profile/prefs.js"), "x");
    std::filesystem::create_directories(sandbox.Path("mailbackup"));
    auto dialogs = std::make_unique<TChosenFolders>(&window.BackupForm());
    TChosenFolders& chosen = *dialogs;
    window.BackupForm().SetDialogs(std::move(dialogs));
    QAction* entry = Entry(window.BackupListMenu(), "pmiTbNewTask");

    // a cancelled chooser changes nothing
    entry->trigger();
    EXPECT_EQ(Rows(Find<QListWidget>(&window, "lbMyBackups")), (std::vector<std::string>{"alpha.buj"}));
    EXPECT_EQ(program->CurrentTask, TaskDir() + "alpha.buj");

    chosen.Folders = {sandbox.Path("profile"), sandbox.Path("mailbackup")};
    chosen.SaveAs = TaskDir() + "mail.buj";
    std::string opened;
    RecordEditorTask(opened);
    entry->trigger();
    ASSERT_TRUE(std::filesystem::exists(TaskDir() + "mail.buj"));
    EXPECT_NE(
        IniReadString(TaskDir() + "mail.buj", "Global", "Destination", "").find(sandbox.Path("mailbackup")),
        std::string::npos);
    EXPECT_EQ(opened, TaskDir() + "mail.buj");
    EXPECT_EQ(Rows(Find<QListWidget>(&window, "lbMyBackups")),
              (std::vector<std::string>{"mail.buj", "alpha.buj"}));
    EXPECT_EQ(program->CurrentTask, TaskDir() + "mail.buj");
}

TEST_F(ListMenuTest, TheTrayMenuReachesTheUtilitiesAndStartsOne)
{
    const std::string marker = sandbox.Path("started");
    const std::string tool = sandbox.Path("bin/touch-marker");
    WriteFileBytes(tool, "#!/bin/sh\ntouch '" + marker + "'\n");
    ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    program->AppList.AddApp("Touch marker", tool);
    TBuMainWindow window(*program);

    // "Utilities" sits before "Check for update ..." and is the window's utilities menu
    const QList<QAction*> items = window.TrayMenu()->actions();
    qsizetype at = -1;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i]->objectName() == QStringLiteral("itUtils"))
            at = i;
    ASSERT_GE(at, 0);
    ASSERT_LT(at + 1, items.size());
    EXPECT_EQ(items[at + 1]->objectName(), QStringLiteral("pmiCheckUpdate1"));
    EXPECT_EQ(items[at]->text(), QStringLiteral("Utilities"));
    QMenu* utils = items[at]->menu();
    ASSERT_TRUE(utils);
    EXPECT_EQ(utils, window.ProgramMenu("pmUtils"));
    std::vector<std::string> captions;
    for (QAction* a : utils->actions())
        captions.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    EXPECT_EQ(captions, (std::vector<std::string>{"Utility programs ...", "-", "Touch marker"}));

    // its entry starts the program
    utils->findChild<QAction*>(QStringLiteral("miApp00"))->trigger();
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(marker); }));
}

TEST_F(ListMenuTest, DefaultPositionsPutTheOpenToolEditorsBackToo)
{
    TBuMainWindow window(*program);
    window.show();
    TRestoreDialog restore(&window);
    TVerifyDialog verify(&window);
    TCleanUpDialog cleanup(&window);
    QWidget* editors[] = {&restore, &verify, &cleanup};
    for (QWidget* w : editors) {
        w->show();
        w->move(300, 260);
    }
    window.move(400, 300);

    // the sizes alone leave the places alone
    window.ResetWindows(2);
    for (QWidget* w : editors)
        EXPECT_EQ(w->pos(), QPoint(300, 260)) << w->metaObject()->className();

    window.ResetWindows(1);
    EXPECT_EQ(window.pos(), QPoint(50, 50));
    for (QWidget* w : editors)
        EXPECT_EQ(w->pos(), QPoint(50, 50)) << w->metaObject()->className();
}

// ---- pictures

struct TListShotSetup
{
    Sandbox box;
    TProgramFolders folders = SandboxFolders(box);
    TRecordingInteraction interaction;
    TRecordingPowerActions power;
    TBuMainForm program{folders, interaction, power};
    TListShotSetup() { program.InitProgram({"Vastrel"}); }
};

const TScreenshotShow shotListMenu("mainwindow-listmenu", [](const TScreenshotSaver& save) {
    TListShotSetup s;
    const std::string dir = s.box.Path("home/Documents/Vastrel/");
    for (const char* name : {"documents", "photos"}) {
        WriteFileBytes(s.box.Path(std::string("src-") + name + "/f.txt"), "data");
        WriteFileBytes(dir + name + ".buj", "[Global]\r\nDestination=" + s.box.Path("dest") +
                                                "\r\nDirCount=1\r\n[Dir000]\r\nSource=" +
                                                s.box.Path(std::string("src-") + name) + "\r\n");
    }
    TBuMainWindow window(s.program);
    window.show();
    window.AddToBackupList(dir + "photos.buj");
    window.AddToBackupList(dir + "documents.buj");
    QMenu* menu = window.BackupListMenu();
    auto* list = Find<QListWidget>(&window, "lbMyBackups");
    RightClick(list, 0);
    WaitFor([&] { return menu->isVisible(); });
    save(menu);
    menu->hide();
});

const TScreenshotShow shotTrayUtils("mainwindow-trayutils", [](const TScreenshotSaver& save) {
    TListShotSetup s;
    WriteFileBytes(s.box.Path("bin/diskcheck"), "#!/bin/sh\n");
    ::chmod(s.box.Path("bin/diskcheck").c_str(), 0755);
    s.program.AppList.AddApp("Disk check", s.box.Path("bin/diskcheck"));
    TBuMainWindow window(s.program);
    QMenu* menu = window.TrayMenu();
    menu->popup(QPoint(200, 200));
    WaitFor([&] { return menu->isVisible(); });
    QMenu* utils = window.ProgramMenu("pmUtils");
    menu->setActiveAction(utils->menuAction());
    utils->popup(menu->mapToGlobal(menu->actionGeometry(utils->menuAction()).topRight()));
    WaitFor([&] { return utils->isVisible(); });
    save(utils);
    utils->hide();
    menu->hide();
});

} // namespace
