// The task editor's source folder page driven through its controls: folders and files added from the
// folder edit, the file chooser and a drop on the window; removing, moving and sorting; the list's menu
// (replace, replace or drop the folders that are gone, update, previews); dragging between the folder
// tree and the list; each result saved to a task file and read back.
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>

#include "backup/Destination.h"
#include "backup/SourceFolders.h"
#include "backup/TaskFile.h"
#include "backup/gui/BackupForm.h"
#include "backup/gui/EditorDialogs.h"
#include "backup/gui/ShellFolderModel.h"
#include "foundation/PathUtils.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "platform/MountTable.h"
#include "support/Files.h"
#include "support/PlatformFakes.h"
#include "support/Sandbox.h"
#include "support/TreeBuilder.h"
#include "support/WaitFor.h"
#include "support/gui/GuiTestUtil.h"
#include "support/gui/Screenshots.h"

namespace fs = std::filesystem;

namespace {

// The editor's questions answered from a queue and its messages recorded.
class TRecordingDialogs : public TEditorDialogs
{
public:
    using TEditorDialogs::TEditorDialogs;
    std::vector<std::string> Errors, Infos, Questions;
    std::deque<bool> Answers;
    std::vector<int> Ticks;
    std::vector<std::string> Offered;
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    void ShowInfo(const std::string& text) override { Infos.push_back(text); }
    bool AskYesNo(const std::string& text) override
    {
        Questions.push_back(text);
        if (Answers.empty())
            return false;
        const bool a = Answers.front();
        Answers.pop_front();
        return a;
    }
    bool TickItems(const std::string&, const std::string&, const std::string&,
                   const std::vector<std::string>& items, std::vector<int>& ticked) override
    {
        Offered = items;
        ticked = Ticks;
        return true;
    }
};

// The form with its protected controls reachable.
class TFolderForm : public TBackupForm
{
public:
    using TBackupForm::FolderDragEvent;
    using TBackupForm::ShellTreeView;
};

// The picture a tree node shows, as an image.
QImage Picture(const QModelIndex& index)
{
    return index.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
}

class BackupFormFoldersTest : public SandboxTest
{
protected:
    void SetUp() override
    {
        BuildTree(sandbox.Root() / "data", {{"one/a.txt", "1"},
                                            {"one/b.txt", "22"},
                                            {"one/my file.doc", "333"},
                                            {"two/c.jpg", "4444"},
                                            {"three/d.txt", "55555"},
                                            {"zeta/e.txt", "6"}});
        fs::create_directories(sandbox.Path("dest"));
        auto d = std::make_unique<TRecordingDialogs>(&form);
        dialogs = d.get();
        form.SetDialogs(std::move(d));
        form.ConfirmRemoval = [this](const std::string& source, const std::string&) {
            Removals.push_back(source);
            return RemovalAnswer;
        };
        form.Task.BuZiel = sandbox.Path("dest");
        ClearMsgDialogLog();
        form.ShowTask();
        form.show();
    }
    void TearDown() override
    {
        form.hide();
        ClearMsgDialogLog();
    }
    std::string Dir(const char* name) { return sandbox.Path(std::string("data/") + name); }
    template <typename T> T* W(const char* name) { return Expect<T>(&form, name); }
    QListWidget* List() { return W<QListWidget>("SelectedDirBox"); }
    QAction* Item(const char* name) { return W<QMenu>("pmFolder")->findChild<QAction*>(name); }
    void Add(const std::string& dir)
    {
        W<QLineEdit>("edFolder")->setText(QString::fromStdString(dir));
        W<QPushButton>("AddBtn")->click();
    }
    void Press(const char* name) { W<QToolButton>(name)->click(); }
    // The folders of the list, in order, by their last names.
    std::string Order()
    {
        std::string s;
        for (const auto& e : form.Task.Folders)
            s += fs::path(e->SPath).filename().string() + " ";
        return s;
    }
    TTaskSettings SaveAndReload()
    {
        const std::string file = sandbox.Path("task.buj");
        EXPECT_TRUE(form.Editor().SaveAsNewTask(file));
        TTaskSettings loaded;
        TTaskFileReport report;
        EXPECT_TRUE(LoadTask(loaded, file, true, iaNone, report));
        return loaded;
    }
    void Drop(QWidget* target, const std::vector<std::string>& names)
    {
        QMimeData mime;
        QList<QUrl> urls;
        for (const std::string& n : names)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(n)));
        mime.setUrls(urls);
        // the drop goes where the entering drag was accepted
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }

    TFolderForm form;
    TRecordingDialogs* dialogs = nullptr;
    std::vector<std::string> Removals;
    TModalResult RemovalAnswer = mrCancel;
};

