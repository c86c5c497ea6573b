// The editor's quick-jump menu, the context menu of the destination list and the destination's
// volume-name button, on the real form offscreen.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "backup/QuickJump.h"
#include "backup/gui/BackupForm.h"
#include "backup/gui/EditorDialogs.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "support/Sandbox.h"
#include "support/gui/GuiTestUtil.h"
#include "support/gui/Screenshots.h"

namespace {

// Every chooser and the FTP settings are cancelled at once.
class TCancelAll : public TEditorDialogs
{
public:
    using TEditorDialogs::TEditorDialogs;
    bool ChooseFolder(const std::string&, const std::string&, std::string&) override { return false; }
    bool EditFtpSettings(TFtpParams&) override { return false; }
    void ShowError(const std::string& text) override { Shown.push_back(text); }
    void ShowInfo(const std::string& text) override { Shown.push_back(text); }
    std::vector<std::string> Shown;
};

class TMenuForm : public TBackupForm
{
public:
    TMenuForm() { SetDialogs(std::make_unique<TCancelAll>(this)); }
    using TBackupForm::BuZiel;
    using TBackupForm::lbOptions;
    using TBackupForm::pmComboBox;
    using TBackupForm::pmComboBoxPopup;
    using TBackupForm::pmHelper;
};

// The menu entry of table item index (sub-menus by their menu action).
QAction* EntryOf(QMenu* root, size_t index)
{
    for (QAction* a : root->findChildren<QAction*>()) {
        const QVariant v = a->property("quickJumpIndex");
        if (v.isValid() && v.toULongLong() == index)
            return a;
    }
    return nullptr;
}

size_t IndexOf(const std::string& caption, TJumpPage page)
{
    const auto& items = QuickJumpItems();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].Caption == caption && items[i].Page == page)
            return i;
    return items.size();
}

const TScreenshotShow quickJumpShot("quickjump", [](const TScreenshotSaver& save) {
    TMenuForm form;
    form.show();
    form.pmHelper->popup(form.mapToGlobal(QPoint(40, 40)));
    save(form.pmHelper);
    form.pmHelper->close();
});

const TScreenshotShow quickJumpSettingsShot("quickjump-settings", [](const TScreenshotSaver& save) {
    TMenuForm form;
    form.show();
    auto* methods = form.pmHelper->findChild<QMenu*>(QStringLiteral("phiZip"));
    methods->popup(form.mapToGlobal(QPoint(60, 60)));
    save(methods);
    methods->close();
});

class BackupFormMenusTest : public SandboxTest
{
protected:
    void TearDown() override { ClearMsgDialogLog(); }
};

} // namespace

TEST_F(BackupFormMenusTest, EveryPageEntryShowsItsPage)
{
    TMenuForm form;
    form.show();
    const auto& items = QuickJumpItems();
    int reached = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const TQuickJumpItem& item = items[i];
        // entries that only press a button open that button's dialog: they are checked elsewhere
        bool presses = false;
        for (const TJumpStep& s : item.Steps)
            presses = presses || s.Kind == jsPress || s.Kind == jsFtpDest;
        if (IsQuickJumpMenu(i) || presses)
            continue;
        SCOPED_TRACE(item.Caption);
        QAction* entry = EntryOf(form.pmHelper, i);
        ASSERT_NE(nullptr, entry);
        entry->trigger();
        const char* page = item.Page == jpSettings  ? "tsSettings"
                           : item.Page == jpOptions ? "tsOptions"
                                                    : "tsDirectories";
        EXPECT_EQ(QString::fromLatin1(page),
                  Find<QTabWidget>(&form, "pcMain")->currentWidget()->objectName());
        const char* selection = item.Page == jpSubDirs ? "tsSubDirs"
                                : item.Page == jpFiles ? "tsFiles"
                                : item.Page == jpTypes ? "tsTypes"
                                                       : nullptr;
        if (selection) {
            EXPECT_EQ(QString::fromLatin1(selection),
                      Find<QTabWidget>(&form, "pcSelection")->currentWidget()->objectName());
        }
        for (const TJumpStep& s : item.Steps)
            if (s.Kind == jsOptionPage) {
                EXPECT_EQ(s.Value, form.lbOptions->currentRow());
            }
        ++reached;
    }
    EXPECT_GT(reached, 40);
}

TEST_F(BackupFormMenusTest, EntriesFocusAndTickTheirControls)
{
    TMenuForm form;
    form.show();
    QApplication::setActiveWindow(&form);
    // "Backup mode": the backup-mode box gets the focus
    EntryOf(form.pmHelper, IndexOf("Backup mode", jpSettings))->trigger();
    EXPECT_TRUE(Find<QWidget>(&form, "BuModeCB")->hasFocus());
    // a method: "Separate files" and the method's button are ticked, and the task follows
    EntryOf(form.pmHelper, IndexOf("Separated by root directory", jpSettings))->trigger();
    EXPECT_TRUE(Find<QRadioButton>(&form, "rbRoot")->isChecked());
    EXPECT_EQ(3, form.Task.DestMode);
    // "List of directories to be backed up": the folder list gets the focus; a control that is not
    // there keeps the focus where it was
    EntryOf(form.pmHelper, IndexOf("List of directories to be backed up", jpSubDirs))->trigger();
    QWidget* before = QApplication::focusWidget();
    EXPECT_EQ(QStringLiteral("SelectedDirBox"), before ? before->objectName() : QString());
    EntryOf(form.pmHelper, IndexOf("Time slot", jpFiles))->trigger();
    EXPECT_EQ(before, QApplication::focusWidget());
    EXPECT_EQ(QStringLiteral("tsFiles"),
              Find<QTabWidget>(&form, "pcSelection")->currentWidget()->objectName());
    // "Edit backup destination directory": a folder destination, its box focused
    EntryOf(form.pmHelper, IndexOf("Edit backup destination directory", jpNone))->trigger();
    EXPECT_TRUE(form.BuZiel->hasFocus() || form.BuZiel->lineEdit()->hasFocus());
    EXPECT_FALSE(form.Task.BuFtp);
}

