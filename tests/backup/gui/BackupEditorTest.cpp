// The real task editor driven offscreen: a task made, saved, reloaded, run to a real destination and
// its log shown; the save question on closing; the new-task wizard page by page.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

#include "backup/BackupRun.h"
#include "backup/RunTestUtil.h"
#include "backup/TaskFile.h"
#include "backup/gui/Anzeige.h"
#include "backup/gui/BackupForm.h"
#include "backup/gui/EditorDialogs.h"
#include "backup/gui/PreviewDlg.h"
#include "backup/gui/Wizard.h"
#include "foundation/BuConsts.h"
#include "foundation/IniFileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/gui/ShowMemo.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "support/Files.h"
#include "support/PlatformFakes.h"
#include "support/Shell.h"
#include "support/TestGate.h"
#include "support/TreeBuilder.h"
#include "support/gui/GuiTestUtil.h"
#include "support/gui/Screenshots.h"

namespace fs = std::filesystem;

namespace {

// The program's dialogs, with the file and folder choosers answered from queues.
class TQueuedChoosers : public TEditorDialogs
{
public:
    using TEditorDialogs::TEditorDialogs;
    std::deque<std::string> Folders, Files;
    bool ChooseFolder(const std::string&, const std::string&, std::string& folder) override
    {
        return Pop(Folders, folder);
    }
    bool ChooseTaskFile(TTaskFileDialog, const std::string&, const std::string&, std::string& file) override
    {
        return Pop(Files, file);
    }
    bool ChooseLogFile(const std::string&, const std::string&, std::string& file) override
    {
        return Pop(Files, file);
    }
    std::deque<std::string> Texts;
    std::vector<std::string> TextPrompts;
    bool InputText(const std::string& title, const std::string& prompt, std::string& text) override
    {
        TextPrompts.push_back(title + "|" + prompt);
        return Pop(Texts, text);
    }

private:
    static bool Pop(std::deque<std::string>& q, std::string& out)
    {
        if (q.empty())
            return false;
        out = q.front();
        q.pop_front();
        return !out.empty();
    }
};

class BackupEditorTest : public runtest::RunFrameTest
{
protected:
    void SetUp() override
    {
        RunFrameTest::SetUp();
        savedTaskDir = ActiveTaskDir;
        ActiveTaskDir = sandbox.Path("tasks/");
        fs::create_directories(sandbox.Path("tasks"));
        fs::create_directories(sandbox.Path("dest"));
        for (int i = 0; i < 12; ++i) {
            const std::string name =
                sandbox.Path("src/d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".txt");
            fs::create_directories(fs::path(name).parent_path());
            WriteFileBytes(name, std::string(50 + i, 'x'));
        }
        ProgSettings.ViewSettings.PlaySound = false;
        ProgSettings.ViewSettings.AutoWaitTime = 0;
        ClearMsgDialogLog();
        auto dialogs = std::make_unique<TQueuedChoosers>(&form);
        choosers = dialogs.get();
        form.SetDialogs(std::move(dialogs));
        form.RunHost = &host;
        form.ProgressWindow = &window;
        // the result view of a run: press Done
        resultWatch.setInterval(10);
        QObject::connect(&resultWatch, &QTimer::timeout, [this] {
            auto* button = Find<QPushButton>(&window, "Button");
            if (window.isVisible() && button && button->text().startsWith(QStringLiteral("Done")))
                QTest::mouseClick(button, Qt::LeftButton);
        });
        resultWatch.start();
    }
    void TearDown() override
    {
        if (TShowTextDialog* viewer = TextViewer())
            viewer->close();
        form.hide();
        ActiveTaskDir = savedTaskDir;
        ClearMsgDialogLog();
        RunFrameTest::TearDown();
    }
    // Makes a task in the editor: one source folder and the destination, saved as name.
    std::string MakeTask(const std::string& name)
    {
        choosers->Folders = {sandbox.Path("src"), sandbox.Path("dest")};
        QTest::mouseClick(Find<QPushButton>(&form, "btFolder"), Qt::LeftButton);
        QTest::mouseClick(Find<QPushButton>(&form, "btnDir"), Qt::LeftButton);
        const std::string file = sandbox.Path("tasks/" + name);
        choosers->Files = {file};
        QTest::mouseClick(Find<QPushButton>(&form, "SaveBtn"), Qt::LeftButton);
        return file;
    }
    int CopiedFiles() const
    {
        int n = 0;
        for (const auto& e : fs::recursive_directory_iterator(sandbox.Path("dest")))
            n += e.is_regular_file() && e.path().extension() == ".txt";
        return n;
    }

    std::string savedTaskDir;
    TZeigFortschritt window;
    TBackupForm form;
    TQueuedChoosers* choosers = nullptr;
    QTimer resultWatch;
};

TEST_F(BackupEditorTest, ATaskMadeInTheEditorIsSavedAndReloadsTheSame)
{
    form.show();
    EXPECT_EQ(QStringLiteral("New backup task"), Find<QLabel>(&form, "laTask")->text());
    const std::string file = MakeTask("made.buj");
    std::string shown;
    for (const auto& m : MsgDialogLog())
        shown += m.Text + "|";
    ASSERT_TRUE(fs::exists(file)) << shown;
    EXPECT_EQ(esSaved, form.Task.EditStatus);
    EXPECT_FALSE(Find<QPushButton>(&form, "SaveBtn")->isEnabled());
    EXPECT_EQ(QStringLiteral("Backup task: made"), Find<QLabel>(&form, "laTask")->text());

    TTaskSettings loaded;
    TTaskFileReport report;
    ASSERT_TRUE(LoadTask(loaded, file, true, iaNone, report));
    ASSERT_EQ(1, loaded.Folders.Count());
    EXPECT_EQ(sandbox.Path("src"), loaded.Folders[0].SPath);
    EXPECT_EQ(sandbox.Path("dest"), loaded.BuZiel);

    // a change enables Save; Save writes it
    Find<QCheckBox>(&form, "cbCreationTime")->click();
    EXPECT_EQ(esChanged, form.Task.EditStatus);
    EXPECT_TRUE(Find<QPushButton>(&form, "SaveBtn")->isEnabled());
    QTest::mouseClick(Find<QPushButton>(&form, "SaveBtn"), Qt::LeftButton);
    TTaskSettings again;
    ASSERT_TRUE(LoadTask(again, file, true, iaNone, report));
    EXPECT_FALSE(again.cbCreationTime);
}

TEST_F(BackupEditorTest, TheTaskLabelNamesTheTaskAsItWasNamedOpenedOrSaved)
{
    auto* label = Find<QLabel>(&form, "laTask");
    std::vector<std::pair<std::string, std::string>> shown;
    auto note = [&] { shown.emplace_back(label->text().toStdString(), label->toolTip().toStdString()); };
    auto click = [&](const char* button) {
        QTest::mouseClick(Find<QPushButton>(&form, button), Qt::LeftButton);
        note();
    };

    // started on a name without a file: a new task that Save writes under that name
    const std::string fresh = sandbox.Path("tasks/fresh.buj");
    WhenModal([&](QWidget*) {
        note();
        form.close();
    });
    form.EditBackupTask(fresh, 0);
    form.show();
    choosers->Folders = {sandbox.Path("src"), sandbox.Path("dest")};
    QTest::mouseClick(Find<QPushButton>(&form, "btFolder"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>(&form, "btnDir"), Qt::LeftButton);
    click("SaveBtn");
    ASSERT_TRUE(fs::exists(fresh));

    const std::string copy = sandbox.Path("tasks/copy.buj");
    choosers->Files = {copy};
    click("SaveAsBtn");
    ASSERT_TRUE(fs::exists(copy));

    const bool useWizard = ProgSettings.OtherSettings.UseWizard;
    ProgSettings.OtherSettings.UseWizard = false;
    click("NewBtn");
    ProgSettings.OtherSettings.UseWizard = useWizard;

    choosers->Files = {fresh};
    click("OpenBtn");
    EXPECT_EQ(fresh, form.Task.ActTaskName);

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"New task: fresh", "New task: " + fresh},       // named, no file yet
        {"Backup task: fresh", "Backup task: " + fresh}, // saved under that name
        {"Backup task: copy", "Backup task: " + copy},   // saved as
        {"New backup task", "New backup task"},          // new
        {"Backup task: fresh", "Backup task: " + fresh}, // opened
    };
    EXPECT_EQ(expected, shown);
}

TEST_F(BackupEditorTest, ClosingAChangedTaskAsksAndCancelKeepsTheEditorOpen)
{
    form.show();
    const std::string file = MakeTask("close.buj");
    Find<QCheckBox>(&form, "cbVerify")->click();
    const std::string before = ReadFileBytes(file);
    QueueMsgDialogAnswer(mrCancel);
    form.close();
    EXPECT_TRUE(form.isVisible());
    ASSERT_FALSE(MsgDialogLog().empty());
    EXPECT_EQ("Save changed task to \"close.buj\"?", MsgDialogLog().back().Text);
    QueueMsgDialogAnswer(mrNo);
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(before, ReadFileBytes(file));
}

TEST_F(BackupEditorTest, AFileThatIsNoTaskIsRefusedWithAMessageAndTheEditorStays)
{
    form.show();
    const std::string file = MakeTask("keep.buj");
    WriteFileBytes(sandbox.Path("tasks/other.buj"), "[Colours]\nSky=blue\n");
    choosers->Files = {sandbox.Path("tasks/other.buj")};
    QueueMsgDialogAnswer(mrOk);
    QTest::mouseClick(Find<QPushButton>(&form, "OpenBtn"), Qt::LeftButton);
    ASSERT_FALSE(MsgDialogLog().empty());
    EXPECT_NE(std::string::npos, MsgDialogLog().back().Text.find("is not a backup task file"));
    EXPECT_EQ(file, form.Task.ActTaskName);
    EXPECT_EQ("[Colours]\nSky=blue\n", ReadFileBytes(sandbox.Path("tasks/other.buj")));
}

TEST_F(BackupEditorTest, StartRunsTheTaskToItsDestinationAndTheLogShowsTheRun)
{
    form.show();
    MakeTask("run.buj");
    form.Task.TaskProtMode = 1;
    form.Task.TaskLogName = sandbox.Path("cfg/run.log");
    ClearMsgDialogLog();
    QTest::mouseClick(Find<QPushButton>(&form, "StartBtn"), Qt::LeftButton);
    std::string shown;
    for (const auto& m : MsgDialogLog())
        shown += m.Text + "|";
    EXPECT_EQ(12, CopiedFiles()) << shown << ReadFileBytes(sandbox.Path("cfg/run.log"));
    EXPECT_EQ(0, host.FExitState);
    EXPECT_EQ(2, form.Task.BackupCount);
    ASSERT_TRUE(fs::exists(sandbox.Path("cfg/run.log")));
    form.ProtView(false, false);
    TShowTextDialog* viewer = TextViewer();
    ASSERT_NE(nullptr, viewer);
    EXPECT_TRUE(viewer->isVisible());
    const QString text = Find<QPlainTextEdit>(viewer, "Memo")->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("run.buj"))) << text.left(400).toStdString();
}