TEST_F(BackupFormFoldersTest, AFolderGoesAfterTheSelectedOneAndIsCountedAndSelected)
{
    Add(Dir("one"));
    Add(Dir("two"));
    Add(Dir("three"));
    EXPECT_EQ("one two three ", Order());
    List()->setCurrentRow(1);
    Add(Dir("zeta"));
    EXPECT_EQ("one two zeta three ", Order()) << "after the second entry";
    EXPECT_EQ(2, List()->currentRow());
    EXPECT_EQ(1, form.Task.Folders[2].ICount);
    EXPECT_TRUE(List()->item(2)->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(Qt::Checked, List()->item(2)->checkState());
    EXPECT_EQ(esChanged, form.Task.EditStatus);
    EXPECT_TRUE(dialogs->Errors.empty());

    const TTaskSettings t = SaveAndReload();
    ASSERT_EQ(4, t.Folders.Count());
    EXPECT_EQ(Dir("zeta"), t.Folders[2].SPath);
    EXPECT_EQ(Dir("three"), t.Folders[3].SPath);
}

TEST_F(BackupFormFoldersTest, AnOverlappingFolderIsAddedOnlyWhenTheUserAgrees)
{
    Add(Dir(""));
    dialogs->Answers = {false};
    Add(Dir("one"));
    ASSERT_EQ(1u, dialogs->Questions.size());
    EXPECT_NE(std::string::npos, dialogs->Questions[0].find("Overlapping directories:"));
    EXPECT_EQ(1, form.Task.Folders.Count());
    dialogs->Answers = {true};
    Add(Dir("one"));
    EXPECT_EQ(2, form.Task.Folders.Count());
}

TEST_F(BackupFormFoldersTest, FilesChosenOrDroppedBecomeOneFilesEntryOfTheirFolder)
{
    form.ChooseSourceFiles = [&](const std::string&, const std::string&) {
        return std::vector<std::string>{Dir("one/a.txt"), Dir("one/my file.doc")};
    };
    W<QPushButton>("btAddFile")->click();
    ASSERT_EQ(1, form.Task.Folders.Count());
    EXPECT_EQ(sdmFiles, form.Task.Folders[0].SubDirMode);
    EXPECT_EQ("a.txt|my file.doc", form.Task.Folders[0].FFilter.GetFilter());
    EXPECT_EQ(2, form.Task.Folders[0].ICount) << "only the chosen files count";

    // two files of one folder and a folder dropped on the window
    Drop(&form, {Dir("one/b.txt"), Dir("two"), Dir("one/my file.doc")});
    ASSERT_EQ(3, form.Task.Folders.Count());
    int files = -1, dir = -1;
    for (int i = 0; i < form.Task.Folders.Count(); ++i)
        (form.Task.Folders[i].SubDirMode == sdmFiles && i != 0 ? files : dir) = i;
    ASSERT_GE(files, 0);
    EXPECT_EQ("b.txt|my file.doc", form.Task.Folders[files].FFilter.GetFilter())
        << "a name with a blank survives the list";
    EXPECT_EQ(Dir("two"), form.Task.Folders[dir].SPath);

    const TTaskSettings t = SaveAndReload();
    ASSERT_EQ(3, t.Folders.Count());
    EXPECT_EQ(sdmFiles, t.Folders[files].SubDirMode);
    EXPECT_EQ("b.txt|my file.doc", t.Folders[files].FFilter.GetFilter());
    EXPECT_EQ(fmInclude, t.Folders[files].FFilter.Mode());
}

TEST_F(BackupFormFoldersTest, MovingAndSortingChangeTheSavedOrder)
{
    for (const char* d : {"two", "zeta", "one"}) {
        List()->setCurrentRow(form.Task.Folders.Count() - 1);
        Add(Dir(d));
    }
    ASSERT_EQ("two zeta one ", Order());
    form.SetEditStatus(esSaved);

    List()->setCurrentRow(0);
    EXPECT_FALSE(W<QToolButton>("UpBtn")->isEnabled()) << "the first entry cannot go up";
    List()->setCurrentRow(2);
    EXPECT_FALSE(W<QToolButton>("DownBtn")->isEnabled()) << "the last entry cannot go down";
    EXPECT_EQ(esSaved, form.Task.EditStatus) << "selecting changes nothing";

    Press("SortBtn");
    EXPECT_EQ("one two zeta ", Order());
    EXPECT_TRUE(form.SortDirs);
    EXPECT_EQ(0, List()->currentRow()) << "the selected folder stays selected";
    EXPECT_EQ(esChanged, form.Task.EditStatus);

    Press("DownBtn");
    EXPECT_EQ("two one zeta ", Order());
    EXPECT_FALSE(form.SortDirs) << "moving ends the sorting";
    EXPECT_FALSE(W<QToolButton>("SortBtn")->isChecked());
    EXPECT_EQ(1, List()->currentRow());
    Press("UpBtn");
    Press("DownBtn");
    Press("DownBtn");
    EXPECT_EQ("two zeta one ", Order());
    EXPECT_EQ(2, List()->currentRow());

    const TTaskSettings t = SaveAndReload();
    ASSERT_EQ(3, t.Folders.Count());
    EXPECT_EQ(Dir("two"), t.Folders[0].SPath);
    EXPECT_EQ(Dir("zeta"), t.Folders[1].SPath);
    EXPECT_EQ(Dir("one"), t.Folders[2].SPath);
}

TEST_F(BackupFormFoldersTest, RemovingAFolderCanDeleteItsBackupToo)
{
    for (const char* d : {"one", "two", "three"}) {
        List()->setCurrentRow(form.Task.Folders.Count() - 1);
        Add(Dir(d));
    }
    // what earlier runs backed up from the second folder
    const std::string backup =
        FolderBackupDir(form.Task, RemovalBaseDir(form.Task, ""), form.Task.Folders[1].SPath);
    ASSERT_EQ(0u, backup.find(sandbox.Path("dest"))) << backup;
    WriteFileBytes(JoinPath(backup, "c.jpg"), "4444");

    List()->setCurrentRow(1);
    RemovalAnswer = mrCancel;
    Press("RemBtn");
    EXPECT_EQ("one two three ", Order());
    ASSERT_EQ(1u, Removals.size());
    EXPECT_EQ(Dir("two"), Removals[0].substr(0, Dir("two").size()));

    RemovalAnswer = mrYes;
    Press("RemBtn");
    EXPECT_EQ("one three ", Order());
    EXPECT_FALSE(fs::exists(backup)) << "the folder's backup went with it";
    EXPECT_TRUE(fs::exists(Dir("two/c.jpg"))) << "the source stays";
    ASSERT_EQ(1u, dialogs->Infos.size());
    EXPECT_EQ(1, List()->currentRow()) << "the same position stays selected";

    RemovalAnswer = mrNo;
    Press("RemBtn");
    EXPECT_EQ("one ", Order());
    EXPECT_EQ(0, List()->currentRow()) << "the last one when the list got shorter";

    // a zip archive holds all folders: only the line can go, after a plain question
    form.Task.DestMode = 4;
    dialogs->Answers = {false};
    Press("RemBtn");
    EXPECT_EQ(1, form.Task.Folders.Count());
    dialogs->Answers = {true};
    Press("RemBtn");
    EXPECT_EQ(0, form.Task.Folders.Count());
    EXPECT_EQ(3u, Removals.size()) << "the zip method asked no deletion";
    EXPECT_EQ(0, SaveAndReload().Folders.Count());
}

// The machine of a removable destination: the sandbox on a fixed disk, the stick's mount point under
// the media root, the stick plugged in or not.
class TStickMachine
{
public:
    explicit TStickMachine(Sandbox& sandbox)
        : MountPoint(sandbox.Path("media/u/STICK")), Stick{MountPoint, "/dev/sdb1", "vfat", "STICK", "",
                                                           2048,       4096,        true,   true,    true}
    {
        fs::create_directories(MountPoint);
        Volumes.Volumes = {{sandbox.Root().string(), "/dev/sda2", "ext4", "SYSTEM", "", 1000000, 5000000,
                            false, false, true}};
        Expectations.RemovableRoots = {sandbox.Path("media")};
        Expectations.FstabFile = sandbox.Path("fstab");
        WriteFileBytes(Expectations.FstabFile, "");
        VolumeProvider::SetCurrent(&Volumes);
        SetMountExpectations(&Expectations);
    }
    ~TStickMachine()
    {
        SetMountExpectations(nullptr);
        VolumeProvider::SetCurrent(nullptr);
    }
    void PlugIn() { Volumes.Volumes.push_back(Stick); }
    void Unplug() { Volumes.Volumes.resize(1); }
    const std::string MountPoint;

private:
    TVolumeInfo Stick;
    FakeVolumeProvider Volumes;
    TMountExpectations Expectations;
};

TEST_F(BackupFormFoldersTest, AnUnpluggedDestinationIsAskedForUntilItIsThereOrTheUserGivesUp)
{
    TStickMachine machine(sandbox);
    const std::string base = machine.MountPoint + "/backup";
    form.Task.BuZiel = base;
    form.ShowTask();
    for (const char* d : {"one", "two", "three"}) {
        List()->setCurrentRow(form.Task.Folders.Count() - 1);
        Add(Dir(d));
    }
    // what earlier runs backed up from the folders, left on the mount point's folder while the stick
    // is not there (as if it were on the stick)
    auto backupOf = [&](int i) { return FolderBackupDir(form.Task, base, form.Task.Folders[i].SPath); };
    const std::string backupTwo = backupOf(1), backupThree = backupOf(2);
    WriteFileBytes(JoinPath(backupTwo, "c.jpg"), "4444");
    WriteFileBytes(JoinPath(backupThree, "d.txt"), "55555");
    const std::string question = "Drive \"" + base + "\" not ready!\nPlease insert medium!";
    RemovalAnswer = mrYes;

    // Retry while the stick is missing asks again; Retry once it is plugged in deletes the backup
    std::vector<std::string> asked;
    auto answer = [&](QWidget* dlg, const char* button, std::function<void()> before) {
        ASSERT_NE(nullptr, dlg);
        asked.push_back(dlg->windowTitle().toStdString() + "|" +
                        Find<QLabel>(dlg, "stInfo")->text().toStdString() + "|" +
                        Find<QPushButton>(dlg, "btCenter")->text().toStdString());
        if (before)
            before();
        Find<QPushButton>(dlg, button)->click();
    };
    WhenModal([&](QWidget* dlg) {
        answer(dlg, "btCenter", nullptr);
        WhenModal([&](QWidget* again) { answer(again, "btCenter", [&] { machine.PlugIn(); }); });
    });
    List()->setCurrentRow(1);
    Press("RemBtn");
    ASSERT_EQ(2u, asked.size());
    EXPECT_EQ("Error|" + question + "|&Retry", asked[0]);
    EXPECT_EQ(asked[0], asked[1]);
    EXPECT_FALSE(fs::exists(backupTwo)) << "the backup of the folder went once the stick was there";
    EXPECT_TRUE(fs::exists(Dir("two/c.jpg"))) << "the source stays";
    ASSERT_EQ(1u, dialogs->Infos.size());
    EXPECT_EQ(0u, dialogs->Infos[0].find("Directory was deleted: \"" + backupTwo + "\""))
        << dialogs->Infos[0];
    EXPECT_EQ("one three ", Order());
    EXPECT_TRUE(dialogs->Errors.empty());

    // Cancel: nothing is deleted, the folder is not found, and the entry goes as asked
    machine.Unplug();
    asked.clear();
    WhenModal([&](QWidget* dlg) { answer(dlg, "btClose", nullptr); });
    List()->setCurrentRow(1);
    Press("RemBtn");
    ASSERT_EQ(1u, asked.size());
    EXPECT_TRUE(fs::exists(JoinPath(backupThree, "d.txt"))) << "nothing deleted after Cancel";
    EXPECT_EQ(std::vector<std::string>{"Directory \"" + base + "\" not found!"}, dialogs->Errors);
    EXPECT_EQ("one ", Order());
    EXPECT_EQ(1u, dialogs->Infos.size());
    EXPECT_EQ(1, SaveAndReload().Folders.Count());
}

TEST_F(BackupFormFoldersTest, TheMenuReplacesOrDropsTheFoldersThatAreGone)
{
    for (const char* d : {"one", "two", "three"}) {
        List()->setCurrentRow(form.Task.Folders.Count() - 1);
        Add(Dir(d));
    }
    fs::rename(Dir("one"), Dir("one-moved"));
    fs::rename(Dir("three"), Dir("three-moved"));
    form.RefreshAvailability();
    EXPECT_FALSE(List()->item(0)->flags() & Qt::ItemIsEnabled);
    EXPECT_TRUE(List()->item(1)->flags() & Qt::ItemIsEnabled);
    EXPECT_TRUE(Item("pmiReplDir")->isEnabled());
    EXPECT_TRUE(Item("pmiRemove")->isEnabled());
    EXPECT_TRUE(Item("pmiReplace")->isEnabled());

    // both unavailable folders are offered; the second one ticked is replaced
    std::vector<std::string> hints;
    form.SelectReplacement = [&](const std::string& hint, std::string& dir) {
        hints.push_back(hint);
        dir = Dir("three-moved");
        return true;
    };
    dialogs->Ticks = {1};
    Item("pmiReplDir")->trigger();
    ASSERT_EQ(2u, dialogs->Offered.size());
    ASSERT_EQ(1u, hints.size());
    EXPECT_EQ("Replacement for " + Dir("three"), hints[0]);
    EXPECT_EQ(Dir("three-moved"), form.Task.Folders[2].SPath.substr(0, Dir("three-moved").size()));
    EXPECT_TRUE(form.Task.Folders[2].IsAvailable);
    EXPECT_EQ(1, form.Task.Folders[2].ICount);

    // a replacement that is not there leaves the entry as it was
    form.SelectReplacement = [&](const std::string&, std::string& dir) {
        dir = Dir("nowhere");
        return true;
    };
    Item("pmiReplDir")->trigger();
    EXPECT_EQ(Dir("one"), form.Task.Folders[0].SPath);
    ASSERT_FALSE(dialogs->Errors.empty());
    EXPECT_EQ("Directory \"" + Dir("nowhere") + "\" not found!", dialogs->Errors.back());

    form.SetEditStatus(esSaved);
    Item("pmiRemove")->trigger();
    EXPECT_EQ("two three-moved ", Order());
    EXPECT_EQ(esChanged, form.Task.EditStatus);
    EXPECT_FALSE(Item("pmiReplDir")->isEnabled());
    EXPECT_FALSE(Item("pmiRemove")->isEnabled());

    form.SetEditStatus(esSaved);
    Item("pmiRemove")->trigger();
    EXPECT_EQ(esSaved, form.Task.EditStatus) << "nothing to remove changes nothing";

    const TTaskSettings t = SaveAndReload();
    ASSERT_EQ(2, t.Folders.Count());
    EXPECT_EQ(Dir("three-moved"), t.Folders[1].SPath.substr(0, Dir("three-moved").size()));
}

TEST_F(BackupFormFoldersTest, UpdateCountsTheShownFolderAnewAndShowingMarksNothing)
{
    Add(Dir("one"));
    Add(Dir("two"));
    EXPECT_EQ(1, form.Task.Folders[1].ICount);
    WriteFileBytes(Dir("two/new.jpg"), "new");
    form.SetEditStatus(esSaved);
    Item("pmiUpdate")->trigger();
    EXPECT_EQ(2, form.Task.Folders[1].ICount);
    EXPECT_EQ(esSaved, form.Task.EditStatus);

    // an entry whose counts are out of date is counted when it is shown
    WriteFileBytes(Dir("one/c.txt"), "c");
    form.Task.Folders[0].DoUpdate = true;
    List()->setCurrentRow(0);
    EXPECT_EQ(4, form.Task.Folders[0].ICount);
    EXPECT_FALSE(form.Task.Folders[0].DoUpdate);
    EXPECT_EQ(esSaved, form.Task.EditStatus);
    // another entry selected is counted again; the same one again only follows the tree
    WriteFileBytes(Dir("two/more.jpg"), "more");
    List()->setCurrentRow(1);
    EXPECT_EQ(3, form.Task.Folders[1].ICount);
    EXPECT_EQ(W<QWidget>("tsSubDirs"), W<QTabWidget>("pcSelection")->currentWidget());
}

TEST_F(BackupFormFoldersTest, PreviewItemsFollowTheMethod)
{
    Add(Dir("one"));
    QMenu* task = W<QMenu>("pmMain");
    auto* info = form.findChild<QAction*>("pmiBackupInfo");
    ASSERT_NE(nullptr, info);
    EXPECT_TRUE(task->actions().contains(info));
    for (const char* name : {"pmiPreview", "pmiExludePreview"})
        EXPECT_TRUE(Item(name)->isVisible()) << name;
    EXPECT_FALSE(Item("pmiBackupPreview")->isVisible());
    EXPECT_FALSE(Item("pmiNoBackupPreview")->isVisible());
    EXPECT_FALSE(info->isVisible());
    // a zip method: the previews of what a backup copies apply
    W<QAbstractButton>("rbZip")->click();
    EXPECT_TRUE(Item("pmiBackupPreview")->isVisible());
    EXPECT_TRUE(Item("pmiNoBackupPreview")->isVisible());
    EXPECT_TRUE(info->isVisible());
}

TEST_F(BackupFormFoldersTest, DraggingBetweenTreeAndListAddsAndRemoves)
{
    QTreeView* tree = form.ShellTreeView;
    auto* model = qobject_cast<TShellFolderModel*>(tree->model());
    ASSERT_NE(nullptr, model);
    W<QTabWidget>("pcTools")->setCurrentWidget(W<QWidget>("tsToolDirs"));
    tree->setCurrentIndex(model->PathIndex(Dir("two")));
    EXPECT_EQ(QString::fromStdString(Dir("two")), W<QLineEdit>("edFolder")->text());
    EXPECT_TRUE(form.SelectedDirBoxDragOver(tree));
    EXPECT_FALSE(form.SelectedDirBoxDragOver(List())) << "entries are not moved by dragging";
    EXPECT_FALSE(form.SelectedDirBoxDragOver(nullptr));
    form.SelectedDirBoxDragDrop(tree);
    ASSERT_EQ(1, form.Task.Folders.Count());
    EXPECT_EQ(Dir("two"), form.Task.Folders[0].SPath);

    // a link to a folder selected in the tree stands for its target
    fs::create_directory_symlink(Dir("three"), Dir("link-to-three"));
    const QModelIndex link = model->PathIndex(Dir("link-to-three"));
    ASSERT_TRUE(link.isValid());
    tree->setCurrentIndex(link);
    EXPECT_EQ(QString::fromStdString(fs::canonical(Dir("three")).string()), W<QLineEdit>("edFolder")->text());
    tree->setCurrentIndex(model->PathIndex(Dir("two")));

    // a drag of the list onto the tree removes the selected entry (after the question)
    EXPECT_TRUE(form.ShellTreeViewDragOver(List()));
    EXPECT_FALSE(form.ShellTreeViewDragOver(tree));
    RemovalAnswer = mrNo;
    form.ShellTreeViewDragDrop(List());
    EXPECT_EQ(0, form.Task.Folders.Count());

    // a folder of another program dropped on the tree is a drop on the window: it is added, and the
    // tree moves no file
    Drop(tree->viewport(), {Dir("one")});
    ASSERT_EQ(1, form.Task.Folders.Count());
    EXPECT_EQ(Dir("one"), form.Task.Folders[0].SPath);
    EXPECT_TRUE(fs::exists(Dir("one/a.txt")));
}

TEST_F(BackupFormFoldersTest, AFolderThatIsALinkShowsTheLinkPicture)
{
    fs::create_directory_symlink(Dir("three"), Dir("link-to-three"));
    auto* model = qobject_cast<TShellFolderModel*>(form.ShellTreeView->model());
    ASSERT_NE(nullptr, model);
    // the file model reads the folder on its own thread
    const QModelIndex data = model->PathIndex(sandbox.Path("data"));
    model->fetchMore(data);
    ASSERT_TRUE(WaitFor([&] { return model->rowCount(data) == 5; }));
    const QModelIndex link = model->PathIndex(Dir("link-to-three"));
    const QModelIndex plain = model->PathIndex(Dir("three"));
    ASSERT_TRUE(link.isValid() && plain.isValid());
    EXPECT_TRUE(model->IsLink(link));
    EXPECT_FALSE(model->IsLink(plain));
    EXPECT_NE(Picture(plain), Picture(link)) << "the link has its arrow";
    EXPECT_EQ(Picture(plain), Picture(model->PathIndex(Dir("two")))) << "folders look alike";
}

TEST_F(BackupFormFoldersTest, TheTreeMenuAddsTheSelectedFolderAndF6ReadsItsFolderAnew)
{
    W<QTabWidget>("pcTools")->setCurrentWidget(W<QWidget>("tsToolDirs"));
    QTreeView* tree = form.ShellTreeView;
    auto* model = qobject_cast<TShellFolderModel*>(tree->model());
    tree->setCurrentIndex(model->PathIndex(Dir("zeta")));
    auto* menu = W<QMenu>("pmShellTree");
    ASSERT_NE(nullptr, menu);
    menu->findChild<QAction*>("itAddToTask")->trigger();
    ASSERT_EQ(1, form.Task.Folders.Count());
    EXPECT_TRUE(IsSameDirectory(Dir("zeta"), form.Task.Folders[0].SPath));

    // F6 on the tree: the folder is read (a folder made meanwhile shows) and brought into view
    const QPersistentModelIndex data = model->PathIndex(sandbox.Path("data"));
    tree->setCurrentIndex(data);
    fs::create_directories(Dir("new-one"));
    tree->scrollToTop();
    ASSERT_TRUE(WaitFor([&] { return !tree->viewport()->rect().intersects(tree->visualRect(data)); }));
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_F6);
    EXPECT_TRUE(tree->viewport()->rect().intersects(tree->visualRect(data)));
    EXPECT_TRUE(WaitFor([&] { return model->rowCount(data) == 5; })) << model->rowCount(data);
    EXPECT_EQ(QStringLiteral("F6"), menu->findChild<QAction*>("itUpdateTree")->shortcut().toString());
}

