// The page "Types" of a source folder driven through its controls: moving file types between the
// backed-up and the never-backed-up list (buttons and double clicks), the extension filter that
// decides the types itself, the totals of the pages and the "Update view" buttons of folders with
// many files; each setting saved and read back from the task file.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <filesystem>
#include <gtest/gtest.h>

#include "backup/FileTypeStats.h"
#include "backup/TaskFile.h"
#include "backup/gui/BackupForm.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "support/Files.h"
#include "support/Sandbox.h"
#include "support/TreeBuilder.h"
#include "support/WaitFor.h"
#include "support/gui/GuiTestUtil.h"

namespace fs = std::filesystem;

namespace {

class BackupFormFolderTypesTest : public SandboxTest
{
protected:
    void SetUp() override
    {
        BuildTree(
            sandbox.Root() / "src",
            {{"a.txt", "1"}, {"sub/b.TXT", "22"}, {"c.jpg", "333"}, {"d.doc", "4444"}, {"README", "55555"}});
        fs::create_directories(sandbox.Path("dest"));
        ClearMsgDialogLog();
        form.Task.BuZiel = sandbox.Path("dest");
    }
    void TearDown() override
    {
        form.hide();
        ClearMsgDialogLog();
    }
    // Adds the source folder as the user does and shows the page "Types".
    void AddSource(const std::string& dir)
    {
        form.show();
        ASSERT_EQ(0, form.AddSourceDirectory(dir, false));
        W<QTabWidget>("pcSelection")->setCurrentWidget(W<QWidget>("tsTypes"));
    }
    template <typename T> T* W(const char* name) { return Expect<T>(&form, name); }
    void Click(const char* name) { ClickAsUser(&form, name); }
    // The types of a list as shown, with their counts ("DOC:1 JPG:1 ").
    std::string Shown(const char* view)
    {
        auto* v = W<QTreeWidget>(view);
        std::string s;
        for (int i = 0; i < v->topLevelItemCount(); ++i)
            s += v->topLevelItem(i)->text(0).toStdString() + ":" + v->topLevelItem(i)->text(1).toStdString() +
                 " ";
        return s;
    }
    std::string Selected(const char* view)
    {
        auto* v = W<QTreeWidget>(view);
        std::string s;
        for (QTreeWidgetItem* item : v->selectedItems())
            s += item->text(0).toStdString() + " ";
        return s;
    }
    void Select(const char* view, std::initializer_list<const char*> types)
    {
        auto* v = W<QTreeWidget>(view);
        v->clearSelection();
        for (int i = 0; i < v->topLevelItemCount(); ++i)
            for (const char* t : types)
                if (v->topLevelItem(i)->text(0) == QString::fromUtf8(t))
                    v->topLevelItem(i)->setSelected(true);
    }
    QTreeWidgetItem* Row(const char* view, const char* type)
    {
        auto* v = W<QTreeWidget>(view);
        for (int i = 0; i < v->topLevelItemCount(); ++i)
            if (v->topLevelItem(i)->text(0) == QString::fromUtf8(type))
                return v->topLevelItem(i);
        return nullptr;
    }
    std::string Text(const char* label) { return W<QLabel>(label)->text().toStdString(); }
    std::string Line() { return W<QListWidget>("SelectedDirBox")->item(0)->text().toStdString(); }
    TTaskSettings SaveAndReload()
    {
        const std::string file = sandbox.Path("task.buj");
        EXPECT_TRUE(form.Editor().SaveAsNewTask(file));
        TTaskSettings loaded;
        TTaskFileReport report;
        EXPECT_TRUE(LoadTask(loaded, file, true, iaNone, report));
        return loaded;
    }
    TBackupForm form;
};

TEST_F(BackupFormFolderTypesTest, TypesMoveBetweenTheListsAndTheChoiceIsSaved)
{
    AddSource(sandbox.Path("src"));
    // "All except these": every type found is backed up; files without extension show as "<none>"
    EXPECT_EQ("<none>:1 DOC:1 JPG:1 TXT:2 ", Shown("lvInclude"));
    EXPECT_EQ("", Shown("lvExclude"));
    EXPECT_EQ(FilesTotalText(5, 15), Text("IncludeSumme"));
    EXPECT_EQ(FilesTotalText(5, 15), Text("lblDirTotal"));
    EXPECT_EQ(FilesTotalText(5, 15), Text("lblFilesTotal"));
    EXPECT_EQ("Total: " + FilesTotalText(5, 15), Text("lblSum"));
    EXPECT_EQ(FilesTotalText(0, 0), Text("ExcludeSumme"));

    Select("lvInclude", {"JPG", "DOC"});
    Click("AusBtn");
    EXPECT_EQ("<none>:1 TXT:2 ", Shown("lvInclude"));
    EXPECT_EQ("DOC:1 JPG:1 ", Shown("lvExclude"));
    EXPECT_EQ(FilesTotalText(3, 8), Text("IncludeSumme"));
    EXPECT_EQ(FilesTotalText(2, 7), Text("ExcludeSumme"));
    EXPECT_EQ("Total: " + FilesTotalText(3, 8), Text("lblSum"));
    // the type moved last (the one found first) is selected in the list it went to; the source list
    // keeps a row selected
    const TTypeList& excluded = form.Task.Folders[0].Exclude;
    ASSERT_EQ(2, excluded.Count());
    EXPECT_EQ(excluded.Names(1) + " ", Selected("lvExclude"));
    EXPECT_EQ(1, W<QTreeWidget>("lvInclude")->selectedItems().size());
    EXPECT_NE(std::string::npos, Line().find(" [E]")) << Line();
    EXPECT_EQ(esChanged, form.Task.EditStatus);

    // a double click in the excluded list moves the selected type back
    Select("lvExclude", {"DOC"});
    emit W<QTreeWidget>("lvExclude")->itemDoubleClicked(Row("lvExclude", "DOC"), 0);
    EXPECT_EQ("JPG:1 ", Shown("lvExclude"));
    EXPECT_EQ("DOC ", Selected("lvInclude"));

    Click("AlleAusBtn");
    EXPECT_EQ("", Shown("lvInclude"));
    EXPECT_EQ(FilesTotalText(0, 0), Text("IncludeSumme"));
    EXPECT_EQ(FilesTotalText(5, 15), Text("ExcludeSumme"));
    Click("AlleAnBtn");
    EXPECT_EQ("", Shown("lvExclude"));
    Select("lvInclude", {"JPG"});
    Click("AusBtn");

    // "Only these": a type found later goes to the excluded list
    Click("IncludeRB");
    EXPECT_NE(std::string::npos, Line().find(" [I]")) << Line();
    WriteFileBytes(sandbox.Path("src/e.pdf"), "pdf");
    Select("lvInclude", {"TXT"});
    Click("AusBtn");
    EXPECT_EQ("JPG:1 PDF:1 TXT:2 ", Shown("lvExclude")) << "counted anew after the move";
    EXPECT_EQ(FilesTotalText(2, 9), Text("IncludeSumme"));

    // the task's total counts only the ticked folders
    W<QListWidget>("SelectedDirBox")->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ("Total: " + FilesTotalText(0, 0), Text("lblSum"));
    W<QListWidget>("SelectedDirBox")->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ("Total: " + FilesTotalText(2, 9), Text("lblSum"));

    // "Only these" keeps the backed-up types
    const TTaskSettings t = SaveAndReload();
    const TExtensionList& e = t.Folders[0];
    EXPECT_EQ(buInclude, e.InclMode);
    EXPECT_EQ(2, e.Include.Count());
    EXPECT_GE(e.Include.IndexOf("DOC"), 0);
    EXPECT_GE(e.Include.IndexOf("<ohne>"), 0);
}

TEST_F(BackupFormFolderTypesTest, AnExtensionFilterDecidesTheTypesAndLocksTheMoves)
{
    AddSource(sandbox.Path("src"));
    std::string title;
    WhenModal([&](QWidget* dlg) {
        title = dlg->windowTitle().toStdString();
        Find<QAbstractButton>(dlg, "IncMaskBtn")->click();
        Find<QComboBox>(dlg, "cbFilter")->setEditText(QStringLiteral("TXT|JPG"));
        static_cast<QDialog*>(dlg)->accept();
    });
    Click("ExtFilterBtn");
    EXPECT_EQ("Filter for file extensions", title);
    EXPECT_EQ("JPG:1 TXT:2 ", Shown("lvInclude"));
    EXPECT_EQ("<none>:1 DOC:1 ", Shown("lvExclude"));
    EXPECT_TRUE(W<QRadioButton>("IncludeRB")->isChecked());
    for (const char* name :
         {"IncludeRB", "ExcludeRB", "AnBtn", "AlleAnBtn", "AusBtn", "AlleAusBtn", "UseFilterBtn"})
        EXPECT_FALSE(W<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(W<QWidget>("ExtFilterBtn")->isEnabled());
    // a double click cannot move a type either
    Select("lvExclude", {"DOC"});
    emit W<QTreeWidget>("lvExclude")->itemDoubleClicked(Row("lvExclude", "DOC"), 0);
    EXPECT_EQ("<none>:1 DOC:1 ", Shown("lvExclude"));

    const TTaskSettings t = SaveAndReload();
    EXPECT_EQ(fmInclude, t.Folders[0].EFilter.Mode());
    EXPECT_EQ("TXT|JPG", t.Folders[0].EFilter.GetFilter());

    // the filter switched off again: the moves are back
    WhenModal([&](QWidget* dlg) {
        Find<QAbstractButton>(dlg, "NoMaskBtn")->click();
        static_cast<QDialog*>(dlg)->accept();
    });
    Click("ExtFilterBtn");
    for (const char* name :
         {"IncludeRB", "ExcludeRB", "AnBtn", "AlleAnBtn", "AusBtn", "AlleAusBtn", "UseFilterBtn"})
        EXPECT_TRUE(W<QWidget>(name)->isEnabled()) << name;
}

TEST_F(BackupFormFolderTypesTest, ManyFilesSwitchOnTheUpdateButtonsWhichCountAnew)
{
    fs::create_directories(sandbox.Path("many"));
    for (int i = 0; i < 5000; ++i)
        WriteFileBytes(sandbox.Path("many/f" + std::to_string(i) + ".dat"), "");
    AddSource(sandbox.Path("many"));
    const char* buttons[] = {"btnUpdate", "btnFilesUpdate", "btnTypesUpdate"};
    for (const char* name : buttons)
        EXPECT_FALSE(W<QWidget>(name)->isEnabled()) << "5000 files update by themselves: " << name;

    // one file more: the views no longer count after each change, the buttons do
    WriteFileBytes(sandbox.Path("many/extra.dat"), "x");
    Find<QAction>(&form, "pmiUpdate")->trigger();
    W<QTabWidget>("pcMain")->setCurrentIndex(0);
    W<QTabWidget>("pcSelection")->setCurrentWidget(W<QWidget>("tsTypes"));
    EXPECT_EQ("DAT:5001 ", Shown("lvInclude"));
    for (const char* name : buttons)
        EXPECT_TRUE(W<QWidget>(name)->isEnabled()) << name;
    WriteFileBytes(sandbox.Path("many/new.txt"), "yy");
    Select("lvInclude", {"DAT"});
    Click("AusBtn");
    EXPECT_EQ("", Shown("lvInclude")) << "the new type is not counted without an update";
    Select("lvExclude", {"DAT"});
    Click("AnBtn");
    Select("lvInclude", {"DAT"});
    Click("AusBtn");
    EXPECT_EQ("", Shown("lvInclude"));
    Click("btnTypesUpdate");
    EXPECT_EQ("TXT:1 ", Shown("lvInclude"));
    WriteFileBytes(sandbox.Path("many/new2.txt"), "yy");
    W<QTabWidget>("pcSelection")->setCurrentWidget(W<QWidget>("tsFiles"));
    Click("btnFilesUpdate");
    EXPECT_EQ("TXT:2 ", Shown("lvInclude"));
    W<QTabWidget>("pcSelection")->setCurrentWidget(W<QWidget>("tsSubDirs"));
    WriteFileBytes(sandbox.Path("many/more.txt"), "zzz");
    Click("btnUpdate");
    EXPECT_EQ("TXT:3 ", Shown("lvInclude"));
    EXPECT_EQ(FilesTotalText(3, 7), Text("lblDirTotal"));
}

} // namespace