TEST_F(BackupEditorTest, ARunStartedBeforeTheDestinationAnsweredAsksForItItself)
{
    form.show();
    const std::string file = MakeTask("pending.buj");
    const std::string logFile = sandbox.Path("cfg/pending.log");
    std::string dest;
    {
        // a task that copies access rights and document summaries
        TTaskSettings t;
        TTaskFileReport report;
        ASSERT_TRUE(LoadTask(t, file, true, iaNone, report));
        t.cbCompress = false;
        t.cbCopySummary = true;
        t.cbCopyPerms = true;
        t.TaskProtMode = 3;
        t.TaskLogName = logFile;
        dest = t.BuZiel;
        ASSERT_TRUE(SaveTask(t, file, {}, report));
    }
    // the destination is a FAT stick, which keeps neither, and the editor's own query of it does not
    // answer
    ASSERT_TRUE(WaitFor([&] { return !form.DestinationQueryPending(); }));
    FakeVolumeProvider volumes;
    volumes.Volumes = {
        {sandbox.Root().string(), "/dev/sdb1", "vfat", "STICK", "", 1 << 30, 1 << 30, true, true, true}};
    VolumeProvider::SetCurrent(&volumes);
    struct TRestore
    {
        ~TRestore() { VolumeProvider::SetCurrent(nullptr); }
    } restore;
    auto gate = std::make_shared<TTestGate>();
    gate->Block(dest);
    form.SetDestinationProbe([gate](const std::string& path) {
        return gate->Pass(path, [] { return TBackupForm::TDestinationFacts(); });
    });
    choosers->Files = {file};
    QTest::mouseClick(Find<QPushButton>(&form, "OpenBtn"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return gate->Waiting == 1; }));
    ASSERT_TRUE(form.Task.TargetPending);
    ASSERT_TRUE(form.Task.cbCopySummary);
    ClearMsgDialogLog();
    QTest::mouseClick(Find<QPushButton>(&form, "StartBtn"), Qt::LeftButton);
    const std::string text = ReadFileBytes(logFile);
    EXPECT_EQ(12, CopiedFiles()) << text;
    EXPECT_NE(std::string::npos, text.find("File system: vfat")) << text;
    EXPECT_EQ(std::string::npos, text.find("Copy document summary")) << text;
    EXPECT_EQ(std::string::npos, text.find("Copy file permissions")) << text;
    EXPECT_EQ(0, host.FExitState) << text;
    EXPECT_TRUE(form.Task.TargetPending) << "the editor still waits for its own answer";
    gate->Release();
    ASSERT_TRUE(WaitFor([&] { return !form.DestinationQueryPending(); }));
    EXPECT_FALSE(form.Task.cbCopySummary || form.Task.cbCopyPerms);
}

