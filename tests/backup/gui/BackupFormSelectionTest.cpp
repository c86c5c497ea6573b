// The task editor's selection pages driven through their controls: the page "Files", the sub-folder
// tree (with a listing that hangs, as a mount that does not answer), the file-type lists and the named
// type lists, and the previews; each setting is saved and read back from the task file.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <utility>

#include "backup/SubDirTree.h"
#include "backup/TaskFile.h"
#include "backup/TaskFileSections.h"
#include "backup/gui/BackupForm.h"
#include "backup/gui/EditorDialogs.h"
#include "backup/gui/PreviewDlg.h"
#include "foundation/IniFileUtils.h"
#include "foundation/QvUtilsTexts.h"
#include "foundation/gui/FilterDlg.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "support/Files.h"
#include "support/Sandbox.h"
#include "support/TestGate.h"
#include "support/ThreadState.h"
#include "support/TreeBuilder.h"
#include "support/gui/GuiTestUtil.h"
#include "support/gui/Screenshots.h"

namespace fs = std::filesystem;

namespace {

class TFileDialogs : public TEditorDialogs
{
public:
    using TEditorDialogs::TEditorDialogs;
    std::string TypeListFile;
    bool ChooseTypeListFile(bool, const std::string&, const std::string&, std::string& file) override
    {
        if (TypeListFile.empty())
            return false;
        file = TypeListFile;
        return true;
    }
};

// A listing that blocks on one folder until it is released, like a mount that does not answer.
class TGateLister : public IFolderLister, public TTestGate
{
public:
    std::vector<TFolderItem> ListFolders(const std::string& path) override
    {
        return Pass(path.ends_with("/") ? path : path + "/", [&] { return FDisk.ListFolders(path); });
    }

private:
    TDiskFolderLister FDisk;
};

// 100,000 sub-folders in one folder, without making them on the disk. Half way through it waits until
// it is let go on, so that a test can look at the window while the read is under way.
class TWideLister : public IFolderLister
{
public:
    std::vector<TFolderItem> ListFolders(const std::string&) override
    {
        std::vector<TFolderItem> items;
        items.reserve(100000);
        for (int i = 0; i < 100000; ++i) {
            if (i == 50000) {
                std::unique_lock<std::mutex> lock(FLock);
                ReadThread = std::this_thread::get_id();
                Halfway = true;
                // a test that fails before it lets the read go on must not leave the thread behind
                FGo.wait_for(lock, std::chrono::minutes(2), [this] { return FGoOn; });
            }
            items.push_back({"folder" + std::to_string(i), false, ""});
        }
        return items;
    }
    void GoOn()
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FGoOn = true;
        FGo.notify_all();
    }
    std::atomic<bool> Halfway{false};
    std::thread::id ReadThread;

private:
    std::mutex FLock;
    std::condition_variable FGo;
    bool FGoOn = false;
};

class BackupFormSelectionTest : public SandboxTest
{
protected:
    void SetUp() override
    {
        BuildTree(sandbox.Root() / "src", {{"a/a1/f.txt", "1"},
                                           {"a/a2/g.txt", "22"},
                                           {"b/h.tmp", "333"},
                                           {"top.txt", "4444"},
                                           {".hidden.txt", "55555"}});
        fs::create_directories(sandbox.Path("dest"));
        auto d = std::make_unique<TFileDialogs>(&form);
        dialogs = d.get();
        form.SetDialogs(std::move(d));
        ClearMsgDialogLog();
        // the filter dialog keeps its history where an editor of an earlier test may have pointed it
        SetFilterDialogIni("", "");
        root = sandbox.Path("src/");
        for (const char* dir : {"src/", "src/a/"}) {
            auto entry = std::make_unique<TExtensionList>(form.Task.NewPeriod, sdmNormal);
            entry->SPath = entry->VPath = sandbox.Path(dir);
            entry->Selected = true;
            entry->IsAvailable = true; // the folder is there, as loading a task finds
            form.Task.Folders.Add(std::move(entry));
        }
        form.Task.BuZiel = sandbox.Path("dest");
    }
    void Show()
    {
        form.ShowTask();
        form.show();
    }
    void TearDown() override
    {
        form.hide();
        ClearMsgDialogLog();
    }
    template <typename T> T* W(const char* name) { return Expect<T>(&form, name); }
    void Click(const char* name) { ClickAsUser(&form, name); }
    void Line(int row) { W<QListWidget>("SelectedDirBox")->setCurrentRow(row); }
    void Page(const char* page) { W<QTabWidget>("pcSelection")->setCurrentWidget(W<QWidget>(page)); }
    TTaskSettings SaveAndReload()
    {
        const std::string file = sandbox.Path("task.buj");
        EXPECT_TRUE(form.Editor().SaveAsNewTask(file));
        TTaskSettings loaded;
        TTaskFileReport report;
        EXPECT_TRUE(LoadTask(loaded, file, true, iaNone, report));
        return loaded;
    }
    QTreeWidgetItem* Child(QTreeWidgetItem* parent, const char* text)
    {
        for (int i = 0; i < parent->childCount(); ++i)
            if (parent->child(i)->text(0) == QString::fromUtf8(text))
                return parent->child(i);
        return nullptr;
    }
    // A click on the folder symbol of an item.
    void ClickIcon(QTreeWidget* tree, QTreeWidgetItem* item)
    {
        tree->scrollToItem(item);
        const QRect r = tree->visualItemRect(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(r.left() + 6, r.center().y()));
    }
    TBackupForm form;
    TFileDialogs* dialogs = nullptr;
    std::string root;
};