TEST_F(BackupFormFoldersTest, TheTreeOffersTheUserFoldersAsLibraries)
{
    for (const char* dir : {"home/Docs/old", "home/Down"})
        fs::create_directories(sandbox.Path(dir));
    WriteFileBytes(sandbox.Path("home/.config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                                "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
                                                                "XDG_DOWNLOAD_DIR=\"$HOME/Down\"\n"
                                                                "XDG_MUSIC_DIR=\"$HOME/Gone\"\n");
    TFolderForm f;
    auto d = std::make_unique<TRecordingDialogs>(&f);
    TRecordingDialogs* answers = d.get();
    f.SetDialogs(std::move(d));
    f.Task.BuZiel = sandbox.Path("dest");
    f.ShowTask();
    f.show();
    Find<QTabWidget>(&f, "pcTools")->setCurrentWidget(Find<QWidget>(&f, "tsToolDirs"));
    QTreeView* tree = f.ShellTreeView;
    auto* model = qobject_cast<TShellFolderModel*>(tree->model());
    // the libraries follow the file system at the top of the tree (which its own thread reads)
    ASSERT_TRUE(WaitFor([&] { return model->rowCount() == 5; }));
    std::map<std::string, QPersistentModelIndex> libraries;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex i = model->index(r, 0);
        if (model->IsLibrary(i))
            libraries[i.data().toString().toStdString()] = i;
        else
            EXPECT_EQ("/", model->FilePath(i));
    }
    ASSERT_EQ(4u, libraries.size());
    for (const char* name : {"Desktop", "Docs", "Down", "Gone"})
        ASSERT_EQ(1u, libraries.count(name)) << name;
    EXPECT_FALSE(model->hasChildren(libraries["Docs"])) << "a library is no folder of the tree";
    auto* edit = Find<QLineEdit>(&f, "edFolder");
    auto* add = Find<QPushButton>(&f, "AddBtn");

    // a library stands for its folder; one whose folder is gone cannot be added
    tree->setCurrentIndex(libraries["Gone"]);
    EXPECT_FALSE(add->isEnabled());
    QTest::keyClicks(edit, "x");
    EXPECT_TRUE(add->isEnabled()) << "a folder typed by hand can be added";
    tree->setCurrentIndex(libraries["Gone"]);
    tree->setCurrentIndex(libraries["Down"]);
    tree->setCurrentIndex(libraries["Gone"]);
    EXPECT_FALSE(add->isEnabled());
    tree->setCurrentIndex(libraries["Docs"]);
    EXPECT_EQ(QString::fromStdString(sandbox.Path("home/Docs")), edit->text());
    ASSERT_TRUE(add->isEnabled());
    add->click();
    ASSERT_EQ(1, f.Task.Folders.Count());
    EXPECT_TRUE(IsSameDirectory(sandbox.Path("home/Docs"), f.Task.Folders[0].SPath));

    // several nodes: their folders are offered in the list dialog; a library dragged carries its folder
    tree->selectionModel()->select(libraries["Down"],
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    tree->selectionModel()->select(libraries["Gone"],
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(QStringLiteral("3 directories selected!"), edit->text());
    std::unique_ptr<QMimeData> mime(model->mimeData({libraries["Down"]}));
    ASSERT_EQ(1, mime->urls().size());
    EXPECT_EQ(QString::fromStdString(sandbox.Path("home/Down")), mime->urls().front().toLocalFile());
    answers->Ticks = {1};
    add->click();
    ASSERT_EQ(2u, answers->Offered.size()) << "the library whose folder is gone offers nothing";
    ASSERT_EQ(2, f.Task.Folders.Count());

    const std::string file = sandbox.Path("libraries.buj");
    ASSERT_TRUE(f.Editor().SaveAsNewTask(file));
    TTaskSettings loaded;
    TTaskFileReport report;
    ASSERT_TRUE(LoadTask(loaded, file, true, iaNone, report));
    std::set<std::string> names;
    for (const auto& e : loaded.Folders) {
        std::string path = e->SPath;
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        names.insert(fs::path(path).filename().string());
    }
    EXPECT_EQ((std::set<std::string>{"Docs", "Down"}), names);
    f.hide();
}

// A source folder that vanished: selecting it finds it gone (the line is disabled and the selection
// goes back); adding a folder that is not there is refused with a message; the task keeps both lines.
TEST_F(BackupFormFoldersTest, AFolderThatVanishedIsShownAsGoneAndNothingIsAddedForOneThatIsNotThere)
{
    Add(Dir("one"));
    Add(Dir("two"));
    fs::rename(Dir("two"), Dir("two-gone"));
    List()->setCurrentRow(0);
    List()->setCurrentRow(1);
    EXPECT_FALSE(form.Task.Folders[1].IsAvailable);
    EXPECT_FALSE(List()->item(1)->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(0, List()->currentRow()) << "the selection goes back to the folder shown before";
    EXPECT_TRUE(Item("pmiRemove")->isEnabled());

    dialogs->Errors.clear();
    Add(Dir("never"));
    ASSERT_EQ(1u, dialogs->Errors.size());
    EXPECT_EQ("Directory \"" + Dir("never") + "\" not found!", dialogs->Errors[0]);
    EXPECT_EQ(2, form.Task.Folders.Count());
    const TTaskSettings t = SaveAndReload();
    ASSERT_EQ(2, t.Folders.Count());
    EXPECT_EQ(Dir("two"), t.Folders[1].SPath);
}

// A source folder inside the destination would back up the backup with the full paths: saving is
// refused with the message and writes no file.
TEST_F(BackupFormFoldersTest, ASourceInsideTheDestinationIsRefusedAndNothingIsSaved)
{
    BuildTree(sandbox.Root() / "dest", {{"inner/x.txt", "x"}});
    W<QAbstractButton>("rbOrigin")->click();
    Add(Dir("one"));
    Add(sandbox.Path("dest/inner"));
    ASSERT_EQ(2, form.Task.Folders.Count());
    form.Task.ActTaskName = sandbox.Path("task.buj");
    dialogs->Errors.clear();
    form.SaveTaskItemClick();
    ASSERT_EQ(1u, dialogs->Errors.size());
    EXPECT_EQ("Overlapping of source and destination directories is not allowed!", dialogs->Errors[0]);
    EXPECT_FALSE(fs::exists(sandbox.Path("task.buj")));
    EXPECT_EQ(esChanged, form.Task.EditStatus);
    // without it the task saves
    List()->setCurrentRow(1);
    dialogs->Answers = {true};
    Press("RemBtn");
    form.SaveTaskItemClick();
    EXPECT_TRUE(fs::exists(sandbox.Path("task.buj")));
    EXPECT_EQ(esSaved, form.Task.EditStatus);
}

// --- screenshots

void FolderPageShot(const TScreenshotSaver& save)
{
    Sandbox sandbox;
    BuildTree(sandbox.Root() / "home", {{"Documents/Letters/a.txt", "letter"},
                                        {"Documents/Reports/b.pdf", std::string(40000, 'x')},
                                        {"Pictures/Holiday/c.jpg", std::string(900000, 'y')},
                                        {"Pictures/portrait.png", std::string(250000, 'z')},
                                        {"Projects/notes.md", "n"},
                                        {"Projects/plan.txt", "p"}});
    // a folder that is a link shows the link picture in the folder tree
    fs::create_directory_symlink(sandbox.Path("home/Projects"), sandbox.Path("home/Shared"));
    TBackupForm form;
    form.Task.ActTaskName = "/home/user/Tasks/Documents.buj";
    form.Task.BuZiel = "/media/backup/Vastrel";
    form.Task.EditStatus = esSaved;
    auto add = [&](const std::string& path, TSubDirMode mode, bool available) {
        auto entry = std::make_unique<TExtensionList>(form.Task.NewPeriod, mode);
        entry->SPath = entry->VPath = path;
        entry->IsAvailable = available;
        entry->Selected = true;
        entry->DoUpdate = available;
        if (mode == sdmFiles) {
            entry->FFilter.SetMode(fmInclude);
            entry->FFilter.SetFilter("notes.md|plan.txt");
        }
        form.Task.Folders.Add(std::move(entry));
    };
    add(sandbox.Path("home/Documents/"), sdmNormal, true);
    add(sandbox.Path("home/Pictures/"), sdmNormal, true);
    add(sandbox.Path("home/Projects/"), sdmFiles, true);
    add("/media/usb-stick/Music/", sdmNormal, false);
    form.Task.Folders[1].SubDirList.Add(sandbox.Path("home/Pictures/Holiday/"));
    form.ShowTask();
    form.show();
    form.SelectedDirBox->setCurrentRow(1);
    auto* tree = Find<QTreeWidget>(&form, "DirTreeView");
    WaitFor([&] { return tree->topLevelItemCount() == 1 && tree->topLevelItem(0)->childCount() >= 1; });
    auto* shell = Find<QTreeView>(&form, "ShellTreeView");
    auto* folders = qobject_cast<TShellFolderModel*>(shell->model());
    const QModelIndex home = folders->PathIndex(sandbox.Path("home"));
    WaitFor([&] { return folders->rowCount(home) == 4; });
    shell->scrollTo(folders->PathIndex(sandbox.Path("home/Shared")), QAbstractItemView::PositionAtCenter);
    save(&form);
}

const TScreenshotShow folderPageShot("backupform-folders", FolderPageShot);

} // namespace