TEST_F(BackupEditorTest, SimulateBackupCountsWhatItWouldCopyAndWritesNothing)
{
    form.show();
    const std::string file = MakeTask("sim.buj");
    form.Task.TaskProtMode = 3;
    form.Task.TaskLogName = sandbox.Path("cfg/sim.log");
    QTest::mouseClick(Find<QPushButton>(&form, "SaveBtn"), Qt::LeftButton);
    const std::string saved = ReadFileBytes(file);
    auto* item = form.findChild<QAction*>("itmSimBackup");
    ASSERT_NE(nullptr, item);
    EXPECT_TRUE(item->isEnabled());
    ClearMsgDialogLog();
    item->trigger();
    const std::string text = ReadFileBytes(sandbox.Path("cfg/sim.log"));
    EXPECT_EQ(0, CopiedFiles()) << text;
    EXPECT_TRUE(fs::is_empty(sandbox.Path("dest"))) << text;
    EXPECT_NE(std::string::npos, text.find(SimulationText())) << text;
    EXPECT_NE(std::string::npos, text.find("Status: 12 files copied")) << text;
    EXPECT_FALSE(form.DoBackup);
    // a simulation is no backup: the task's count and last backup stay
    EXPECT_EQ(1, form.Task.BackupCount);
    EXPECT_EQ(saved, ReadFileBytes(file));

    // Start is a real backup again
    QTest::mouseClick(Find<QPushButton>(&form, "StartBtn"), Qt::LeftButton);
    EXPECT_EQ(12, CopiedFiles());
    EXPECT_TRUE(form.DoBackup);
}

