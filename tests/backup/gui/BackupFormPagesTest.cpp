// The task editor's destination, settings and option pages driven through their controls: each setting
// is made in the window, the task saved and read back from its file; the option states follow the
// method and the destination kind; bad input is refused with a message and stores nothing.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <utility>

#include "backup/EngineCodes.h"
#include "backup/TaskFile.h"
#include "backup/gui/BackupForm.h"
#include "backup/gui/EditorDialogs.h"
#include "foundation/BuConsts.h"
#include "foundation/IniFileUtils.h"
#include "foundation/gui/NumberEd.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "support/Files.h"
#include "support/Sandbox.h"
#include "support/TestGate.h"
#include "support/gui/GuiTestUtil.h"
#include "support/gui/Screenshots.h"

namespace fs = std::filesystem;

namespace {

// The editor's questions answered from queues; every message is recorded.
class TAnsweringDialogs : public TEditorDialogs
{
public:
    using TEditorDialogs::TEditorDialogs;
    std::deque<bool> YesNo;
    std::deque<std::string> Passwords, NewPasswords;
    std::vector<std::string> Errors, Questions;
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    bool AskYesNo(const std::string& text) override
    {
        Questions.push_back(text);
        if (YesNo.empty())
            return false;
        const bool answer = YesNo.front();
        YesNo.pop_front();
        return answer;
    }
    std::string OpenFile; // the answer of the file chooser; empty cancels
    bool ChooseTaskFile(TTaskFileDialog, const std::string&, const std::string&, std::string& file) override
    {
        file = OpenFile;
        return !file.empty();
    }
    int PasswordPrompts = 0;
    bool AskPassword(const std::string&, const std::string&, std::string& pwd) override
    {
        ++PasswordPrompts;
        return Pop(Passwords, pwd);
    }
    bool AskNewPassword(const std::string&, int, std::string& pwd) override
    {
        ++PasswordPrompts;
        return Pop(NewPasswords, pwd);
    }

private:
    static bool Pop(std::deque<std::string>& q, std::string& out)
    {
        if (q.empty())
            return false;
        out = q.front();
        q.pop_front();
        return true;
    }
};

class BackupFormPagesTest : public SandboxTest
{
protected:
    void SetUp() override
    {
        fs::create_directories(sandbox.Path("src/a"));
        fs::create_directories(sandbox.Path("dest"));
        WriteFileBytes(sandbox.Path("src/a/f.txt"), "abc");
        auto d = std::make_unique<TAnsweringDialogs>(&form);
        dialogs = d.get();
        form.SetDialogs(std::move(d));
        ClearMsgDialogLog();
        auto entry = std::make_unique<TExtensionList>(form.Task.NewPeriod, sdmNormal);
        entry->SPath = entry->VPath = sandbox.Path("src/");
        entry->Selected = true;
        entry->IsAvailable = true; // the folder is there, as loading a task finds
        form.Task.Folders.Add(std::move(entry));
        form.Task.BuZiel = sandbox.Path("dest");
        form.ShowTask();
        form.show();
        WaitForDestination();
    }
    // The destination's file system is asked on a worker thread: the tests that set it wait first.
    void WaitForDestination()
    {
        ASSERT_TRUE(WaitFor([&] { return !form.DestinationQueryPending(); }));
    }
    void TearDown() override
    {
        form.hide();
        ClearMsgDialogLog();
    }
    template <typename T> T* W(const char* name) { return Expect<T>(&form, name); }
    // A click as the user makes it: only on a visible, enabled control.
    void Click(const char* name) { ClickAsUser(&form, name); }
    void ShowPage(const char* page)
    {
        W<QTabWidget>("pcMain")->setCurrentWidget(W<QWidget>(page));
        WaitForDestination();
    }
    void Option(int index) { W<QListWidget>("lbOptions")->setCurrentRow(index); }
    void Apply()
    {
        auto* apply = W<QPushButton>("btnApply");
        EXPECT_TRUE(apply->isEnabled());
        apply->click();
    }
    void Type(const char* name, const QString& text)
    {
        auto* edit = W<QLineEdit>(name);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Saves the task and reads it back from its file.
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
    TAnsweringDialogs* dialogs = nullptr;
};

TEST_F(BackupFormPagesTest, SettingsPageControlsAreSavedAndReadBack)
{
    ShowPage("tsSettings");
    // A zip method with its archive name and split size, compression and encryption.
    Click("rbZip");
    EXPECT_EQ(W<QWidget>("tsZip"), W<QStackedWidget>("pcMethod")->currentWidget());
    Click("rbZipOrg");
    EXPECT_EQ(BackupMethod::ZipFullPath, form.Task.DestMode);
    Type("ZipNameEdit", QStringLiteral("Archive-%date%"));
    auto* size = W<QComboBox>("cbZipSize");
    size->lineEdit()->selectAll();
    QTest::keyClicks(size->lineEdit(), QStringLiteral("250 MiB"));
    emit size->lineEdit()->editingFinished();
    Click("cbEncrypt");
    EXPECT_TRUE(W<QCheckBox>("cbCompress")->isChecked()) << "zip encryption always compresses";
    EXPECT_FALSE(W<QCheckBox>("cbCompress")->isEnabled());
    Click("rbEnc256");
    Click("cbEncNames");
    Click("cbVerify");
    Click("cbDelDir");
    EXPECT_EQ(esChanged, form.Task.EditStatus);

    TTaskSettings t = SaveAndReload();
    EXPECT_EQ(BackupMethod::ZipFullPath, t.DestMode);
    EXPECT_EQ("Archive-%date%", t.ZipNameEdit);
    EXPECT_EQ(int64_t(250) << 20, t.MaxZipSize);
    EXPECT_TRUE(t.cbEncrypt);
    EXPECT_TRUE(t.cbCompress);
    EXPECT_EQ(ck256, t.CryptKeyMode);
    EXPECT_TRUE(t.cbEncNames);
    EXPECT_TRUE(t.cbVerify);
    EXPECT_TRUE(t.cbDelDir);

    // A folder method with a backup mode, archive bits and the copy options.
    Click("cbEncrypt");
    Click("rbSingle");
    Click("rbOrigin");
    auto* mode = W<QComboBox>("BuModeCB");
    mode->setCurrentIndex(bmDifferential);
    emit mode->activated(bmDifferential);
    EXPECT_TRUE(W<QCheckBox>("UseArchivCB")->isChecked());
    EXPECT_FALSE(W<QCheckBox>("UseArchivCB")->isEnabled());
    EXPECT_FALSE(W<QPushButton>("btnCompare")->isVisible());
    EXPECT_FALSE(W<QCheckBox>("cbCreationTime")->isChecked()) << "the zip method cleared it";
    Click("cbCreationTime");
    EXPECT_TRUE(W<QCheckBox>("cbCompress")->isChecked()) << "kept from the encrypted zip method";
    EXPECT_TRUE(W<QCheckBox>("cbZipCompress")->isVisible());
    Click("cbZipCompress");
    t = SaveAndReload();
    EXPECT_EQ(BackupMethod::FullPath, t.DestMode);
    EXPECT_TRUE(t.ClearDest);
    EXPECT_TRUE(t.UseArchivCB);
    EXPECT_FALSE(t.ResArchivCB);
    EXPECT_TRUE(t.cbCreationTime);
    EXPECT_TRUE(t.cbCompress);
    EXPECT_TRUE(t.cbZipCompress);
    EXPECT_FALSE(t.cbEncrypt);

    // "Update" again: the archive bits are cleared and the comparison button comes back.
    mode->setCurrentIndex(bmUpdate);
    emit mode->activated(bmUpdate);
    EXPECT_TRUE(W<QPushButton>("btnCompare")->isVisible());
    t = SaveAndReload();
    EXPECT_FALSE(t.ClearDest);
    EXPECT_FALSE(t.UseArchivCB);
}

TEST_F(BackupFormPagesTest, FixedPasswordIsAskedOnlyForUserClicks)
{
    ShowPage("tsSettings");
    Click("cbEncrypt");
    dialogs->NewPasswords = {"secret1"};
    Click("cbFixPwd");
    EXPECT_EQ("secret1", form.Task.CryptPwd);
    EXPECT_TRUE(W<QPushButton>("btnCryptPassword")->isEnabled());
    // a wrong current password changes nothing
    dialogs->Passwords = {"wrong"};
    Click("btnCryptPassword");
    EXPECT_EQ(std::vector<std::string>{"The entered password is invalid!"}, dialogs->Errors);
    EXPECT_EQ("secret1", form.Task.CryptPwd);
    TTaskSettings t = SaveAndReload();
    EXPECT_EQ("secret1", t.CryptPwd);
    EXPECT_TRUE(t.cbFixPwd);
    // Reloading the task asks for nothing; switching encryption off asks and No keeps it.
    const int prompts = dialogs->PasswordPrompts;
    ASSERT_TRUE(form.Editor().OpenTask(sandbox.Path("task.buj"), false));
    form.TaskChanged();
    EXPECT_EQ(prompts, dialogs->PasswordPrompts);
    EXPECT_TRUE(W<QCheckBox>("cbFixPwd")->isChecked());
    dialogs->YesNo = {false};
    Click("cbEncrypt");
    EXPECT_TRUE(form.Task.cbEncrypt);
    EXPECT_TRUE(W<QCheckBox>("cbEncrypt")->isChecked());
    EXPECT_EQ("secret1", form.Task.CryptPwd);
}

TEST_F(BackupFormPagesTest, OtherOptionsAreSavedAndReadBack)
{
    ShowPage("tsOptions");
    // synchronisation with its warning answered
    dialogs->YesNo = {true};
    auto* sync = W<QComboBox>("cbSync");
    sync->setCurrentIndex(2);
    emit sync->activated(2);
    EXPECT_EQ(1u, dialogs->Questions.size());
    Click("rbSyncBefore");
    Click("KeepBakCB");
    Click("KeepSyncCB");
    EXPECT_TRUE(W<QPushButton>("SyncNameBtn")->isEnabled());
    EXPECT_FALSE(W<QCheckBox>("cbSyncRecycle")->isEnabled()) << "security copies exclude the trash";

    struct Page
    {
        int Index;
        std::function<void()> Edit;
    };
    const std::vector<Page> pages = {
        {0,
         [&] {
             W<QPlainTextEdit>("meDesc")->setPlainText(QStringLiteral("daily\nwith \"quotes\", commas"));
         }},
        {2,
         [&] {
             Click("rbTaskLog");
             Type("edLogname", QStringLiteral("mine"));
             Click("cbDelLog");
         }},
        {3,
         [&] {
             Click("rgMode2");
             Click("cbErrSummary");
         }},
        {4,
         [&] {
             Click("rbRepl");
             Type("edReplChar", QStringLiteral("_"));
             Click("rbChgUpper");
         }},
        {5, [&] { Click("cbIgnoreJunctions"); }},
        {6,
         [&] {
             Type("reBuffer", QStringLiteral("1024"));
             Click("cbUseCache");
             Click("cbNoAttributes");
         }},
        {7,
         [&] {
             Type("reTimeout", QStringLiteral("0"));
             EXPECT_FALSE(W<QLineEdit>("reTimeoutMax")->isEnabled()) << "no time-out, nothing to count";
             Type("reTimeout", QStringLiteral("110"));
             W<TNumUpDown>("udTimeout")->Click(true);
             EXPECT_TRUE(W<QLineEdit>("reTimeoutMax")->isEnabled());
             Type("reTimeoutMax", QStringLiteral("9"));
         }},
        {8,
         [&] {
             Click("rgPriority3");
             Click("cbReduceLoad");
         }},
        {9, [&] { Type("reSpeed", QStringLiteral("2500")); }},
        {10, [&] { Click("cbTimestamp"); }},
        {11, [&] { Click("cbSkipDir"); }},
        {12, [&] { Click("cbScanDirs"); }},
        {13,
         [&] {
             Click("cbNoDisplay");
             Click("cbErrorList");
         }},
        {14, [&] { Click("cbNoVolume"); }},
    };
    for (const Page& page : pages) {
        Option(page.Index);
        EXPECT_FALSE(W<QPushButton>("btnApply")->isEnabled()) << page.Index;
        page.Edit();
        Apply();
    }
    const TTaskSettings t = SaveAndReload();
    EXPECT_EQ(2, t.SyncMode);
    EXPECT_TRUE(t.SyncBefore);
    EXPECT_TRUE(t.KeepBakCB);
    EXPECT_TRUE(t.KeepSyncCB);
    EXPECT_EQ(form.Task.TaskNote, t.TaskNote);
    TStringList note;
    note.SetCommaText(t.TaskNote);
    ASSERT_EQ(2, note.Count());
    EXPECT_EQ("with \"quotes\", commas", note[1]);
    EXPECT_EQ("mine.log", t.TaskLogName);
    EXPECT_EQ(2, t.TaskProtMode & LogModeMask);
    EXPECT_TRUE(t.TaskProtMode & LogDeletePrevious) << "log settings keep the bit of the log file page";
    EXPECT_TRUE(t.TaskProtMode & LogErrorSummary);
    EXPECT_EQ(cpSimple, t.ReplMode);
    EXPECT_EQ('_', t.ReplChar);
    EXPECT_EQ(tcUpper, t.FnMode);
    EXPECT_FALSE(t.IgnoreJunctions);
    EXPECT_EQ(1024 * 1024, t.TaskBufferSize);
    EXPECT_TRUE(t.NoWriteCache);
    EXPECT_TRUE(t.cbNoAttributes);
    EXPECT_EQ(120, t.CopyTimeout);
    EXPECT_EQ(9, t.TimeOutMax);
    EXPECT_EQ(tpHigher, t.TaskPriority);
    EXPECT_FALSE(t.FullSpeed);
    EXPECT_EQ(2500, t.MaxRate);
    EXPECT_TRUE(t.WriteTsFile);
    EXPECT_TRUE(t.SkipDir);
    EXPECT_TRUE(t.ScanDirs);
    EXPECT_TRUE(t.DisplayOff);
    EXPECT_TRUE(t.ShowErrors);
    EXPECT_TRUE(t.NoVolCheck);

    // A page left without "Apply changes" shows the stored values again.
    Option(10);
    Click("cbTimestamp");
    Option(11);
    Option(10);
    EXPECT_TRUE(W<QCheckBox>("cbTimestamp")->isChecked());
}

// The group of the file commands is told apart from the settings group "File processing", and the
// replacement character stands beside its button, not at the far side of its group.
TEST_F(BackupFormPagesTest, GroupCaptionsAreDistinctAndTheReplacementSitsByItsLabel)
{
    ShowPage("tsSettings");
    EXPECT_EQ(QStringLiteral("Backup task"), W<QGroupBox>("gbFile")->title());
    EXPECT_EQ(QStringLiteral("File processing"), W<QGroupBox>("gbProcess")->title());
    ShowPage("tsOptions");
    Option(4);
    auto* button = W<QRadioButton>("rbRepl");
    auto* edit = W<QLineEdit>("edReplChar");
    const int buttonEnd = button->mapTo(&form, QPoint(button->sizeHint().width(), 0)).x();
    const int editStart = edit->mapTo(&form, QPoint(0, 0)).x();
    EXPECT_GE(editStart, buttonEnd);
    EXPECT_LT(editStart - buttonEnd, 30);
    EXPECT_LT(
        edit->mapTo(&form, QPoint(edit->width(), 0)).x(),
        W<QGroupBox>("gbReplMode")->mapTo(&form, QPoint(W<QGroupBox>("gbReplMode")->width() / 2, 0)).x());
}

TEST_F(BackupFormPagesTest, BadInputIsRefusedWithAMessageAndNothingIsStored)
{
    ShowPage("tsSettings");
    Click("rbZip");
    auto* size = W<QComboBox>("cbZipSize");
    for (const char* bad : {"65535", "0", "lots"}) {
        dialogs->Errors.clear();
        size->lineEdit()->selectAll();
        QTest::keyClicks(size->lineEdit(), QString::fromLatin1(bad));
        emit size->lineEdit()->editingFinished();
        EXPECT_EQ(std::vector<std::string>{"Invalid size value!"}, dialogs->Errors) << bad;
        EXPECT_EQ(0, form.Task.MaxZipSize) << bad;
        EXPECT_EQ(QStringLiteral("unlimited"), size->currentText()) << bad;
    }

    ShowPage("tsOptions");
    Option(1);
    dialogs->Errors.clear();
    Type("edTaskPwd", QStringLiteral("abc"));
    Type("edConfPwd", QStringLiteral("abd"));
    Apply();
    EXPECT_EQ(std::vector<std::string>{"Passwords do not match!"}, dialogs->Errors);
    EXPECT_TRUE(form.Task.TaskPwd.empty());
    EXPECT_TRUE(W<QPushButton>("btnApply")->isEnabled());
    Type("edConfPwd", QStringLiteral("abc"));
    Apply();
    EXPECT_EQ("abc", form.Task.TaskPwd);
    // changing it needs the current one
    dialogs->Errors.clear();
    Type("edTaskPwd", QString());
    Type("edConfPwd", QString());
    dialogs->Passwords = {"nope"};
    Apply();
    EXPECT_EQ(std::vector<std::string>{"Unauthorized attempt to change the password!"}, dialogs->Errors);
    EXPECT_EQ("abc", form.Task.TaskPwd);
    dialogs->Passwords = {"abc"};
    Apply();
    EXPECT_TRUE(form.Task.TaskPwd.empty());

    // an empty replacement character is refused, the stored one stays
    Option(4);
    Click("rbRepl");
    Type("edReplChar", QString());
    dialogs->Errors.clear();
    Apply();
    EXPECT_EQ(std::vector<std::string>{"Please enter the character that replaces illegal characters!"},
              dialogs->Errors);
    EXPECT_EQ(cpNot, form.Task.ReplMode);

    // an own log file without a name is refused, the default log stays
    Option(2);
    Click("rbTaskLog");
    Type("edLogname", QString());
    dialogs->Errors.clear();
    Apply();
    EXPECT_EQ(std::vector<std::string>{"Please enter the name of the log file!"}, dialogs->Errors);
    EXPECT_TRUE(form.Task.TaskLogName.empty());
    EXPECT_EQ('~', form.Task.ReplChar);

    // a refused synchronisation warning leaves it off
    dialogs->YesNo = {false};
    auto* sync = W<QComboBox>("cbSync");
    sync->setCurrentIndex(1);
    emit sync->activated(1);
    EXPECT_EQ(0, form.Task.SyncMode);
    EXPECT_EQ(0, sync->currentIndex());
}

// The option states seen in the widgets for every method on every kind of destination.
TEST_F(BackupFormPagesTest, OptionStatesFollowMethodAndDestinationKind)
{
    struct Kind
    {
        const char* Name;
        bool Ftp;
        TFileSystem Fs;
    } kinds[] = {
        {"local", false, fsExt4},
        {"removable", false, fsFat},
        {"network share", false, fsRemote},
        {"FTP", true, fsNotAvail},
    };
    const char* const radios[8] = {"rbDrives", "rbOrigin",  "rbOneDir", "rbRoot",
                                   "rbOneZip", "rbZipRoot", "rbZipDir", "rbZipOrg"};
    for (const Kind& kind : kinds) {
        for (int method = 0; method < 8; ++method) {
            SCOPED_TRACE(std::string(kind.Name) + " method " + std::to_string(method));
            form.Task.BuFtp = kind.Ftp;
            form.Task.FtpPar.Host = kind.Ftp ? "127.0.0.1" : "";
            form.Task.cbCopyPerms = form.Task.cbAltStreams = form.Task.cbCreationTime = true;
            form.Task.KeepBakCB = false;
            form.Task.MaxZipSize = 0;
            form.Task.DestMode = (method + 1) % 8; // the click below changes the method
            form.ShowTask();
            ShowPage("tsSettings");
            form.Task.TargetType = kind.Fs;
            Click(method < 4 ? "rbSingle" : "rbZip");
            Click(radios[method]);
            // the ticks the rules may clear, set by the user afterwards where enabled
            for (const char* box : {"cbCopyPerms", "cbAltStreams", "cbCreationTime"}) {
                auto* b = W<QCheckBox>(box);
                if (b->isEnabled() && !b->isChecked())
                    Click(box);
            }
            ASSERT_EQ(method, form.Task.DestMode);
            const bool zip = method >= 4;
            const bool local = !zip && !kind.Ftp;
            const bool folderMethod = method != 2 || form.Task.Folders.Count() <= 1;
            EXPECT_EQ(zip, W<QWidget>("pnZip")->isVisible());
            EXPECT_EQ(!zip && folderMethod, W<QComboBox>("BuModeCB")->isEnabled());
            EXPECT_EQ(zip ? bmFull : bmUpdate, W<QComboBox>("BuModeCB")->currentIndex());
            EXPECT_EQ(method == 0 || method == 6, W<QLabel>("paDriveId")->isVisible());
            EXPECT_EQ(local, W<QCheckBox>("cbCreationTime")->isEnabled());
            EXPECT_EQ(local, W<QCheckBox>("cbCreationTime")->isChecked());
            const bool perms = local && (kind.Fs == fsExt4 || kind.Fs == fsRemote);
            EXPECT_EQ(perms, W<QCheckBox>("cbCopyPerms")->isEnabled());
            EXPECT_EQ(perms, W<QCheckBox>("cbCopyPerms")->isChecked());
            EXPECT_EQ(perms, form.Task.cbCopyPerms);
            const bool streams = local && kind.Fs == fsExt4;
            EXPECT_EQ(streams, W<QCheckBox>("cbAltStreams")->isEnabled());
            EXPECT_EQ(streams, form.Task.cbAltStreams);
            EXPECT_EQ(zip, W<QCheckBox>("cbEncNames")->isEnabled());
            EXPECT_EQ(zip, W<QLineEdit>("ZipNameEdit")->isVisible());
            EXPECT_EQ(!zip && W<QCheckBox>("cbCompress")->isChecked(),
                      W<QCheckBox>("cbZipCompress")->isVisible());
            // "Miscellaneous" is for folder destinations, but verifying, removing empty folders and deleting
            // the sources (without shadow copies) apply to every destination
            EXPECT_TRUE(W<QCheckBox>("cbVerify")->isEnabled());
            EXPECT_TRUE(W<QCheckBox>("cbDelDir")->isEnabled());
            EXPECT_TRUE(W<QCheckBox>("cbSourceDelete")->isEnabled());
            EXPECT_EQ(!zip, W<QPushButton>("btnCompare")->isVisible());
            ShowPage("tsOptions");
            EXPECT_EQ(!zip, W<QComboBox>("cbSync")->isEnabled());
            const bool keepBak = !zip || (method == 4 && !kind.Ftp);
            EXPECT_EQ(keepBak, W<QCheckBox>("KeepBakCB")->isEnabled());
            EXPECT_FALSE(W<QCheckBox>("KeepSyncCB")->isEnabled()) << "synchronisation is off";
            EXPECT_EQ(!kind.Ftp, Find<QGroupBox>(&form, "gbReplMode") != nullptr &&
                                     !Find<QGroupBox>(&form, "gbReplMode")->isHidden());
            EXPECT_EQ(local, !W<QCheckBox>("cbNoAttributes")->isHidden());
        }
    }
}

TEST_F(BackupFormPagesTest, SplitSizeOrFtpClearsSecurityCopiesOfOneZipArchive)
{
    ShowPage("tsSettings");
    Click("rbZip");
    Click("rbOneZip");
    ShowPage("tsOptions");
    Click("KeepBakCB");
    EXPECT_TRUE(form.Task.KeepBakCB);
    ShowPage("tsSettings");
    auto* size = W<QComboBox>("cbZipSize");
    size->setCurrentIndex(3);
    emit size->activated(3);
    EXPECT_EQ(int64_t(250) << 20, form.Task.MaxZipSize);
    EXPECT_FALSE(form.Task.KeepBakCB);
    EXPECT_FALSE(W<QCheckBox>("KeepBakCB")->isEnabled());

    // unlimited again, then an FTP destination
    size->setCurrentIndex(0);
    emit size->activated(0);
    EXPECT_TRUE(W<QCheckBox>("KeepBakCB")->isEnabled());
    ShowPage("tsOptions");
    Click("KeepBakCB");
    form.Task.FtpPar.Host = "127.0.0.1";
    form.Task.FtpPar.Username = "backup";
    ShowPage("tsDirectories");
    W<QTabWidget>("pcDest")->setCurrentWidget(W<QWidget>("tsFtp"));
    ASSERT_TRUE(form.Task.BuFtp);
    EXPECT_FALSE(form.Task.KeepBakCB);
    EXPECT_FALSE(W<QCheckBox>("KeepBakCB")->isEnabled());
    EXPECT_EQ(QStringLiteral("ftp://127.0.0.1:21/"), W<QLabel>("laFtpServer")->text());
}

// A destination query that hangs on one path until released, as a share that does not answer; the
// folder "dest3" is on a file system without permissions, the others keep them.
class TDestGate : public TTestGate
{
public:
    TBackupForm::TDestinationFacts Probe(const std::string& path)
    {
        return Pass(path, [&path] {
            TBackupForm::TDestinationFacts facts;
            facts.Fs = path.ends_with("dest3") ? fsFat : fsExt4;
            facts.Volume = "Backups";
            facts.Text = "Destination " + path;
            return facts;
        });
    }
};

TEST_F(BackupFormPagesTest, TheWindowGoesOnWhileTheDestinationDoesNotAnswer)
{
    auto gate = std::make_shared<TDestGate>();
    form.SetDestinationProbe([gate](const std::string& path) { return gate->Probe(path); });
    auto* pages = W<QTabWidget>("pcMain");
    auto* box = W<QComboBox>("BuZiel");
    auto* perms = W<QCheckBox>("cbCopyPerms");
    const std::string dest2 = sandbox.Path("dest2"), dest3 = sandbox.Path("dest3");
    box->setEditText(QString::fromStdString(dest3));
    ShowPage("tsSettings");
    ASSERT_EQ(fsFat, form.Task.TargetType);
    ASSERT_FALSE(perms->isEnabled());
    // the query of the share hangs: the window goes on, a timer fires and the pages change
    gate->Block(dest2);
    box->setEditText(QString::fromStdString(dest2));
    pages->setCurrentWidget(W<QWidget>("tsOptions"));
    ASSERT_TRUE(WaitFor([&] { return gate->Waiting == 1; }));
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    ASSERT_TRUE(WaitFor([&] { return fired; }));
    pages->setCurrentWidget(W<QWidget>("tsSettings"));
    EXPECT_EQ(W<QWidget>("tsSettings"), pages->currentWidget());
    EXPECT_TRUE(form.DestinationQueryPending());
    EXPECT_FALSE(perms->isEnabled());
    // the answer comes late and sets the states and the hint
    gate->Release();
    WaitForDestination();
    EXPECT_EQ(fsExt4, form.Task.TargetType);
    EXPECT_TRUE(perms->isEnabled());
    EXPECT_EQ(QString::fromStdString("Destination volume: Backups\nDestination " + dest2), box->toolTip());
    EXPECT_EQ(2, gate->Done) << "one query for the share, however often the page changed";
    // an answer for a destination the user has left is dropped
    gate->Block(dest3);
    box->setEditText(QString::fromStdString(dest3));
    pages->setCurrentWidget(W<QWidget>("tsOptions"));
    ASSERT_TRUE(WaitFor([&] { return gate->Waiting == 1; }));
    box->setEditText(QString::fromStdString(dest2));
    ShowPage("tsSettings");
    gate->Release();
    ASSERT_TRUE(WaitFor([&] { return gate->Done == 4; }));
    ProcessPendingEvents();
    EXPECT_EQ(fsExt4, form.Task.TargetType);
    EXPECT_TRUE(perms->isEnabled());
    EXPECT_FALSE(form.DestinationQueryPending());
}

TEST_F(BackupFormPagesTest, ATaskIsOpenedWhileItsDestinationDoesNotAnswer)
{
    // a task whose options keep access rights and streams, on a share that does not answer
    const std::string share = sandbox.Path("dest3"), file = sandbox.Path("share.buj");
    {
        TTaskSettings stored;
        auto entry = std::make_unique<TExtensionList>(stored.NewPeriod, sdmNormal);
        entry->SPath = entry->VPath = sandbox.Path("src/");
        entry->Selected = true;
        stored.Folders.Add(std::move(entry));
        stored.BuZiel = share;
        stored.DestMode = BackupMethod::FullPath;
        stored.cbCompress = false;
        stored.cbCopyPerms = true;
        stored.cbAltStreams = true;
        TTaskFileReport report;
        ASSERT_TRUE(SaveTask(stored, file, {}, report));
    }
    auto gate = std::make_shared<TDestGate>();
    gate->Block(share);
    form.SetDestinationProbe([gate](const std::string& path) { return gate->Probe(path); });
    dialogs->OpenFile = file;
    form.OpenTaskItemClick();
    ASSERT_EQ(file, form.Task.ActTaskName);
    ASSERT_TRUE(WaitFor([&] { return gate->Waiting == 1; }));
    // the window goes on and shows that the destination is not known yet: the options that depend
    // on its file system are off and keep the ticks of the file
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    ASSERT_TRUE(WaitFor([&] { return fired; }));
    W<QTabWidget>("pcMain")->setCurrentWidget(W<QWidget>("tsSettings"));
    EXPECT_TRUE(form.DestinationQueryPending());
    auto* perms = W<QCheckBox>("cbCopyPerms");
    auto* streams = W<QCheckBox>("cbAltStreams");
    EXPECT_TRUE(perms->isChecked() && streams->isChecked());
    EXPECT_FALSE(perms->isEnabled() || streams->isEnabled());
    EXPECT_EQ(QStringLiteral("Backup destination directory"), W<QComboBox>("BuZiel")->toolTip());
    // saved meanwhile, the task keeps what it had: nothing was decided for a destination not known
    const std::string copy = sandbox.Path("copy.buj");
    ASSERT_TRUE(form.Editor().SaveAsNewTask(copy));
    {
        const auto ini = TUnicodeIniFile::CreateForRead(copy);
        EXPECT_TRUE(ini.ReadBool("Global", "CopyPermissions", false));
        EXPECT_TRUE(ini.ReadBool("Global", "CopyAltStreams", false));
        EXPECT_EQ(share, ini.ReadString("Global", "Destination", ""));
    }
    // the answer comes: a FAT file system keeps neither
    gate->Release();
    WaitForDestination();
    EXPECT_EQ(fsFat, form.Task.TargetType);
    EXPECT_FALSE(form.Task.TargetPending);
    EXPECT_FALSE(perms->isChecked() || streams->isChecked());
    EXPECT_FALSE(perms->isEnabled() || streams->isEnabled());
    EXPECT_EQ(QString::fromStdString("Destination volume: Backups\nDestination " + share),
              W<QComboBox>("BuZiel")->toolTip());
}

TEST_F(BackupFormPagesTest, ATaskIsOpenedWhileItsFirstSourceDoesNotAnswer)
{
    // a task with shadow copies whose first source lies on a share that does not answer, with a
    // volume name and a chosen sub-folder
    const std::string share = sandbox.Path("share/"), file = sandbox.Path("share.buj");
    fs::create_directories(sandbox.Path("share/docs"));
    {
        TTaskSettings stored;
        auto entry = std::make_unique<TExtensionList>(stored.NewPeriod, sdmNormal);
        entry->SPath = entry->VPath = share;
        entry->VName = "STICK";
        entry->SubDirList.Add(share + "docs/");
        entry->Selected = true;
        stored.Folders.Add(std::move(entry));
        stored.BuZiel = sandbox.Path("dest");
        stored.DestMode = BackupMethod::FullPath;
        stored.UseVss = true;
        stored.cbUseVss = true;
        TTaskFileReport report;
        ASSERT_TRUE(SaveTask(stored, file, {}, report));
    }
    auto gate = std::make_shared<TTestGate>();
    gate->Block(share);
    form.SetSourceProbe([gate](const std::string& path) {
        return gate->Pass(path, [] { return TBackupForm::TSourceFacts{fsBTRFS, true}; });
    });
    // the share is found where it was, on removable media
    form.SetFolderChecker([gate](const std::string& path, const std::string&, bool) {
        return gate->Pass(path, [&path] { return TBackupForm::TFolderCheck{path, true, true}; });
    });
    dialogs->OpenFile = file;
    form.OpenTaskItemClick();
    ASSERT_EQ(file, form.Task.ActTaskName);
    ASSERT_TRUE(WaitFor([&] { return gate->Waiting == 2; })); // the facts and the folder check
    // the window goes on: the folder counts as not available yet, the shadow-copy option is off and
    // shows the tick of the file
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    ASSERT_TRUE(WaitFor([&] { return fired; }));
    EXPECT_TRUE(form.SourceQueryPending());
    EXPECT_TRUE(form.Task.SourcePending);
    EXPECT_FALSE(form.Task.Folders[0].IsAvailable);
    W<QTabWidget>("pcMain")->setCurrentWidget(W<QWidget>("tsSettings"));
    auto* vss = W<QCheckBox>("cbUseVss");
    EXPECT_TRUE(vss->isChecked());
    EXPECT_FALSE(vss->isEnabled());
    // saved meanwhile, the task keeps what it had
    const std::string copy = sandbox.Path("copy.buj");
    ASSERT_TRUE(form.Editor().SaveAsNewTask(copy));
    {
        const auto ini = TUnicodeIniFile::CreateForRead(copy);
        EXPECT_TRUE(ini.ReadBool("Global", "UseVss", false));
        EXPECT_EQ(share, ini.ReadString("Dir000", "Source", ""));
        EXPECT_EQ("STICK", ini.ReadString("Dir000", "Volume", ""));
        EXPECT_EQ("docs/", ini.ReadString("Dir000", "SubDir000", ""));
    }
    // the answers come: btrfs with snapshots, the folder is there
    gate->Release();
    ASSERT_TRUE(WaitFor([&] { return !form.SourceQueryPending(); }));
    EXPECT_FALSE(form.Task.SourcePending);
    EXPECT_TRUE(form.Task.Folders[0].IsAvailable);
    EXPECT_EQ("STICK", form.Task.Folders[0].VName);
    EXPECT_TRUE(vss->isChecked());
    EXPECT_TRUE(vss->isEnabled());
    EXPECT_FALSE(W<QCheckBox>("cbSourceDelete")->isEnabled()) << "shadow copies keep the sources";
}

TEST_F(BackupFormPagesTest, TheLateCheckOfALoadedTasksFoldersAppliesAsLoadingWould)
{
    // a labelled stick now mounted elsewhere, with a chosen sub-folder, and a folder whose volume
    // name no longer applies (it is not on removable media) and which is not there
    const std::string was = sandbox.Path("media/STICK/"), now = sandbox.Path("run/STICK/");
    const std::string fixed = sandbox.Path("fixed/"), file = sandbox.Path("two.buj");
    fs::create_directories(sandbox.Path("run/STICK/docs"));
    fs::create_directories(sandbox.Path("media/STICK/docs")); // where it was when the task was saved
    {
        TTaskSettings stored;
        for (const std::string& path : {was, fixed}) {
            auto entry = std::make_unique<TExtensionList>(stored.NewPeriod, sdmNormal);
            entry->SPath = entry->VPath = path;
            entry->VName = "STICK";
            entry->Selected = true;
            stored.Folders.Add(std::move(entry));
        }
        stored.Folders[0].SubDirList.Add(was + "docs/");
        stored.BuZiel = sandbox.Path("dest");
        TTaskFileReport report;
        ASSERT_TRUE(SaveTask(stored, file, {}, report));
    }
    fs::remove_all(sandbox.Path("media"));
    form.SetFolderChecker([&](const std::string& path, const std::string&, bool) {
        return path == was ? TBackupForm::TFolderCheck{now, true, true}
                           : TBackupForm::TFolderCheck{path, false, false};
    });
    dialogs->OpenFile = file;
    form.OpenTaskItemClick();
    ASSERT_TRUE(WaitFor([&] { return !form.SourceQueryPending(); }));
    const TExtensionList& moved = form.Task.Folders[0];
    EXPECT_EQ(now, moved.SPath);
    EXPECT_EQ(was, moved.VPath);
    EXPECT_EQ("STICK", moved.VName);
    EXPECT_TRUE(moved.IsAvailable);
    ASSERT_EQ(1, moved.SubDirList.Count());
    EXPECT_EQ(now + "docs/", moved.SubDirList[0]);
    const TExtensionList& gone = form.Task.Folders[1];
    EXPECT_EQ(fixed, gone.SPath);
    EXPECT_EQ("", gone.VName);
    EXPECT_FALSE(gone.IsAvailable);
    EXPECT_EQ(0, W<QListWidget>("SelectedDirBox")->currentRow()) << "the folder that is there is shown";
}

TEST_F(BackupFormPagesTest, TheAutomaticOneHourChoiceWaitsForTheDestinationsAnswer)
{
    // the one-hour difference is decided by the file systems; the destination, a FAT share, hangs
    const std::string share = sandbox.Path("dest3");
    auto gate = std::make_shared<TDestGate>();
    gate->Block(share);
    form.SetDestinationProbe([gate](const std::string& path) { return gate->Probe(path); });
    form.Task.DstIgnore = 2;
    auto* pages = W<QTabWidget>("pcMain");
    W<QComboBox>("BuZiel")->setEditText(QString::fromStdString(share));
    pages->setCurrentWidget(W<QWidget>("tsOptions"));
    ASSERT_TRUE(WaitFor([&] { return gate->Waiting == 1; }));
    pages->setCurrentWidget(W<QWidget>("tsSettings"));
    // the dialog opens at once; left as it is, the automatic choice stays
    bool shown = true;
    WhenModal([&](QWidget* dlg) {
        shown = Find<QCheckBox>(dlg, "cbDstIgnore")->isChecked();
        QTest::mouseClick(Find<QPushButton>(dlg, "OKBtn"), Qt::LeftButton);
    });
    Click("btnCompare");
    EXPECT_FALSE(shown) << "not known yet";
    EXPECT_EQ(2, form.Task.DstIgnore);
    // with the answer the choice is shown for sure and stored as the user leaves it
    gate->Release();
    WaitForDestination();
    WhenModal([&](QWidget* dlg) {
        shown = Find<QCheckBox>(dlg, "cbDstIgnore")->isChecked();
        QTest::mouseClick(Find<QPushButton>(dlg, "OKBtn"), Qt::LeftButton);
    });
    Click("btnCompare");
    EXPECT_TRUE(shown) << "FAT on one side only";
    EXPECT_EQ(1, form.Task.DstIgnore);
}

TEST_F(BackupFormPagesTest, DestinationAccountDriveIdAndProgramsAreSavedAndReadBack)
{
    // a typed destination, the drive identifier and the share account
    W<QComboBox>("BuZiel")->setEditText(QString::fromStdString(sandbox.Path("dest2")));
    ShowPage("tsSettings");
    WhenModal([](QWidget* dlg) {
        auto* edit = dlg ? dlg->findChild<QLineEdit*>() : nullptr;
        ASSERT_NE(nullptr, edit);
        edit->setText(QStringLiteral("Disk"));
        static_cast<QDialog*>(dlg)->accept();
    });
    W<QLabel>("paDriveId")->setFocus();
    QTest::keyClick(W<QLabel>("paDriveId"), Qt::Key_Return);
    EXPECT_EQ("Disk?", form.Task.DriveId) << "the placeholder is appended";
    EXPECT_EQ(QStringLiteral("Drive identifier: Disk?"), W<QLabel>("paDriveId")->text());
    ShowPage("tsDirectories");
    WhenModal([](QWidget* dlg) {
        ASSERT_NE(nullptr, dlg);
        Find<QLineEdit>(dlg, "edtName")->setText(QStringLiteral("backup"));
        Find<QLineEdit>(dlg, "edtPwd")->setText(QStringLiteral("pa55"));
        static_cast<QDialog*>(dlg)->accept();
    });
    Click("btnAccount");

    // programs: a command that is there is switched on without the dialog and shown as hint
    form.Task.BuPreCmd.Command = "/bin/true";
    form.Task.BuPostCmd.Command = "/bin/false";
    form.Task.BuPostCmd.Wait = ProgActive | 30;
    form.ShowTask();
    ShowPage("tsOptions");
    Click("cbPreC");
    EXPECT_EQ(QStringLiteral("/bin/true"), W<QCheckBox>("cbPreC")->toolTip());
    Click("cbPostC");
    EXPECT_TRUE(W<QCheckBox>("cbPostC")->toolTip().isEmpty());

    TTaskSettings t = SaveAndReload();
    EXPECT_EQ(sandbox.Path("dest2"), t.BuZiel);
    EXPECT_EQ("Disk?", t.DriveId);
    EXPECT_EQ("backup", t.UserAccount);
    EXPECT_EQ("pa55", t.UserPwd);
    EXPECT_TRUE(t.BuPreCmd.Wait & ProgActive);
    EXPECT_FALSE(t.BuPostCmd.Wait & ProgActive);
    EXPECT_EQ("/bin/false", t.BuPostCmd.Command) << "switching off keeps the command";
    EXPECT_EQ(30, t.BuPostCmd.Wait & ProgWaitSecondsMask);

    // Cancelled dialogs change nothing: the drive identifier, a first program, the mail report.
    form.SetEditStatus(esSaved);
    ShowPage("tsSettings");
    WhenModal([](QWidget* dlg) { static_cast<QDialog*>(dlg)->reject(); });
    W<QLabel>("paDriveId")->setFocus();
    QTest::keyClick(W<QLabel>("paDriveId"), Qt::Key_Return);
    EXPECT_EQ("Disk?", form.Task.DriveId);
    EXPECT_EQ(esSaved, form.Task.EditStatus);
    ShowPage("tsOptions");
    form.Task.BuPostCmd.Command.clear();
    form.ShowTask();
    WhenModal([](QWidget* dlg) { static_cast<QDialog*>(dlg)->reject(); });
    Click("cbPostC");
    EXPECT_FALSE(W<QCheckBox>("cbPostC")->isChecked());
    EXPECT_FALSE(form.Task.BuPostCmd.Wait & ProgActive);
    form.SetEditStatus(esChanged);
    WhenModal([](QWidget* dlg) { static_cast<QDialog*>(dlg)->reject(); });
    Click("cbMail");
    EXPECT_FALSE(W<QCheckBox>("cbMail")->isChecked());
    EXPECT_EQ(mmNone, form.Task.MailMode);
    EXPECT_EQ(esChanged, form.Task.EditStatus) << "a cancelled mail dialog keeps the task changed";
}

TEST_F(BackupFormPagesTest, DeletingSourceFilesSwitchesSynchronisationOffAfterTheQuestions)
{
    ShowPage("tsOptions");
    dialogs->YesNo = {true};
    auto* sync = W<QComboBox>("cbSync");
    sync->setCurrentIndex(1);
    emit sync->activated(1);
    ASSERT_EQ(1, form.Task.SyncMode);
    ShowPage("tsSettings");
    // the deletion is confirmed, the incompatibility refused: nothing changes
    dialogs->YesNo = {false};
    WhenModal([](QWidget* dlg) { static_cast<QDialog*>(dlg)->accept(); });
    Click("cbSourceDelete");
    EXPECT_FALSE(W<QCheckBox>("cbSourceDelete")->isChecked());
    EXPECT_EQ(1, form.Task.SyncMode);
    // both confirmed: synchronisation is off and the copies are verified
    dialogs->YesNo = {true};
    WhenModal([](QWidget* dlg) { static_cast<QDialog*>(dlg)->accept(); });
    Click("cbSourceDelete");
    EXPECT_TRUE(W<QCheckBox>("cbSourceDelete")->isChecked());
    EXPECT_TRUE(W<QCheckBox>("cbVerify")->isChecked());
    EXPECT_EQ(0, W<QComboBox>("cbSync")->currentIndex());
    const TTaskSettings t = SaveAndReload();
    EXPECT_TRUE(t.cbSourceDelete);
    EXPECT_TRUE(t.cbVerify);
    EXPECT_EQ(0, t.SyncMode);
}

TEST_F(BackupFormPagesTest, TrashOfSynchronisationFollowsTheDestinationFileSystem)
{
    struct Kind
    {
        const char* Name;
        bool Ftp;
        TFileSystem Fs;
        bool Enabled, Ticked;
    } kinds[] = {
        {"local", false, fsExt4, true, true},
        {"removable", false, fsFat, false, false},
        {"network share", false, fsRemote, false, false},
        {"FTP", true, fsNotAvail, false, true},
        {"not reachable", false, fsNotAvail, false, true},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.Name);
        form.Task.BuFtp = kind.Ftp;
        form.Task.FtpPar.Host = kind.Ftp ? "127.0.0.1" : "";
        form.Task.DestMode = BackupMethod::FullPath;
        form.Task.SyncMode = 1;
        form.Task.cbSyncRecycle = true;
        form.ShowTask();
        ShowPage("tsOptions");
        form.Task.TargetType = kind.Fs;
        form.ApplyBackupMethodClick();
        EXPECT_EQ(kind.Enabled, W<QCheckBox>("cbSyncRecycle")->isEnabled());
        EXPECT_EQ(kind.Ticked, W<QCheckBox>("cbSyncRecycle")->isChecked());
        EXPECT_EQ(kind.Ticked, form.Task.cbSyncRecycle);
        // security copies of synchronisation exclude the trash
        Click("KeepSyncCB");
        EXPECT_FALSE(W<QCheckBox>("cbSyncRecycle")->isEnabled());
        Click("KeepSyncCB");
        EXPECT_EQ(kind.Enabled, W<QCheckBox>("cbSyncRecycle")->isEnabled());
    }
}

TEST_F(BackupFormPagesTest, APlaceholderGoesWhereTheCaretWasLastRecorded)
{
    auto* box = W<QComboBox>("BuZiel");
    QLineEdit* edit = box->lineEdit();
    box->setEditText(QStringLiteral("/mnt/backup"));
    // no position recorded: the end
    form.InsertDestinationPlaceholder("%date%");
    EXPECT_EQ(QStringLiteral("/mnt/backup%date%"), box->currentText());
    // a key release records the caret; leaving keeps it
    edit->setCursorPosition(4);
    QTest::keyRelease(edit, Qt::Key_Left);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(edit, &leave);
    form.InsertDestinationPlaceholder("/x");
    EXPECT_EQ(QStringLiteral("/mnt/x/backup%date%"), box->currentText());
    // entering clears it, leaving records the caret of that moment
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(edit, &enter);
    edit->setCursorPosition(1);
    QApplication::sendEvent(edit, &leave);
    form.InsertDestinationPlaceholder("y");
    EXPECT_EQ(QStringLiteral("/ymnt/x/backup%date%"), box->currentText());
    EXPECT_EQ("/ymnt/x/backup%date%", form.Task.BuZiel);
}

// The controls the tests above leave out, each made in the window and found under its key in the saved
// task file: one row per control, in an order in which each is usable.
TEST_F(BackupFormPagesTest, EachFurtherControlReachesItsKeyInTheTaskFile)
{
    form.Task.TargetType = fsExt4;
    const auto combo = [&](const char* name, int index) {
        auto* box = W<QComboBox>(name);
        box->setCurrentIndex(index);
        emit box->activated(index);
    };
    struct Row
    {
        const char* Page;
        std::function<void()> Act;
        const char* Key;
        const char* Value;
    };
    const std::vector<Row> rows = {
        {"tsSettings", [&] { Click("rbOneDir"); }, "DestMode", "2"},
        {"tsSettings", [&] { Click("rbRoot"); }, "DestMode", "3"},
        {"tsSettings", [&] { Click("rbDrives"); }, "DestMode", "0"},
        {"tsSettings",
         [&] {
             Click("rbZip");
             Click("rbZipRoot");
         },
         "DestMode", "5"},
        {"tsSettings", [&] { Click("rbZipDir"); }, "DestMode", "6"},
        {"tsSettings",
         [&] {
             Click("cbEncrypt");
             Click("rbEnc128");
         },
         "Encrypt", "2"},
        {"tsSettings", [&] { Click("rbEncAuto"); }, "Encrypt", "1"},
        {"tsSettings",
         [&] {
             Click("cbEncrypt");
             Click("rbSingle");
             Click("rbOrigin");
         },
         "DestMode", "1"},
        {"tsSettings", [&] { combo("BuModeCB", bmIncremental); }, "ArchBit", "1"},
        {"tsSettings", [&] { combo("BuModeCB", bmFull); }, "UseArch", "0"},
        {"tsSettings", [&] { combo("BuModeCB", bmFull); }, "ClearDest", "1"},
        {"tsSettings", [&] { combo("BuModeCB", bmUpdate); }, "ClearDest", "0"},
        {"tsSettings", [&] { Click("UseArchivCB"); }, "UseArch", "1"},
        {"tsSettings", [&] { Click("cbArchFile"); }, "OnlyArch", "1"},
        {"tsSettings", [&] { Click("ResArchivCB"); }, "ArchBit", "1"},
        {"tsSettings", [&] { Click("UseArchivCB"); }, "OnlyArch", "0"},
        {"tsSettings", [&] { Click("cbCopyPerms"); }, "CopyPermissions", "1"},
        {"tsSettings",
         [&] {
             Click("cbCompress"); // kept from the encrypted zip method; streams are not compressed
             Click("cbAltStreams");
         },
         "CopyAltStreams", "1"},
        {"tsSettings",
         [&] {
             WhenModal([](QWidget* dlg) {
                 ASSERT_NE(nullptr, dlg);
                 Find<QRadioButton>(dlg, "rbDiffSize")->click();
                 Find<TRangeEdit>(dlg, "reTimeDiff")->SetValue(7);
                 QTest::mouseClick(Find<QPushButton>(dlg, "OKBtn"), Qt::LeftButton);
             });
             Click("btnCompare");
         },
         "CompareMode", "2"},
        {"tsSettings", [] {}, "Timespan", "7"},
        {"tsOptions",
         [&] {
             dialogs->YesNo = {true};
             combo("cbSync", 1);
             Click("rbSyncBefore");
             Click("rbSyncAfter");
         },
         "SyncBefore", "0"},
        {"tsOptions", [&] { Click("cbSyncRecycle"); }, "UseRecycler", "1"},
        {"tsOptions",
         [&] {
             Click("KeepBakCB");
             WhenModal([](QWidget* dlg) {
                 ASSERT_NE(nullptr, dlg);
                 Find<QLineEdit>(dlg, "edSuffix")->setText(QStringLiteral("-old"));
                 static_cast<QDialog*>(dlg)->accept();
             });
             Click("BakNameBtn");
         },
         "BakSuffix", "-old"},
        {"tsOptions",
         [&] {
             Click("KeepSyncCB");
             WhenModal([](QWidget* dlg) {
                 ASSERT_NE(nullptr, dlg);
                 Find<QLineEdit>(dlg, "edFileSuffix")->setText(QStringLiteral("gone"));
                 static_cast<QDialog*>(dlg)->accept();
             });
             Click("SyncNameBtn");
         },
         "SyncSuffix", "gone"},
        {"tsSettings",
         [&] {
             dialogs->YesNo = {true}; // synchronisation is switched off
             WhenModal([](QWidget* dlg) {
                 ASSERT_NE(nullptr, dlg);
                 Find<QCheckBox>(dlg, "cbSubDirs")->setChecked(true);
                 Find<QCheckBox>(dlg, "cbRootDirs")->setChecked(true);
                 QTest::mouseClick(Find<QPushButton>(dlg, "btYes"), Qt::LeftButton);
             });
             Click("cbSourceDelete");
         },
         "DeleteDirs", "3"},
        {"tsSettings", [] {}, "SyncMode", "0"},
        {"tsOptions",
         [&] {
             ShowPage("tsSettings");
             Click("rbDrives"); // junction paths apply to the per-drive folders
             ShowPage("tsOptions");
             Option(5);
             Click("cbIgnoreJunctions");
             Click("cbJunctions");
             Click("cbFollowJunction");
             Apply();
         },
         "AllowJunctions", "1"},
        {"tsOptions", [] {}, "FollowJunctions", "1"},
        {"tsOptions",
         [&] {
             Option(2);
             Click("rbTaskLog");
             Apply();
             Option(2);
             Click("rbDefLog");
             Apply();
         },
         "LogName", ""},
        {"tsOptions",
         [&] {
             Option(3);
             Click("rgMode1");
             Click("cbWarning");
             Click("cbPrint");
             Apply();
         },
         "LogFile", "69"},
        {"tsOptions",
         [&] {
             Option(4);
             Click("rbChgLower");
             Apply();
         },
         "ChangeNames", "1"},
        {"tsOptions",
         [&] {
             WhenModal([](QWidget* dlg) {
                 ASSERT_NE(nullptr, dlg);
                 Find<QGroupBox>(dlg, "gbPre")->setChecked(true);
                 Find<QLineEdit>(dlg, "edPreCommand")->setText(QStringLiteral("/bin/echo before"));
                 Find<QPushButton>(dlg, "OKBtn")->click();
             });
             Click("ExtBtn");
             EXPECT_TRUE(W<QCheckBox>("cbPreC")->isChecked());
             EXPECT_EQ(QStringLiteral("/bin/echo before"), W<QCheckBox>("cbPreC")->toolTip());
         },
         "PreCommand", "/bin/echo before"},
        {"tsDirectories",
         [&] {
             form.Task.FtpPar.Host = "127.0.0.1";
             form.Task.FtpPar.Username = "backup";
             W<QTabWidget>("pcDest")->setCurrentWidget(W<QWidget>("tsFtp"));
         },
         "FtpBackup", "1"},
        {"tsDirectories", [&] { W<QTabWidget>("pcDest")->setCurrentWidget(W<QWidget>("tsWin")); },
         "FtpBackup", "0"},
    };
    const std::string file = sandbox.Path("task.buj");
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.Key) + " " + row.Value);
        ShowPage(row.Page);
        row.Act();
        ASSERT_TRUE(form.Editor().SaveAsNewTask(file));
        auto ini = TUnicodeIniFile::CreateForRead(file);
        EXPECT_EQ(row.Value, ini.ReadString("Global", row.Key, "(none)"));
    }
    // and the model reads back what the file holds
    const TTaskSettings t = SaveAndReload();
    EXPECT_EQ(BackupMethod::DriveFolders, t.DestMode);
    EXPECT_EQ(2, t.CompareMode);
    EXPECT_EQ(7, t.DeltaTime);
    EXPECT_FALSE(t.cbSyncRecycle) << "security copies of synchronisation exclude the trash";
    EXPECT_EQ("-old", t.BakSec.FileSuffix);
    EXPECT_EQ("gone", t.SyncSec.FileSuffix);
    EXPECT_TRUE(t.cbSourceDelete);
    EXPECT_EQ(3, t.DelSourceDelDir);
    EXPECT_TRUE(t.UseJunctions);
    EXPECT_TRUE(t.FollowJunctions);
    EXPECT_EQ(tcLower, t.FnMode);
}