TEST_F(BackupFormSelectionTest, FilesPageControlsAreSavedAndReadBack)
{
    form.Task.Folders[0].FFilter.SetMode(fmExclude);
    form.Task.Folders[0].FFilter.SetFilter("*.tmp");
    Show();
    Line(1);
    Page("tsFiles");
    // the file-name filter of the entry above
    Click("CopyBtn");
    EXPECT_NE(std::string::npos, W<QLabel>("paFilterMask")->text().toStdString().find("*.tmp"));
    // "Only" and "Not" of one attribute exclude each other
    Click("cbHidInclude");
    Click("cbHidExclude");
    EXPECT_FALSE(W<QCheckBox>("cbHidInclude")->isChecked());
    Click("cbRoInclude");
    // "Between" with an unreadable maximum: refused, the mode is already set
    W<QLineEdit>("edMax")->setText(QStringLiteral("lots"));
    QueueMsgDialogAnswer(mrOk);
    Click("rbSzBetween");
    ASSERT_EQ(1u, MsgDialogLog().size());
    EXPECT_EQ("Invalid size value!", MsgDialogLog()[0].Text);
    EXPECT_EQ(szBetween, form.Task.Folders[1].SizeLimits.Mode);
    EXPECT_TRUE(W<QLabel>("lbAnd")->isVisible());
    W<QLineEdit>("edMax")->setText(QStringLiteral("2 MiB"));
    emit W<QLineEdit>("edMax")->editingFinished();
    W<QLineEdit>("edMin")->setText(QStringLiteral("1024"));
    emit W<QLineEdit>("edMin")->editingFinished();
    EXPECT_EQ(QString::fromStdString(FormatSize(false, 1024)), W<QLineEdit>("edMin")->text());
    // a time period: the dates are stored by "Apply settings"
    auto* slot = W<QComboBox>("cbTimeSlot");
    slot->setCurrentIndex(tmSpan);
    emit slot->activated(tmSpan);
    EXPECT_TRUE(W<QWidget>("lbTo")->isVisible());
    auto* from = W<QDateTimeEdit>("FromDate");
    auto* to = W<QDateTimeEdit>("ToDate");
    to->setDate(QDate(2024, 3, 1));
    from->setDate(QDate(2024, 5, 1));
    EXPECT_EQ(QDate(2024, 5, 1), to->date()) << "the end follows a later start";
    to->setDate(QDate(2024, 6, 30));
    Click("rbCreated");
    Click("bbApplyTimeslot");
    EXPECT_EQ(esChanged, form.Task.EditStatus);

    const TTaskSettings t = SaveAndReload();
    const TExtensionList& e = t.Folders[1];
    EXPECT_EQ(fmExclude, e.FFilter.Mode());
    EXPECT_EQ("*.tmp", e.FFilter.GetFilter());
    EXPECT_EQ(amExclude, e.Attributes.Hidden);
    EXPECT_EQ(amInclude, e.Attributes.ReadOnly);
    EXPECT_EQ(amIgnore, e.Attributes.Archive);
    EXPECT_EQ(szBetween, e.SizeLimits.Mode);
    EXPECT_EQ(1024, e.SizeLimits.MinSize);
    EXPECT_EQ(int64_t(2) << 20, e.SizeLimits.MaxSize);
    EXPECT_EQ(tmSpan, e.TmPeriod.Mode);
    EXPECT_EQ(trCreate, e.TmPeriod.TmRef);
    EXPECT_EQ(static_cast<TDateTime>(QDate(1899, 12, 30).daysTo(QDate(2024, 5, 1))), e.TmPeriod.Dat1);
    EXPECT_EQ(static_cast<TDateTime>(QDate(1899, 12, 30).daysTo(QDate(2024, 6, 30))), e.TmPeriod.Dat2);
}