TEST_F(BackupFormMenusTest, DestinationKindDecidesWhichEntriesShowAndRightClickOpensTheMenu)
{
    TMenuForm form;
    form.show();
    const auto& items = QuickJumpItems();
    const size_t volume = IndexOf("Use volume name instead of drive letter", jpNone);
    const size_t ftpConnection = IndexOf("FTP connection", jpNone);
    ASSERT_LT(volume, items.size());
    ASSERT_LT(ftpConnection, items.size());
    for (bool ftp : {false, true}) {
        SCOPED_TRACE(ftp ? "FTP destination" : "folder destination");
        form.Task.BuFtp = ftp;
        form.pmHelper->popup(form.mapToGlobal(QPoint(10, 10)));
        EXPECT_EQ(!ftp, EntryOf(form.pmHelper, volume)->isVisible());
        EXPECT_EQ(ftp, EntryOf(form.pmHelper, ftpConnection)->isVisible());
        form.pmHelper->close();
    }
    // a right click on a control without a menu of its own opens the quick-jump menu
    form.Task.BuFtp = false;
    QWidget* label = Find<QWidget>(&form, "laTask");
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(label, &event);
    EXPECT_TRUE(form.pmHelper->isVisible());
    form.pmHelper->close();
    // F12 too
    QTest::keyClick(form.BuZiel, Qt::Key_F12);
    EXPECT_TRUE(form.pmHelper->isVisible());
    form.pmHelper->close();
}

TEST_F(BackupFormMenusTest, DestinationListMenuEditsTheTextAndTheList)
{
    TMenuForm form;
    form.show();
    form.BuZiel->addItem(QStringLiteral("/media/one"));
    form.BuZiel->addItem(QStringLiteral("/media/two"));
    form.BuZiel->setEditText(QStringLiteral("/media/backup"));
    form.Task.EditStatus = esSaved;
    QLineEdit* edit = form.BuZiel->lineEdit();
    auto action = [&](const char* name) {
        return form.pmComboBox->findChild<QAction*>(QString::fromLatin1(name));
    };

    // nothing selected: no cut, copy or delete
    edit->deselect();
    form.pmComboBoxPopup();
    EXPECT_FALSE(action("itmCopy")->isEnabled());
    EXPECT_FALSE(action("itmDelete")->isEnabled());
    EXPECT_TRUE(action("itmClearList")->isEnabled());

    edit->selectAll();
    form.pmComboBoxPopup();
    ASSERT_TRUE(action("itmCopy")->isEnabled());
    action("itmCopy")->trigger();
    EXPECT_EQ(QStringLiteral("/media/backup"), QApplication::clipboard()->text());
    action("itmDelete")->trigger();
    EXPECT_EQ(QString(), form.BuZiel->currentText());
    EXPECT_EQ(esChanged, form.Task.EditStatus);
    form.pmComboBoxPopup();
    EXPECT_TRUE(action("itmPaste")->isEnabled());
    action("itmPaste")->trigger();
    EXPECT_EQ(QStringLiteral("/media/backup"), form.BuZiel->currentText());
    EXPECT_EQ("/media/backup", form.Task.BuZiel);

    // "Clear whole list": No keeps it, Yes leaves the current text as the only entry
    QueueMsgDialogAnswer(mrNo);
    action("itmClearList")->trigger();
    EXPECT_EQ(2, form.BuZiel->count());
    QueueMsgDialogAnswer(mrYes);
    action("itmClearList")->trigger();
    ASSERT_EQ(1, form.BuZiel->count());
    EXPECT_EQ(QStringLiteral("/media/backup"), form.BuZiel->itemText(0));
    EXPECT_EQ(QStringLiteral("/media/backup"), form.BuZiel->currentText());
    ASSERT_EQ(2u, MsgDialogLog().size());
    EXPECT_EQ("Remove all items from list?", MsgDialogLog()[0].Text);
    form.pmComboBoxPopup();
    EXPECT_FALSE(action("itmClearList")->isEnabled());
}

TEST_F(BackupFormMenusTest, EveryEntryFindsTheControlsItNamesOnTheBuiltPages)
{
    TMenuForm form;
    form.show();
    form.pmHelper->popup(form.mapToGlobal(QPoint(10, 10)));
    form.pmHelper->close();
    // every control an entry names is on the pages: every entry is offered
    const auto& items = QuickJumpItems();
    int named = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        for (const TJumpStep& step : items[i].Steps) {
            if (step.Control.empty())
                continue;
            SCOPED_TRACE(items[i].Caption + " -> " + step.Control);
            ++named;
            QWidget* control = form.findChild<QWidget*>(QString::fromStdString(step.Control));
            ASSERT_NE(nullptr, control);
            // a press or a tick needs a button to click
            if (step.Kind == jsPress || step.Kind == jsTick) {
                EXPECT_NE(nullptr, qobject_cast<QAbstractButton*>(control));
            }
        }
        if (!IsQuickJumpMenu(i)) {
            SCOPED_TRACE(items[i].Caption);
            QAction* entry = EntryOf(form.pmHelper, i);
            ASSERT_NE(nullptr, entry);
            // (a hidden entry is disabled anyway)
            if (entry->isVisible()) {
                EXPECT_TRUE(entry->isEnabled());
            }
        }
    }
    EXPECT_GT(named, 40);
}