void ShowPagesShot(const TScreenshotSaver& save, const char* page, int method, int option, bool ftp = false)
{
    TBackupForm form;
    form.Task.ActTaskName = "/home/user/Tasks/Documents.buj";
    form.Task.BuZiel = "/media/backup/Vastrel";
    form.Task.DestMode = method;
    form.Task.cbCompress = true;
    form.Task.cbEncrypt = method >= 4;
    form.Task.AktNoComp.SetCommaText("zip,7z,jpg,png,mp3,mp4,<ohne>");
    form.Task.SyncMode = method < 4 ? 1 : 0;
    form.Task.TaskNote = "\"Documents and pictures\",\"kept for one year\"";
    form.Task.TaskProtMode = 2 | LogWarnings | LogErrorSummary;
    form.Task.BuFtp = ftp;
    form.Task.FtpPar.Host = "backup.example.org";
    form.Task.FtpPar.Directory = "/vastrel/";
    form.ShowTask();
    form.show();
    auto* tabs = Find<QTabWidget>(&form, "pcMain");
    tabs->setCurrentWidget(Find<QWidget>(&form, page));
    if (option >= 0)
        form.ShowOptionPage(option);
    WaitFor([&] { return !form.DestinationQueryPending(); });
    save(&form);
}

const TScreenshotShow settingsShot("backupform-settings",
                                   [](const TScreenshotSaver& s) { ShowPagesShot(s, "tsSettings", 1, -1); });