// The controls of the page "Files" and of the folder list that the test above leaves out, each made in
// the window and found under its key in the folder's section of the saved task file.
TEST_F(BackupFormSelectionTest, EachFurtherSelectionControlReachesItsKeyInTheTaskFile)
{
    form.Task.Folders[0].TmPeriod.Mode = tmLastDays;
    form.Task.Folders[0].TmPeriod.Days = 14;
    Show();
    Line(1);
    Page("tsFiles");
    const auto slot = [&](int mode) {
        auto* box = W<QComboBox>("cbTimeSlot");
        box->setCurrentIndex(mode);
        emit box->activated(mode);
    };
    struct Row
    {
        std::function<void()> Act;
        const char* Key;
        std::string Value;
    };
    const std::vector<Row> rows = {
        {[&] { Click("cbArcInclude"); }, "Attributes", ""},
        {[&] { Click("cbSysExclude"); }, "Attributes", ""},
        {[&] { Click("cbArcExclude"); }, "Attributes", ""},
        {[&] {
             W<QLineEdit>("edMax")->setText(QStringLiteral("3 KiB"));
             Click("rbSzSmaller");
         },
         "MaxSize", "3072"},
        {[] {}, "SizeMode", "1"},
        {[&] {
             W<QLineEdit>("edMin")->setText(QStringLiteral("10"));
             Click("rbSzLarger");
         },
         "MinSize", "10"},
        {[] {}, "SizeMode", "2"},
        {[&] { Click("rbSzAll"); }, "SizeMode", "0"},
        {[&] {
             slot(tmNewer);
             W<QDateTimeEdit>("FromDate")->setDate(QDate(2024, 2, 3));
             Click("bbApplyTimeslot");
         },
         "TimeMode", "1"},
        {[&] { Click("rbBoth"); }, "UseCreationTime", "2"},
        {[&] {
             slot(tmOlder);
             W<QDateTimeEdit>("ToDate")->setDate(QDate(2025, 4, 5));
             Click("bbApplyTimeslot");
         },
         "TimeMode", "2"},
        {[&] {
             EXPECT_EQ(static_cast<TDateTime>(QDate(1899, 12, 30).daysTo(QDate(2025, 4, 5))),
                       form.Task.Folders[1].TmPeriod.Dat2);
             Click("CopyTimeBtn");
         },
         "TimeMode", "5"},
        {[] {}, "Days", "14"},
        {[&] {
             Page("tsSubDirs");
             Click("rbIncludeDirs");
         },
         "IncludeDirs", "1"},
        {[&] { Click("rbExcludeDirs"); }, "IncludeDirs", "0"},
        {[&] { W<QListWidget>("SelectedDirBox")->item(1)->setCheckState(Qt::Unchecked); }, "Enabled", "0"},
    };
    const std::string file = sandbox.Path("task.buj");
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.Key) + " " + row.Value);
        row.Act();
        ASSERT_TRUE(form.Editor().SaveAsNewTask(file));
        if (!row.Value.empty()) {
            auto ini = TUnicodeIniFile::CreateForRead(file);
            EXPECT_EQ(row.Value, ini.ReadString(taskfile::FolderSectionName(1), row.Key, "(none)"));
        }
    }
    const TTaskSettings t = SaveAndReload();
    const TExtensionList& e = t.Folders[1];
    EXPECT_EQ(amExclude, e.Attributes.Archive);
    EXPECT_EQ(amExclude, e.Attributes.System);
    EXPECT_EQ(amIgnore, e.Attributes.Hidden);
    EXPECT_EQ(t.Folders[0].TmPeriod.Dat2, e.TmPeriod.Dat2) << "the whole time slot is copied";
    EXPECT_EQ(tmLastDays, e.TmPeriod.Mode) << "copied from the folder above";
    EXPECT_FALSE(e.Selected);
    EXPECT_TRUE(t.Folders[0].Selected);
}

