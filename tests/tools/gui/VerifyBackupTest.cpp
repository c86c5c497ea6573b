// The task editor's "Verify backup ..." opens the verify editor preset with the task's backup.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "backup/EngineInterfaces.h"
#include "backup/TaskLog.h"
#include "backup/gui/BackupForm.h"
#include "foundation/InitProg.h"
#include "support/Sandbox.h"
#include "support/gui/GuiTestUtil.h"
#include "tools/ConfirmFiles.h"
#include "tools/gui/ToolTaskDialogs.h"

namespace {

struct TToolServices
{
    TRecordingHost Host;
    THeadlessInteraction Interaction;
    THeadlessProgress Progress;
    TRunControl Control;
    TTaskLog Log{Host, Interaction};
    THeadlessConfirmFiles Confirm;
    TToolDialogHost DialogHost{Host, Interaction, Progress, Control, Log, Confirm, {}, std::string()};
};

class VerifyBackupTest : public SandboxTest
{
protected:
    void TearDown() override { SetVerifyBackupHook(nullptr); }
};

} // namespace

TEST_F(VerifyBackupTest, TheEditorsItemOpensTheVerifyEditorOnTheTasksZipArchive)
{
    TToolServices services;
    SetVerifyBackupHook([&services](const TVerifyBackupRequest& request, QWidget* parent) {
        if (request.Ftp)
            VerifyBackupFtp(request, services.DialogHost, parent);
        else
            VerifyBackupDir(request, services.DialogHost, parent);
    });
    TBackupForm form;
    form.show();
    form.Task.BuZiel = sandbox.Path("backup");
    form.Task.DestMode = 4;
    form.Task.ZipNameEdit = "Docs";
    auto entry = std::make_unique<TExtensionList>(form.Task.NewPeriod, sdmNormal);
    entry->SPath = sandbox.Path("home/Documents");
    form.Task.Folders.Add(std::move(entry));

    bool seen = false;
    WhenModal([&](QWidget* w) {
        ASSERT_NE(nullptr, w);
        EXPECT_EQ(QStringLiteral("VerifyDialog"), w->objectName());
        EXPECT_EQ(QString::fromStdString(sandbox.Path("backup") + "/Docs.zip"),
                  Find<QComboBox>(w, "cbSource")->currentText());
        EXPECT_TRUE(Find<QRadioButton>(w, "rbZip")->isChecked());
        EXPECT_TRUE(Find<QRadioButton>(w, "rbtSelect")->isChecked());
        EXPECT_EQ(QStringLiteral("/"), Find<QComboBox>(w, "cbDest")->currentText());
        seen = true;
        static_cast<QDialog*>(w)->reject();
    });
    form.findChild<QAction*>(QStringLiteral("itmVerifyBackup"))->trigger();
    EXPECT_TRUE(seen);

    // without source folders the Documents folder is compared
    form.Task.Folders.Clear();
    form.Task.DestMode = 2;
    seen = false;
    WhenModal([&](QWidget* w) {
        ASSERT_NE(nullptr, w);
        EXPECT_EQ(QString::fromStdString(sandbox.Path("backup")),
                  Find<QComboBox>(w, "cbSource")->currentText());
        EXPECT_TRUE(Find<QRadioButton>(w, "rbSingle")->isChecked());
        EXPECT_TRUE(Find<QRadioButton>(w, "rbtSelect")->isChecked());
        EXPECT_EQ(QString::fromStdString(GetPersonalFolder()), Find<QComboBox>(w, "cbDest")->currentText());
        seen = true;
        static_cast<QDialog*>(w)->reject();
    });
    form.findChild<QAction*>(QStringLiteral("itmVerifyBackup"))->trigger();
    EXPECT_TRUE(seen);
}