TEST_F(BackupEditorTest, OneZipArchiveAsksForItsNameOrBeforeReplacingIt)
{
    form.show();
    const std::string file = MakeTask("zip.buj");
    form.Task.DestMode = 4;
    form.Task.ZipNameEdit = form.Task.UserZipName = "";
    form.Task.TaskProtMode = 1;
    form.Task.TaskLogName = sandbox.Path("cfg/zip.log");
    QTest::mouseClick(Find<QPushButton>(&form, "SaveBtn"), Qt::LeftButton);

    // No name: the user is asked for one; cancelled, nothing runs.
    ClearMsgDialogLog();
    QTest::mouseClick(Find<QPushButton>(&form, "StartBtn"), Qt::LeftButton);
    EXPECT_EQ(std::vector<std::string>{"Backup to zip archive|Filename:"}, choosers->TextPrompts);
    EXPECT_TRUE(fs::is_empty(sandbox.Path("dest")));
    EXPECT_FALSE(fs::exists(sandbox.Path("cfg/zip.log")));
    // The entered name is the archive's.
    choosers->Texts = {"typed"};
    QTest::mouseClick(Find<QPushButton>(&form, "StartBtn"), Qt::LeftButton);
    ASSERT_TRUE(fs::exists(sandbox.Path("dest/typed.zip")));

    // A name whose archive exists: No stops before anything is written, Yes replaces it.
    form.Task.ZipNameEdit = form.Task.UserZipName = "typed";
    const std::string before = ReadFileBytes(sandbox.Path("dest/typed.zip"));
    ClearMsgDialogLog();
    QueueMsgDialogAnswer(mrNo);
    QTest::mouseClick(Find<QPushButton>(&form, "StartBtn"), Qt::LeftButton);
    ASSERT_FALSE(MsgDialogLog().empty());
    EXPECT_EQ("Backup to zip archive\r\nArchive \"typed.zip\" already exists.\r\nDo you want to replace it?",
              MsgDialogLog().back().Text);
    EXPECT_EQ(before, ReadFileBytes(sandbox.Path("dest/typed.zip")));
    EXPECT_EQ(2u, choosers->TextPrompts.size());
    (void)file;
}

// A second editor on the fixture's run host: source folders d0, d1, d2 added from the folder edit, the
// destination typed and a method chosen, saved as name.
class TRunEditor
{
public:
    TRunEditor(IRunHost& host, TZeigFortschritt& window)
    {
        Form.SetDialogs(std::make_unique<TEditorDialogs>(&Form));
        Form.RunHost = &host;
        Form.ProgressWindow = &window;
        Form.show();
    }
    ~TRunEditor() { Form.hide(); }
    template <typename T> T* W(const char* name) { return Expect<T>(&Form, name); }
    void Make(const std::string& src, const std::string& dest, const char* page, const char* method,
              const std::string& file)
    {
        for (const char* d : {"d0", "d1", "d2"}) {
            Form.SelectedDirBox->setCurrentRow(Form.SelectedDirBox->count() - 1);
            W<QLineEdit>("edFolder")->setText(QString::fromStdString(src + "/" + d));
            W<QPushButton>("AddBtn")->click();
        }
        W<QComboBox>("BuZiel")->setEditText(QString::fromStdString(dest));
        W<QAbstractButton>(page)->click();
        W<QAbstractButton>(method)->click();
        ASSERT_TRUE(Form.Editor().SaveAsNewTask(file));
    }
    void Start() { QTest::mouseClick(W<QPushButton>("StartBtn"), Qt::LeftButton); }
    TBackupForm Form;
};