TEST_F(BackupFormSelectionTest, TimeSlotShowsWhatEachModeNeeds)
{
    form.Task.LastBackupTime = 45000.5;
    Show();
    Page("tsFiles");
    auto* slot = W<QComboBox>("cbTimeSlot");
    for (int mode : {tmLastDays, tmToday, tmUpdate}) {
        slot->setCurrentIndex(mode);
        emit slot->activated(mode);
        EXPECT_EQ(mode == tmLastDays, W<QWidget>("reDays")->isVisible()) << mode;
        EXPECT_EQ(mode != tmUpdate, W<QWidget>("bbApplyTimeslot")->isVisible()) << mode;
        EXPECT_EQ(mode == tmUpdate, W<QWidget>("lbSince")->isVisible()) << mode;
    }
    EXPECT_EQ(QStringLiteral("2023-03-15 12:00"), W<QLabel>("lbSince")->text());
    // "Today from": the picked time is stored at once, in whole minutes
    slot->setCurrentIndex(tmToday);
    emit slot->activated(tmToday);
    W<QDateTimeEdit>("FromDate")->setTime(QTime(7, 30));
    EXPECT_DOUBLE_EQ(450.0 / 1440.0, form.Task.Folders[0].TmPeriod.DayTime);
    slot->setCurrentIndex(tmLastDays);
    emit slot->activated(tmLastDays);
    W<QSpinBox>("reDays")->setValue(14);
    Click("bbApplyTimeslot");
    const TTaskSettings t = SaveAndReload();
    EXPECT_EQ(tmLastDays, t.Folders[0].TmPeriod.Mode);
    EXPECT_EQ(14, t.Folders[0].TmPeriod.Days);
}

TEST_F(BackupFormSelectionTest, FilterButtonOpensTheFilterDialogOnTheEntry)
{
    Show();
    Page("tsFiles");
    std::string title;
    WhenModal([&](QWidget* dlg) {
        ASSERT_NE(nullptr, dlg);
        title = dlg->windowTitle().toStdString();
        static_cast<QDialog*>(dlg)->reject();
    });
    Click("FilterBtn");
    EXPECT_EQ("Filter for filenames", title);
    EXPECT_NE(esChanged, form.Task.EditStatus) << "cancelled: nothing changed";
}

TEST_F(BackupFormSelectionTest, TheTreeStaysUsableWhileAFolderDoesNotAnswer)
{
    auto lister = std::make_shared<TGateLister>();
    lister->Block(root + "a/");
    form.SetFolderLister(lister);
    Show();
    auto* tree = W<QTreeWidget>("DirTreeView");
    ASSERT_TRUE(WaitFor([&] { return tree->topLevelItemCount() == 1 && Child(tree->topLevelItem(0), "a"); }));
    QTreeWidgetItem* top = tree->topLevelItem(0);
    QTreeWidgetItem* a = Child(top, "a");
    a->setExpanded(true);
    ASSERT_TRUE(WaitFor([&] { return lister->Waiting == 1; }));
    EXPECT_EQ(QStringLiteral("Reading ..."), a->child(0)->text(0));
    // the window goes on: a timer fires and another folder is tagged
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    ASSERT_TRUE(WaitFor([&] { return fired; }));
    ClickIcon(tree, Child(top, "b"));
    EXPECT_EQ(std::vector<std::string>{root + "b/"}, form.Task.Folders[0].SubDirList.Items());
    // the answer comes late and is shown
    lister->Release();
    ASSERT_TRUE(WaitFor([&] { return Child(a, "a2") != nullptr; }));
    ClickIcon(tree, Child(a, "a2"));
    EXPECT_EQ((std::vector<std::string>{root + "a/a2/", root + "b/"}),
              form.Task.Folders[0].SubDirList.Items());
    // clicking the name beside the symbol tags nothing
    const QRect r = tree->visualItemRect(Child(a, "a1"));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(r.right() - 2, r.center().y()));
    EXPECT_EQ(2, form.Task.Folders[0].SubDirList.Count());
    Click("rbIncludeDirs");
    const TTaskSettings t = SaveAndReload();
    EXPECT_TRUE(t.Folders[0].IncludeDirs);
    EXPECT_EQ((std::vector<std::string>{root + "a/a2/", root + "b/"}), t.Folders[0].SubDirList.Items());
}

