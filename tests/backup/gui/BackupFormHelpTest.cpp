// The editor's main-menu items for the help's information, the two option pages and "Verify backup ...",
// on the real form offscreen.
#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup/VerifyTarget.h"
#include "backup/gui/BackupForm.h"
#include "backup/gui/EditorDialogs.h"
#include "foundation/InitProg.h"
#include "foundation/QvUtilsTexts.h"
#include "foundation/gui/AboutInfo.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "support/Sandbox.h"
#include "support/gui/GuiTestUtil.h"
#include "support/gui/Screenshots.h"

namespace {

class THelpForm : public TBackupForm
{
public:
    THelpForm() { SetDialogs(std::make_unique<TEditorDialogs>(this)); }
    using TBackupForm::lbOptions;
    using TBackupForm::pcOptions;
    using TBackupForm::pmMain;
    std::vector<std::string> Topics;

    QAction* Item(const char* name) { return findChild<QAction*>(QString::fromLatin1(name)); }
    // Opens the menu the way the "Menu" button does (its items update their states) and closes it.
    void PopMenu()
    {
        pmMain->popup(mapToGlobal(QPoint(10, 10)));
        pmMain->close();
    }

protected:
    void OpenHelp(const std::string& topic) override { Topics.push_back(topic); }
};

void AddFolder(TBackupForm& form, const std::string& path)
{
    auto entry = std::make_unique<TExtensionList>(form.Task.NewPeriod, sdmNormal);
    entry->SPath = path;
    entry->Selected = true;
    form.Task.Folders.Add(std::move(entry));
}

const TScreenshotShow mainMenuShot("backupform-menu", [](const TScreenshotSaver& save) {
    SetVerifyBackupHook([](const TVerifyBackupRequest&, QWidget*) {});
    THelpForm form;
    form.show();
    form.pmMain->popup(form.mapToGlobal(QPoint(40, 40)));
    save(form.pmMain);
    form.pmMain->close();
    SetVerifyBackupHook(nullptr);
});

class BackupFormHelpTest : public SandboxTest
{
protected:
    void TearDown() override
    {
        SetVerifyBackupHook(nullptr);
        ClearMsgDialogLog();
    }
};

} // namespace

TEST_F(BackupFormHelpTest, HelpItemsOpenTheLicenceAndTheVersionBoxAndHomepageSaysThereIsNone)
{
    THelpForm form;
    form.show();
    form.Item("itLicense")->trigger();
    ASSERT_EQ(1u, form.Topics.size());
    EXPECT_EQ("qv-info.html#license", form.Topics[0]);

    QueueMsgDialogAnswer(mrOk);
    form.Item("itVersion")->trigger();
    ASSERT_EQ(1u, MsgDialogLog().size());
    const std::string text = MsgDialogLog()[0].Text;
    EXPECT_EQ(mdtInformation, MsgDialogLog()[0].DlgType);
    EXPECT_EQ(VersionInfoText(), text);

    // no homepage address: the item is disabled and its hint says why
    QAction* homepage = form.Item("HomepageItem");
    EXPECT_FALSE(homepage->isEnabled());
    EXPECT_EQ(QStringLiteral("No web address is known to this build of the program."), homepage->toolTip());
    EXPECT_EQ(QStringLiteral("Homepage"), homepage->text());
}

TEST_F(BackupFormHelpTest, LogSettingsAndTaskDescriptionShowTheirOptionPages)
{
    THelpForm form;
    form.show();
    auto* pcMain = Find<QTabWidget>(&form, "pcMain");
    struct TCase
    {
        const char* item;
        int row;
        const char* page;
    };
    for (const TCase& c : {TCase{"pmiLogfileItem", 3, "tsLog"}, TCase{"pmiTaskDesc", 0, "tsDesc"},
                           TCase{"pmiLogfileItem", 3, "tsLog"}}) {
        SCOPED_TRACE(c.item);
        pcMain->setCurrentIndex(0);
        form.Item(c.item)->trigger();
        EXPECT_EQ(QStringLiteral("tsOptions"), pcMain->currentWidget()->objectName());
        EXPECT_EQ(c.row, form.lbOptions->currentRow());
        EXPECT_EQ(QString::fromLatin1(c.page), form.pcOptions->currentWidget()->objectName());
    }
}

TEST_F(BackupFormHelpTest, VerifyBackupIsDisabledWithoutTheToolAndHandsTheBackupOver)
{
    THelpForm form;
    form.show();
    form.PopMenu();
    EXPECT_FALSE(form.Item("itmVerifyBackup")->isEnabled());

    std::optional<TVerifyBackupRequest> seen;
    QWidget* parent = nullptr;
    SetVerifyBackupHook([&](const TVerifyBackupRequest& r, QWidget* p) {
        seen = r;
        parent = p;
    });
    form.PopMenu();
    ASSERT_TRUE(form.Item("itmVerifyBackup")->isEnabled());

    // one zip archive of all folders: the destination joined with the made zip name, compared with the
    // root of the first source folder
    form.Task.ActTaskName = "/home/user/Tasks/Docs.buj";
    form.Task.BuZiel = "/media/backup";
    form.Task.DestMode = 4;
    form.Task.ZipNameEdit = "Docs";
    AddFolder(form, "/home/user/Documents");
    form.Item("itmVerifyBackup")->trigger();
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(&form, parent);
    EXPECT_EQ("/home/user/Tasks/Docs.buj", seen->TaskFile);
    EXPECT_EQ("/media/backup/Docs.zip", seen->Source);
    EXPECT_EQ("/", seen->Dest);
    EXPECT_EQ(4, seen->DestMode);
    EXPECT_FALSE(seen->Ftp);

    // a task without source folders compares with the Documents folder
    seen.reset();
    form.Task.Folders.Clear();
    form.Task.DestMode = 2;
    form.Item("itmVerifyBackup")->trigger();
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ("/media/backup", seen->Source);
    EXPECT_EQ(GetPersonalFolder(), seen->Dest);
}