// Every path of tree that does not lie in the folder dir (relative to the tree's root).
std::map<std::string, std::string> Outside(const std::map<std::string, std::string>& tree,
                                           const std::string& dir)
{
    std::map<std::string, std::string> kept;
    for (const auto& [path, content] : tree)
        if (!path.starts_with(dir + "/"))
            kept[path] = content;
    return kept;
}

// Removing a source folder after a real run: the question names the folder and the folder the run
// backed it up to; Yes with the box ticked deletes exactly that backup; the other folders' backups and
// every source stay.
TEST_F(BackupEditorTest, RemovingAFolderDeletesExactlyTheBackupARunMadeOfIt)
{
    for (const char* method : {"rbDrives", "rbOrigin", "rbRoot"}) {
        SCOPED_TRACE(method);
        const std::string dest = sandbox.Path(std::string("dest-") + method);
        fs::create_directories(dest);
        TRunEditor editor(host, window);
        editor.Make(sandbox.Path("src"), dest, "rbSingle", method,
                    sandbox.Path(std::string("tasks/") + method + ".buj"));
        ASSERT_EQ(3, editor.Form.Task.Folders.Count());
        editor.Start();
        const auto before = ReadTree(dest);
        // the run's copy of d1 lies where its file f1.txt went
        std::string d1;
        for (const auto& [path, content] : before)
            if (path.ends_with("/f1.txt"))
                d1 = path.substr(0, path.size() - 7);
        ASSERT_FALSE(d1.empty()) << ::testing::PrintToString(before);
        ASSERT_TRUE(d1.ends_with("d1")) << d1;

        // No keeps everything
        editor.Form.SelectedDirBox->setCurrentRow(1);
        std::string source, target;
        bool tickedAtFirst = true;
        WhenModal([&](QWidget* dlg) {
            ASSERT_NE(nullptr, dlg);
            source = Find<QLabel>(dlg, "laSDir")->toolTip().toStdString();
            target = Find<QLabel>(dlg, "laDDir")->toolTip().toStdString();
            tickedAtFirst = Find<QCheckBox>(dlg, "cbDelete")->isChecked();
            QTest::mouseClick(Find<QPushButton>(dlg, "btNo"), Qt::LeftButton);
        });
        editor.W<QAbstractButton>("RemBtn")->click();
        EXPECT_EQ(3, editor.Form.Task.Folders.Count());
        EXPECT_EQ(sandbox.Path("src/d1"), source.substr(0, sandbox.Path("src/d1").size()));
        EXPECT_EQ(dest + "/" + d1, target);
        EXPECT_FALSE(tickedAtFirst) << "nothing is deleted without a tick";
        EXPECT_EQ(before, ReadTree(dest));

        // Yes with the box ticked: exactly the folder's backup goes, and the line
        ClearMsgDialogLog();
        QueueMsgDialogAnswer(mrOk);
        WhenModal([&](QWidget* dlg) {
            ASSERT_NE(nullptr, dlg);
            Find<QCheckBox>(dlg, "cbDelete")->click();
            QTest::mouseClick(Find<QPushButton>(dlg, "btYes"), Qt::LeftButton);
        });
        editor.W<QAbstractButton>("RemBtn")->click();
        ASSERT_EQ(2, editor.Form.Task.Folders.Count());
        EXPECT_EQ(sandbox.Path("src/d2"),
                  editor.Form.Task.Folders[1].SPath.substr(0, sandbox.Path("src/d2").size()));
        EXPECT_EQ(Outside(before, d1), ReadTree(dest));
        EXPECT_FALSE(fs::exists(dest + "/" + d1));
        ASSERT_EQ(1u, MsgDialogLog().size());
        EXPECT_EQ("Directory was deleted: \"" + dest + "/" + d1 + "\"\r\n4 files deleted",
                  MsgDialogLog()[0].Text);
        for (int i = 0; i < 12; ++i)
            EXPECT_TRUE(fs::exists(
                sandbox.Path("src/d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".txt")));

        // Yes without the tick: the line goes, the backup stays
        const auto after = ReadTree(dest);
        WhenModal([&](QWidget* dlg) {
            ASSERT_NE(nullptr, dlg);
            QTest::mouseClick(Find<QPushButton>(dlg, "btYes"), Qt::LeftButton);
        });
        editor.W<QAbstractButton>("RemBtn")->click();
        EXPECT_EQ(1, editor.Form.Task.Folders.Count());
        EXPECT_EQ(after, ReadTree(dest));
    }
}

// A zip archive holds every folder: removing a folder asks only whether to drop the line, and the
// archive the run wrote stays as it is.
TEST_F(BackupEditorTest, RemovingAFolderOfAZipTaskOnlyDropsTheLine)
{
    const std::string dest = sandbox.Path("dest-zip");
    fs::create_directories(dest);
    TRunEditor editor(host, window);
    editor.Make(sandbox.Path("src"), dest, "rbZip", "rbOneZip", sandbox.Path("tasks/zip.buj"));
    editor.Start();
    const auto before = ReadTree(dest);
    ASSERT_EQ(1u, before.size()) << ::testing::PrintToString(before);
    editor.Form.SelectedDirBox->setCurrentRow(0);
    ClearMsgDialogLog();
    QueueMsgDialogAnswer(mrNo);
    editor.W<QAbstractButton>("RemBtn")->click();
    EXPECT_EQ(3, editor.Form.Task.Folders.Count());
    QueueMsgDialogAnswer(mrYes);
    editor.W<QAbstractButton>("RemBtn")->click();
    EXPECT_EQ(2, editor.Form.Task.Folders.Count());
    ASSERT_EQ(2u, MsgDialogLog().size());
    EXPECT_EQ("Remove selected directory from task?", MsgDialogLog()[1].Text);
    EXPECT_EQ(before, ReadTree(dest));
}

// The files a preview dialog lists, as full paths (folder lines below base start with "./"), and the
// summary it shows.
struct TPreviewSeen
{
    std::set<std::string> Files;
    std::string Summary;
};

TPreviewSeen PreviewRows(QWidget* dlg, const std::string& base)
{
    TPreviewSeen seen;
    auto* view = Find<QTableView>(dlg, "lvwFiles");
    auto* model = view ? dynamic_cast<TPreviewModel*>(view->model()) : nullptr;
    EXPECT_NE(nullptr, model);
    if (!model)
        return seen;
    std::string folder;
    for (int r = 0; r < model->rowCount(); ++r) {
        const std::string line = model->Line(r);
        if (line[0] == '*') {
            folder =
                line.substr(1, line.find('=') == std::string::npos ? std::string::npos : line.find('=') - 1);
            if (folder.starts_with("./"))
                folder = base + folder.substr(2);
        } else if (line[0] == ' ') {
            seen.Files.insert(folder + line.substr(1, line.find('|') - 1));
        }
    }
    seen.Summary = Find<QLabel>(dlg, "lblHinweis1")->text().toStdString();
    return seen;
}

// The previews of a task with filters and selections list exactly the files that a run of the task then
// copies, with the same count: the preview of each ticked folder on the page "Files" for a folder
// method, and the list of all folders of the task menu for a zip archive.
TEST_F(BackupEditorTest, PreviewsListWhatTheRunThenCopies)
{
    VASTREL_REQUIRE_TOOL("unzip");
    BuildTree(sandbox.Root() / "src", {{"d0/skip.tmp", "x"},
                                       {"d0/big.txt", std::string(5000, 'b')},
                                       {"d0/sub/in.txt", "abc"},
                                       {"d0/cache/c.txt", "c"},
                                       {"d0/tagged/t.txt", "t"},
                                       {"d1/a.doc", "aa"},
                                       {"d1/deep/x/y.doc", "y"}});
    const std::string dest = sandbox.Path("dest-preview");
    fs::create_directories(dest);
    TRunEditor editor(host, window);
    editor.Make(sandbox.Path("src"), dest, "rbSingle", "rbOrigin", sandbox.Path("tasks/preview.buj"));
    TTaskSettings& task = editor.Form.Task;
    ASSERT_EQ(3, task.Folders.Count());
    TExtensionList& d0 = task.Folders[0];
    d0.InclMode = buExclude;
    d0.Exclude.SetCommaText("TMP");
    d0.SizeLimits.Mode = szSmaller;
    d0.SizeLimits.MaxSize = 1000;
    d0.SubDirList.Add(AddPathDelimiter(d0.SPath) + "tagged/");
    task.MaskExprs.SetCommaText("cache");
    TExtensionList& d1 = task.Folders[1];
    d1.FFilter.SetMode(fmInclude);
    d1.FFilter.SetFilter("*.doc|f1*");
    editor.Form.ShowTask();
    // the directory filter applied on the page, the third folder unticked in the list
    editor.Form.SelectedDirBox->setCurrentRow(0);
    editor.W<QListWidget>("DirFilterList")->item(0)->setSelected(true);
    editor.W<QAbstractButton>("ApplyDirFilterBtn")->click();
    editor.Form.SelectedDirBox->item(2)->setCheckState(Qt::Unchecked);
    ASSERT_FALSE(task.Folders[2].Selected);
    ASSERT_TRUE(editor.Form.Editor().SaveTaskChecked());

    const std::string src = sandbox.Path("src/");
    const std::set<std::string> expected = {
        src + "d0/f0.txt",  src + "d0/f3.txt",     src + "d0/f6.txt",
        src + "d0/f9.txt",  src + "d0/sub/in.txt", src + "d1/f1.txt",
        src + "d1/f10.txt", src + "d1/a.doc",      src + "d1/deep/x/y.doc"};
    std::set<std::string> previewed;
    for (int row : {0, 1}) {
        editor.Form.SelectedDirBox->setCurrentRow(row);
        editor.W<QTabWidget>("pcSelection")->setCurrentWidget(editor.W<QWidget>("tsFiles"));
        TPreviewSeen seen;
        WhenModal([&](QWidget* dlg) {
            ASSERT_NE(nullptr, dlg);
            seen = PreviewRows(dlg, AddPathDelimiter(task.Folders[row].SPath));
            static_cast<QDialog*>(dlg)->reject();
        });
        editor.W<QAbstractButton>("PreviewBtn")->click();
        EXPECT_EQ(SafeFormat("%u files totaling", {static_cast<unsigned>(seen.Files.size())}),
                  seen.Summary.substr(0, seen.Summary.find(" totaling") + 9))
            << seen.Summary;
        previewed.insert(seen.Files.begin(), seen.Files.end());
    }
    EXPECT_EQ(expected, previewed);

    editor.Start();
    std::set<std::string> copied;
    for (const auto& [path, content] : ReadTree(dest))
        if (!path.ends_with("/") && path.find("$") == std::string::npos)
            copied.insert("/" + path);
    EXPECT_EQ(previewed, copied);

    // one zip archive: the task menu's list of all ticked folders, and the archive's names
    editor.W<QAbstractButton>("rbZip")->click();
    editor.W<QAbstractButton>("rbOneZip")->click();
    auto* info = editor.Form.findChild<QAction*>("pmiBackupInfo");
    ASSERT_TRUE(info && info->isVisible());
    TPreviewSeen all;
    WhenModal([&](QWidget* dlg) {
        ASSERT_NE(nullptr, dlg);
        all = PreviewRows(dlg, "");
        static_cast<QDialog*>(dlg)->reject();
    });
    info->trigger();
    EXPECT_EQ(expected, all.Files);
    EXPECT_EQ(0u, all.Summary.find(SafeFormat("%u files totaling", {static_cast<unsigned>(expected.size())})))
        << all.Summary;
    fs::remove_all(dest);
    fs::create_directories(dest);
    ASSERT_TRUE(editor.Form.Editor().SaveTaskChecked());
    editor.Start();
    std::string zip;
    for (const auto& e : fs::directory_iterator(dest))
        if (e.path().extension() == ".zip")
            zip = e.path().string();
    ASSERT_FALSE(zip.empty());
    const ShellResult listing = RunShell("unzip -Z1 " + ShellQuote(zip), "", false);
    ASSERT_EQ(0, listing.exitCode) << listing.output;
    std::set<std::string> zipped;
    std::istringstream names(listing.output);
    for (std::string name; std::getline(names, name);)
        if (!name.empty() && !name.ends_with("/"))
            zipped.insert("/" + name);
    EXPECT_EQ(all.Files, zipped);
}

TEST_F(BackupEditorTest, TheWizardLeadsThroughItsPagesToATask)
{
    TBackupTask answers;
    std::string saved = sandbox.Path("tasks/wizard.buj");
    TWizardServices services;
    services.SelectSaveName = [&](std::string& name) {
        name = saved;
        return true;
    };
    std::deque<std::string> folders = {sandbox.Path("src/d0"), sandbox.Path("src/d1")};
    services.ChooseFolder = [&](const std::string&, const std::string&, std::string& folder) {
        if (folders.empty())
            return false;
        folder = folders.front();
        folders.pop_front();
        return true;
    };
    answers.TargetDir = sandbox.Path("dest/wiz");
    int pagesSeen = 0;
    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TWizardDialog*>(w);
        ASSERT_NE(nullptr, d);
        auto page = [d] { return d->pcWizard->currentWidget()->objectName().toStdString(); };
        QTest::mouseClick(d->btnStart, Qt::LeftButton);
        EXPECT_EQ("tsDestination", page());
        ++pagesSeen;
        QTest::mouseClick(d->btnNext, Qt::LeftButton);
        EXPECT_EQ("tsSources", page());
        // an empty list stays on the page
        QueueMsgDialogAnswer(mrOk);
        QTest::mouseClick(d->btnNext, Qt::LeftButton);
        EXPECT_EQ("tsSources", page());
        QTest::mouseClick(d->btnAddDir, Qt::LeftButton);
        QTest::mouseClick(d->btnAddDir, Qt::LeftButton);
        EXPECT_EQ(2, d->lbDirs->count());
        QTest::mouseClick(d->btnNext, Qt::LeftButton);
        EXPECT_EQ("tsMethod", page());
        d->rbZip->click();
        d->cbZipMethod->setCurrentIndex(0);
        d->edZipName->clear();
        QueueMsgDialogAnswer(mrOk); // no zip name
        QTest::mouseClick(d->btnNext, Qt::LeftButton);
        EXPECT_EQ("tsMethod", page());
        d->edZipName->setText(QStringLiteral("Arch-%date%"));
        d->cbVerify->setChecked(true);
        QTest::mouseClick(d->btnNext, Qt::LeftButton);
        EXPECT_EQ("tsSchedule", page());
        EXPECT_FALSE(d->rbSchedule->isEnabled()); // no automatic tasks without the main window
        QTest::mouseClick(d->btnDone, Qt::LeftButton);
        ++pagesSeen;
    });
    EXPECT_EQ(mrYes, ExecuteBackupWizard(answers, services));
    EXPECT_EQ(2, pagesSeen);
    EXPECT_EQ(saved, answers.NewTaskName);
    EXPECT_EQ(4, answers.TargetMode);
    EXPECT_EQ("Arch-%date%", answers.ZipName);
    EXPECT_EQ(BackupOption(boVerify), answers.Options);
    EXPECT_EQ(-1, answers.AutoNr);

    // the editor takes the answers over and saves the task at once
    form.RunWizard = [&](TBackupTask& t) {
        t = answers;
        return mrYes;
    };
    const bool useWizard = ProgSettings.OtherSettings.UseWizard;
    ProgSettings.OtherSettings.UseWizard = true;
    form.NewTaskFromWizard("", false, TFtpParams());
    ProgSettings.OtherSettings.UseWizard = useWizard;
    EXPECT_EQ(saved, form.Task.ActTaskName);
    EXPECT_EQ(2, form.Task.Folders.Count());
    EXPECT_TRUE(fs::exists(saved));
}

TEST_F(BackupEditorTest, ConfigureTaskEndsTheWizardWithAnEmptyEditor)
{
    TBackupTask answers;
    answers.NewTaskName = "x";
    WhenModal([](QWidget* w) { QTest::mouseClick(Find<QPushButton>(w, "btnConfigure"), Qt::LeftButton); });
    EXPECT_EQ(mrNo, ExecuteBackupWizard(answers, TWizardServices{}));
    EXPECT_EQ("", answers.NewTaskName);
}

// ---- screenshots

void WizardShot(const TScreenshotSaver& save, int page)
{
    TWizardDialog dialog(TWizardServices{});
    dialog.lbDirs->addItems({QStringLiteral("/home/user/Documents"), QStringLiteral("/home/user/Pictures")});
    dialog.edTargetDir->setText(QStringLiteral("/media/backup/Vastrel"));
    dialog.rbLocal->setChecked(true);
    dialog.rbFiles->setChecked(true);
    dialog.rbNoSchedule->setChecked(true);
    dialog.ShowPage(page);
    dialog.show();
    save(&dialog);
}

const TScreenshotShow wizardStart("wizard-start", [](const TScreenshotSaver& s) { WizardShot(s, 0); });
const TScreenshotShow wizardDest("wizard-destination", [](const TScreenshotSaver& s) { WizardShot(s, 1); });
const TScreenshotShow wizardSources("wizard-sources", [](const TScreenshotSaver& s) { WizardShot(s, 2); });
const TScreenshotShow wizardMethod("wizard-method", [](const TScreenshotSaver& s) { WizardShot(s, 3); });
const TScreenshotShow wizardSchedule("wizard-schedule", [](const TScreenshotSaver& s) { WizardShot(s, 4); });

const TScreenshotShow logViewerShot("logviewer", [](const TScreenshotSaver& save) {
    const std::string file = (fs::temp_directory_path() / "vastrel-shot-task.log").string();
    WriteFileBytes(file, "Vastrel - Data backup 2026-12-11 10:00:00\r\n  ==> Backup task: Documents\r\n"
                         "      /home/user/Documents/ -> /media/backup/Vastrel/Drv/home/user/Documents/\r\n"
                         "  *** Error copying file: report.odt\r\n  ==> 1204 of 1205 files copied\r\n");
    TBackupForm form;
    form.show(); // from the open editor the viewer is not modal
    form.ShowProt(file, true);
    if (TShowTextDialog* viewer = TextViewer())
        save(viewer);
    if (TShowTextDialog* viewer = TextViewer())
        viewer->close();
    fs::remove(file);
});

} // namespace