TEST(BackupFormSelectionHangTest, TheEditorCanCloseWhileAListingHangs)
{
    Sandbox sandbox;
    fs::create_directories(sandbox.Path("src/a"));
    auto lister = std::make_shared<TGateLister>();
    lister->Block(sandbox.Path("src/"));
    {
        TBackupForm form;
        form.SetFolderLister(lister);
        auto entry = std::make_unique<TExtensionList>(form.Task.NewPeriod, sdmNormal);
        entry->SPath = sandbox.Path("src/");
        entry->IsAvailable = true; // the folder is there, as loading a task finds
        form.Task.Folders.Add(std::move(entry));
        form.ShowTask();
        ASSERT_TRUE(WaitFor([&] { return lister->Waiting >= 1; }));
    }
    // the listing returns after the editor is gone and is dropped
    lister->Release();
    ASSERT_TRUE(WaitFor([&] { return lister->Waiting == 0 && lister->Done >= 1; }));
    ProcessPendingEvents();
}

TEST(BackupFormSelectionHangTest, TheEditorWaitsForQueriesThatReturnWhileItCloses)
{
    Sandbox sandbox;
    fs::create_directories(sandbox.Path("src/a"));
    fs::create_directories(sandbox.Path("dest"));
    auto lister = std::make_shared<TGateLister>();
    lister->Block(sandbox.Path("src/"));
    auto destination = std::make_shared<TTestGate>();
    destination->Block(sandbox.Path("dest"));
    auto form = std::make_unique<TBackupForm>();
    form->SetFolderLister(lister);
    form->SetDestinationProbe([destination](const std::string& path) {
        return destination->Pass(path, [] { return TBackupForm::TDestinationFacts(); });
    });
    auto entry = std::make_unique<TExtensionList>(form->Task.NewPeriod, sdmNormal);
    entry->SPath = sandbox.Path("src/");
    entry->IsAvailable = true; // the folder is there, as loading a task finds
    form->Task.Folders.Add(std::move(entry));
    form->Task.BuZiel = sandbox.Path("dest");
    form->ShowTask();
    ASSERT_TRUE(WaitFor([&] { return lister->Waiting >= 1 && destination->Waiting == 1; }));
    const int listings = lister->Waiting;
    // both answers come while the editor goes (its thread waits): it goes only after they returned, so
    // that no worker runs on while the program ends
    const pid_t window = CurrentThreadId();
    std::thread answer([&] {
        WaitFor([&] { return ThreadIsBlocked(window); });
        lister->Release();
        destination->Release();
    });
    form.reset();
    const int listed = lister->Done, asked = destination->Done;
    answer.join();
    EXPECT_EQ(listings, listed);
    EXPECT_EQ(1, asked);
    ProcessPendingEvents();
}

TEST_F(BackupFormSelectionTest, AVeryWideFolderIsReadWhileTheWindowGoesOnAndFillsTheTree)
{
    auto lister = std::make_shared<TWideLister>();
    form.SetFolderLister(lister);
    Show();
    auto* tree = W<QTreeWidget>("DirTreeView");
    ASSERT_TRUE(WaitFor([&] { return lister->Halfway.load(); }));
    // The read is half done on a thread of its own; the window's event loop runs meanwhile: a timer
    // fires and the selection pages change.
    EXPECT_NE(std::this_thread::get_id(), lister->ReadThread);
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    ASSERT_TRUE(WaitFor([&] { return fired; }));
    Page("tsFiles");
    EXPECT_EQ(W<QWidget>("tsFiles"), W<QTabWidget>("pcSelection")->currentWidget());
    Page("tsSubDirs");
    ASSERT_EQ(1, tree->topLevelItemCount());
    EXPECT_LT(tree->topLevelItem(0)->childCount(), 2) << "nothing of the folder shown before it is read";
    lister->GoOn();
    ASSERT_TRUE(
        WaitFor([&] { return tree->topLevelItem(0)->childCount() == 100000; }, std::chrono::seconds(60)));
    EXPECT_EQ(QStringLiteral("folder0"), tree->topLevelItem(0)->child(0)->text(0));
    ClickIcon(tree, tree->topLevelItem(0));
    EXPECT_EQ(100000, form.Task.Folders[0].SubDirList.Count());
}

TEST_F(BackupFormSelectionTest, DirectoryFiltersTagFoldersAndAreSaved)
{
    form.Task.MaskExprs.SetCommaText("a1,#(bad");
    Show();
    auto* list = W<QListWidget>("DirFilterList");
    ASSERT_EQ(2, list->count());
    list->item(0)->setSelected(true);
    Click("ApplyDirFilterBtn");
    EXPECT_EQ(std::vector<std::string>{root + "a/a1/"}, form.Task.Folders[0].SubDirList.Items());
    EXPECT_EQ("a1", form.Task.Folders[0].DirMask.CommaText());
    TTaskSettings t = SaveAndReload();
    EXPECT_EQ("a1", t.Folders[0].DirMask.CommaText());
    EXPECT_EQ("a1,#(bad", t.MaskExprs.CommaText());
    list->clearSelection();
    list->item(0)->setSelected(true);
    Click("RemDirFilterBtn");
    EXPECT_TRUE(form.Task.Folders[0].SubDirList.Empty());
    EXPECT_TRUE(form.Task.Folders[0].DirMask.Empty());
}