const TScreenshotShow settingsZipShot("backupform-settings-zip", [](const TScreenshotSaver& s) {
    ShowPagesShot(s, "tsSettings", 4, -1);
});
const TScreenshotShow optionsShot("backupform-options",
                                  [](const TScreenshotSaver& s) { ShowPagesShot(s, "tsOptions", 0, 3); });
const TScreenshotShow optionsLogFileShot("backupform-options-logfile", [](const TScreenshotSaver& s) {
    ShowPagesShot(s, "tsOptions", 0, 2);
});
const TScreenshotShow ftpDestShot("backupform-ftp", [](const TScreenshotSaver& s) {
    ShowPagesShot(s, "tsDirectories", 0, -1, true);
});
const TScreenshotShow optionsTimeoutShot("backupform-options-timeout", [](const TScreenshotSaver& s) {
    ShowPagesShot(s, "tsOptions", 0, 7);
});
// The other option pages, one picture each (the log settings, log file and time-out pages above).
const struct TOptionPageShots
{
    TOptionPageShots()
    {
        const std::pair<int, const char*> pages[] = {
            {0, "description"}, {1, "security"}, {4, "filenames"}, {5, "junctions"},
            {6, "buffer"},      {8, "priority"}, {9, "speed"},     {10, "timestamp"},
            {11, "skip"},       {12, "scan"},    {13, "display"},  {14, "media"},
        };
        for (const auto& [index, name] : pages) {
            const int i = index;
            TScreenshotShow((std::string("backupform-options-") + name).c_str(),
                            [i](const TScreenshotSaver& s) { ShowPagesShot(s, "tsOptions", 0, i); });
        }
    }
} optionPageShots;

} // namespace