// Filters that are no valid expression or mask are refused with a message and change nothing: the
// directory filter is not applied (nor stored with the folder), the file-name filter keeps its value.
TEST_F(BackupFormSelectionTest, IllegalFiltersAreRefusedAndNothingIsStored)
{
    form.Task.MaskExprs.SetCommaText("a1,#(bad");
    form.Task.Folders[0].FFilter.SetMode(fmExclude);
    form.Task.Folders[0].FFilter.SetFilter("*.tmp");
    Show();
    auto* list = W<QListWidget>("DirFilterList");
    ASSERT_EQ(2, list->count());
    list->item(0)->setSelected(true);
    Click("ApplyDirFilterBtn");
    ASSERT_EQ("a1", form.Task.Folders[0].DirMask.CommaText());
    form.SetEditStatus(esSaved);

    // the bad expression with a good one: neither is applied
    list->item(1)->setSelected(true);
    QueueMsgDialogAnswer(mrOk);
    Click("ApplyDirFilterBtn");
    ASSERT_EQ(1u, MsgDialogLog().size());
    EXPECT_EQ("Illegal regular expression!\r\n#(bad", MsgDialogLog()[0].Text);
    EXPECT_EQ("a1", form.Task.Folders[0].DirMask.CommaText());
    EXPECT_EQ(std::vector<std::string>{root + "a/a1/"}, form.Task.Folders[0].SubDirList.Items());
    EXPECT_EQ(esSaved, form.Task.EditStatus);

    // a bad expression and a bad mask typed in the filter dialog: refused there, the filter stays
    Page("tsFiles");
    for (const auto& [regular, text] : {std::pair{true, "(bad"}, std::pair{false, "*.txt|[ab*"}}) {
        ClearMsgDialogLog();
        QueueMsgDialogAnswer(mrOk);
        bool stayedOpen = false;
        WhenModal([&, regular = regular, text = text](QWidget* dlg) {
            ASSERT_NE(nullptr, dlg);
            Find<QRadioButton>(dlg, "IncMaskBtn")->setChecked(true);
            Find<QCheckBox>(dlg, "RegExpCB")->setChecked(regular);
            Find<QComboBox>(dlg, "cbFilter")->setEditText(QString::fromUtf8(text));
            static_cast<QDialog*>(dlg)->accept();
            stayedOpen = dlg->isVisible();
            static_cast<QDialog*>(dlg)->reject();
        });
        Click("FilterBtn");
        EXPECT_TRUE(stayedOpen) << text;
        ASSERT_EQ(1u, MsgDialogLog().size()) << text;
        EXPECT_EQ(0u, MsgDialogLog()[0].Text.find("Invalid filter mask!")) << MsgDialogLog()[0].Text;
        EXPECT_EQ(fmExclude, form.Task.Folders[0].FFilter.Mode()) << text;
        EXPECT_EQ("*.tmp", form.Task.Folders[0].FFilter.GetFilter()) << text;
        EXPECT_EQ(esSaved, form.Task.EditStatus) << text;
    }
    const TTaskSettings t = SaveAndReload();
    EXPECT_EQ("a1", t.Folders[0].DirMask.CommaText());
    EXPECT_EQ("*.tmp", t.Folders[0].FFilter.GetFilter());
}

TEST_F(BackupFormSelectionTest, NamedTypeListsAreMadeSavedRemovedAndLoaded)
{
    form.Task.Folders[0].InclMode = buInclude;
    form.Task.Folders[0].Include.SetCommaText("TXT,DOC");
    form.Task.Folders[1].InclMode = buExclude;
    Show();
    W<QTabWidget>("pcTools")->setCurrentWidget(W<QWidget>("tsToolTypes"));
    WhenModal([](QWidget* dlg) {
        ASSERT_NE(nullptr, dlg);
        Find<QLineEdit>(dlg, "TextFeld")->setText(QStringLiteral("Texts"));
        static_cast<QDialog*>(dlg)->accept();
    });
    Click("NeuFilterBtn");
    ASSERT_EQ(1, form.FilterListCount());
    EXPECT_EQ("Texts", form.FilterListName(0));
    EXPECT_EQ(2, W<QListWidget>("TypenListe")->count());
    EXPECT_EQ(QStringLiteral("only these file types"), W<QLabel>("FilterTyp")->text());

    dialogs->TypeListFile = sandbox.Path("texts.but");
    Click("SaveFilterBtn");
    ASSERT_TRUE(fs::exists(dialogs->TypeListFile));
    QueueMsgDialogAnswer(mrYes);
    Click("DelFilter");
    EXPECT_EQ(0, form.FilterListCount());
    EXPECT_EQ(0, W<QListWidget>("TypenListe")->count());
    Click("LoadFilterBtn");
    ASSERT_EQ(1, form.FilterListCount());
    EXPECT_EQ("TXT,DOC", form.FilterList(0).Include.CommaText());

    // applied to the second folder, which keeps its own name filter
    form.Task.Folders[1].FFilter.SetMode(fmInclude);
    form.Task.Folders[1].FFilter.SetFilter("a*");
    const std::string nameFilter = form.Task.Folders[1].FFilter.GetFilter();
    Line(1);
    W<QTabWidget>("pcTools")->setCurrentWidget(W<QWidget>("tsToolTypes"));
    Click("UseFilter");
    const TTaskSettings t = SaveAndReload();
    EXPECT_EQ(buInclude, t.Folders[1].InclMode);
    EXPECT_EQ("TXT,DOC", t.Folders[1].Include.CommaText());
    EXPECT_EQ(nameFilter, t.Folders[1].FFilter.GetFilter());
}

TEST_F(BackupFormSelectionTest, TypeListsSortByTheClickedColumn)
{
    TExtensionList& e = form.Task.Folders[0];
    e.Exclude.SetCommaText("JPG,AVI,TXT");
    e.Exclude.Data(0).FileCount = 5;
    e.Exclude.Data(0).SizeCount = 4000;
    e.Exclude.Data(1).FileCount = 1;
    e.Exclude.Data(1).SizeCount = 900000000;
    e.Exclude.Data(2).FileCount = 9;
    e.Exclude.Data(2).SizeCount = 10;
    Show();
    Page("tsTypes");
    auto* view = W<QTreeWidget>("lvExclude");
    auto order = [&] {
        std::string s;
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            s += view->topLevelItem(i)->text(0).toStdString() + " ";
        return s;
    };
    EXPECT_EQ("AVI JPG TXT ", order());
    emit view->header()->sectionClicked(1);
    EXPECT_EQ("TXT JPG AVI ", order()) << "counts first descending";
    emit view->header()->sectionClicked(1);
    EXPECT_EQ("AVI JPG TXT ", order());
    emit view->header()->sectionClicked(2);
    EXPECT_EQ("AVI JPG TXT ", order());
}

TEST_F(BackupFormSelectionTest, PreviewButtonShowsTheSelectedFiles)
{
    form.Task.Folders[0].InclMode = buExclude;
    form.Task.Folders[0].Exclude.SetCommaText("TMP");
    Show();
    Page("tsFiles");
    int rows = -1;
    std::string title;
    WhenModal([&](QWidget* dlg) {
        ASSERT_NE(nullptr, dlg);
        title = dlg->windowTitle().toStdString();
        rows = static_cast<TShowFilePreview*>(dlg)->FileCount();
        static_cast<QDialog*>(dlg)->reject();
    });
    Click("PreviewBtn");
    EXPECT_NE(std::string::npos, title.find("Preview of backup selection")) << title;
    EXPECT_GT(rows, 0);
}

void ShowSelectionShot(const TScreenshotSaver& save, const char* page, const char* tool, int timeMode)
{
    Sandbox sandbox;
    BuildTree(sandbox.Root() / "Documents", {{"Letters/2024/a.txt", "a"},
                                             {"Letters/2025/b.txt", "b"},
                                             {"Photos/Holiday/c.jpg", "c"},
                                             {"Projects/Vastrel/d.cpp", "d"},
                                             {"Temp/e.tmp", "e"}});
    TBackupForm form;
    form.Task.ActTaskName = "/home/user/Tasks/Documents.buj";
    form.Task.BuZiel = "/media/backup/Vastrel";
    form.Task.MaskExprs.SetCommaText("Temp,cache,#^\\.git$");
    form.Task.LastBackupTime = 45000.5;
    auto entry = std::make_unique<TExtensionList>(form.Task.NewPeriod, sdmNormal);
    entry->SPath = sandbox.Path("Documents/");
    entry->IsAvailable = true; // the folder is there, as loading a task finds
    entry->Selected = true;
    // the counts of the last scan, as a loaded task holds them
    entry->ICount = 3;
    entry->IBytes = 3;
    entry->ECount = 24;
    entry->EBytes = (int64_t(3) << 30) + 5040800;
    entry->SubDirList.Add(sandbox.Path("Documents/Temp/"));
    entry->SubDirList.Add(sandbox.Path("Documents/Letters/2024/"));
    entry->InclMode = buExclude;
    entry->Exclude.SetCommaText("TMP,BAK,ISO,<ohne>");
    entry->Exclude.Data(0).FileCount = 12;
    entry->Exclude.Data(0).SizeCount = 40000;
    entry->Exclude.Data(1).FileCount = 3;
    entry->Exclude.Data(1).SizeCount = 800;
    entry->Exclude.Data(2).FileCount = 2;
    entry->Exclude.Data(2).SizeCount = int64_t(3) << 30;
    entry->Exclude.Data(3).FileCount = 7;
    entry->Exclude.Data(3).SizeCount = 5000000;
    entry->Include.SetCommaText("TXT,JPG,CPP");
    const std::pair<int, int64_t> included[] = {{2, 5300}, {1, 2400000}, {1, 18000}};
    for (int i = 0; i < 3; ++i) {
        entry->Include.Data(i).FileCount = included[i].first;
        entry->Include.Data(i).SizeCount = included[i].second;
        entry->ICount += included[i].first;
        entry->IBytes += included[i].second;
    }
    for (int i = 0; i < 4; ++i) {
        entry->ECount += entry->Exclude.Data(i).FileCount;
        entry->EBytes += entry->Exclude.Data(i).SizeCount;
    }
    entry->TCount = entry->ICount + entry->ECount;
    entry->FFilter.SetMode(fmExclude);
    entry->FFilter.SetFilter("~*|*.swp");
    entry->Attributes.Hidden = amExclude;
    entry->SizeLimits.Mode = szBetween;
    entry->SizeLimits.MinSize = 1024;
    entry->TmPeriod.Mode = static_cast<TTimeMode>(timeMode);
    entry->TmPeriod.Days = 30;
    form.Task.Folders.Add(std::move(entry));
    form.AddFilterList("Pictures", [&] {
        auto l = std::make_unique<TExtensionList>(form.Task.NewPeriod, sdmNormal);
        l->InclMode = buInclude;
        l->Include.SetCommaText("JPG,PNG,GIF,TIF");
        return l;
    }());
    form.ShowTask();
    form.show();
    Find<QTabWidget>(&form, "pcSelection")->setCurrentWidget(Find<QWidget>(&form, page));
    Find<QTabWidget>(&form, "pcTools")->setCurrentWidget(Find<QWidget>(&form, tool));
    auto* tree = Find<QTreeWidget>(&form, "DirTreeView");
    WaitFor([&] { return tree->topLevelItemCount() == 1 && tree->topLevelItem(0)->childCount() >= 4; });
    if (tree->topLevelItemCount() == 1)
        for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i)
            if (tree->topLevelItem(0)->child(i)->text(0) == QStringLiteral("Letters"))
                tree->topLevelItem(0)->child(i)->setExpanded(true);
    WaitFor([&] {
        for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i)
            if (tree->topLevelItem(0)->child(i)->text(0) == QStringLiteral("Letters"))
                return tree->topLevelItem(0)->child(i)->childCount() == 2 &&
                       tree->topLevelItem(0)->child(i)->child(0)->text(0) == QStringLiteral("2024");
        return false;
    });
    save(&form);
}

const TScreenshotShow subDirsShot("backupform-subdirs", [](const TScreenshotSaver& s) {
    ShowSelectionShot(s, "tsSubDirs", "tsToolDirs", tmAll);
});
const TScreenshotShow filesShot("backupform-files", [](const TScreenshotSaver& s) {
    ShowSelectionShot(s, "tsFiles", "tsToolDirs", tmSpan);
});
const TScreenshotShow filesDaysShot("backupform-files-days", [](const TScreenshotSaver& s) {
    ShowSelectionShot(s, "tsFiles", "tsToolDirs", tmLastDays);
});
const TScreenshotShow typesShot("backupform-types", [](const TScreenshotSaver& s) {
    ShowSelectionShot(s, "tsTypes", "tsToolTypes", tmAll);
});

} // namespace
