// The dialogs the task editor opens from its pages, driven through their controls as a user would: the
// mail settings, the list editors of the no-compression types and of the directory filters, and the
// checks of file and folder names. Each is confirmed or cancelled, then the task is saved and read back.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

#include "backup/TaskFile.h"
#include "backup/gui/BackupForm.h"
#include "backup/gui/EditorDialogs.h"
#include "foundation/BuConsts.h"
#include "foundation/IniFileUtils.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/NumberEd.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "support/Files.h"
#include "support/Sandbox.h"
#include "support/gui/GuiTestUtil.h"
#include "support/gui/Screenshots.h"

namespace fs = std::filesystem;

namespace {

// The editor's own questions answered from a queue; its messages recorded.
class TRecordingDialogs : public TEditorDialogs
{
public:
    using TEditorDialogs::TEditorDialogs;
    std::vector<std::string> Errors;
    std::deque<bool> YesNo;
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    bool AskYesNo(const std::string&) override
    {
        if (YesNo.empty())
            return false;
        const bool answer = YesNo.front();
        YesNo.pop_front();
        return answer;
    }
};

// The two list editors as the pages open them.
void ListEditorShot(const TScreenshotSaver& save, const char* page, const char* button)
{
    TBackupForm form;
    form.Task.cbCompress = true;
    form.Task.AktNoComp.SetCommaText("7z,gz,jpg,mp3,mp4,png,zip,<ohne>");
    form.Task.MaskExprs.SetCommaText("cache*,node_modules,#^\\.git$");
    auto entry = std::make_unique<TExtensionList>(form.Task.NewPeriod, sdmNormal);
    entry->SPath = "/home/user/Documents/";
    form.Task.Folders.Add(std::move(entry));
    form.ShowTask();
    form.show();
    Find<QTabWidget>(&form, "pcMain")->setCurrentWidget(Find<QWidget>(&form, page));
    WaitFor([&] { return !form.DestinationQueryPending(); });
    ScreenshotModal(save, [&] { Find<QPushButton>(&form, button)->click(); });
}

const TScreenshotShow typesEditorShot("notcompressed-types-editor", [](const TScreenshotSaver& s) {
    ListEditorShot(s, "tsSettings", "TypBtn");
});
const TScreenshotShow dirFiltersEditorShot("dir-filters-editor", [](const TScreenshotSaver& s) {
    ListEditorShot(s, "tsDirectories", "EditDirFilterBtn");
});

class BackupFormDialogsTest : public SandboxTest
{
protected:
    void SetUp() override
    {
        fs::create_directories(sandbox.Path("src/a"));
        fs::create_directories(sandbox.Path("dest"));
        WriteFileBytes(sandbox.Path("src/a/f.txt"), "abc");
        auto d = std::make_unique<TRecordingDialogs>(&form);
        dialogs = d.get();
        form.SetDialogs(std::move(d));
        ClearMsgDialogLog();
        auto entry = std::make_unique<TExtensionList>(form.Task.NewPeriod, sdmNormal);
        entry->SPath = entry->VPath = sandbox.Path("src/");
        entry->Selected = true;
        entry->IsAvailable = true;
        form.Task.Folders.Add(std::move(entry));
        form.Task.BuZiel = sandbox.Path("dest");
        form.ShowTask();
        form.show();
        WaitForDestination();
    }
    void TearDown() override
    {
        form.hide();
        ClearMsgDialogLog();
    }
    void WaitForDestination()
    {
        ASSERT_TRUE(WaitFor([&] { return !form.DestinationQueryPending(); }));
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
    std::string TaskFile() { return sandbox.Path("task.buj"); }
    // Saves the task and reads it back from its file.
    TTaskSettings SaveAndReload()
    {
        EXPECT_TRUE(form.Editor().SaveAsNewTask(TaskFile()));
        TTaskSettings loaded;
        TTaskFileReport report;
        EXPECT_TRUE(LoadTask(loaded, TaskFile(), true, iaNone, report));
        return loaded;
    }
    static std::string Items(QListWidget* list)
    {
        std::string all;
        for (int i = 0; i < list->count(); ++i)
            all += StdStr(list->item(i)->text()) + " ";
        return all;
    }
    // Answers the one-line input that a button of dialog opens with text.
    static void AnswerInput(QWidget* dialog, const QString& text)
    {
        WhenModalOtherThan(dialog, [text](QWidget* input) {
            ASSERT_NE(nullptr, input);
            if (auto* combo = Find<QComboBox>(input, "TextFeld"))
                combo->setEditText(text);
            else
                Find<QLineEdit>(input, "TextFeld")->setText(text);
            Find<QPushButton>(input, "OKBtn")->click();
        });
    }
    TBackupForm form;
    TRecordingDialogs* dialogs = nullptr;
};

TEST_F(BackupFormDialogsTest, MailSettingsComeBackFromTheFileAfterOkAndCancelKeepsThem)
{
    ShowPage("tsOptions");
    bool reached = false;
    WhenModal([&](QWidget* dlg) {
        ASSERT_NE(nullptr, dlg);
        Find<QComboBox>(dlg, "edServer")->setEditText(QStringLiteral("smtp.example.org"));
        Find<TRangeEdit>(dlg, "edPort")->SetValue(587);
        Find<QComboBox>(dlg, "edUsername")->setEditText(QStringLiteral("backup"));
        WhenModalOtherThan(dlg, [](QWidget* pwd) {
            ASSERT_NE(nullptr, pwd);
            Find<QLineEdit>(pwd, "edtPwd")->setText(QStringLiteral("mail-secret-1"));
            Find<QPushButton>(pwd, "OKBtn")->click();
        });
        Find<QPushButton>(dlg, "bbPassword")->click();
        Find<QComboBox>(dlg, "edSender")->setEditText(QStringLiteral("robot@example.org"));
        AnswerInput(dlg, QStringLiteral("anna@example.org"));
        Find<QPushButton>(dlg, "btnAddRec")->click();
        AnswerInput(dlg, QStringLiteral("boss@example.org"));
        Find<QPushButton>(dlg, "btnAddRec")->click();
        auto* recipients = Find<QListWidget>(dlg, "lbRecipients");
        recipients->item(1)->setCheckState(Qt::PartiallyChecked); // errors only
        Find<QComboBox>(dlg, "edSubject")->setEditText(QStringLiteral("%taskname% done"));
        Find<QRadioButton>(dlg, "rbLogError")->click();
        Find<QRadioButton>(dlg, "rbError")->click();
        reached = true;
        Find<QPushButton>(dlg, "OKBtn")->click();
    });
    Click("MailBtn"); // the first time it switches mail on, which opens the dialog
    ASSERT_TRUE(reached);
    EXPECT_TRUE(W<QCheckBox>("cbMail")->isChecked());
    EXPECT_EQ(esChanged, form.Task.EditStatus);
    EXPECT_TRUE(MsgDialogLog().empty());

    TTaskSettings t = SaveAndReload();
    EXPECT_EQ(mmError, t.MailMode);
    EXPECT_EQ("smtp.example.org", t.MailData.SMTP);
    EXPECT_EQ(587, t.MailData.Port);
    EXPECT_EQ("backup", t.MailData.Username);
    EXPECT_EQ("mail-secret-1", t.MailData.Password);
    EXPECT_EQ("robot@example.org", t.MailData.Sender);
    EXPECT_EQ("anna@example.org,#boss@example.org", t.MailData.Recipients);
    EXPECT_EQ("%taskname% done", t.MailData.Subject);
    EXPECT_EQ(mmError, t.MailData.LogMode);
    auto ini = TUnicodeIniFile::CreateForRead(TaskFile());
    EXPECT_NE("mail-secret-1", ini.ReadString("Mail", "Password", "")) << "stored encoded";

    // Cancel after changing every kind of field leaves the task as it was.
    reached = false;
    WhenModal([&](QWidget* dlg) {
        ASSERT_NE(nullptr, dlg);
        Find<QComboBox>(dlg, "edServer")->setEditText(QStringLiteral("other.example.org"));
        Find<TRangeEdit>(dlg, "edPort")->SetValue(25);
        AnswerInput(dlg, QStringLiteral("carl@example.org"));
        Find<QPushButton>(dlg, "btnAddRec")->click();
        Find<QRadioButton>(dlg, "rbAlways")->click();
        reached = true;
        Find<QPushButton>(dlg, "CancelBtn")->click();
    });
    Click("MailBtn");
    ASSERT_TRUE(reached);
    EXPECT_TRUE(W<QCheckBox>("cbMail")->isChecked());
    t = SaveAndReload();
    EXPECT_EQ(mmError, t.MailMode);
    EXPECT_EQ("smtp.example.org", t.MailData.SMTP);
    EXPECT_EQ(587, t.MailData.Port);
    EXPECT_EQ("anna@example.org,#boss@example.org", t.MailData.Recipients);

    // Switching mail off keeps the settings for the next time.
    Click("cbMail");
    t = SaveAndReload();
    EXPECT_EQ(mmNone, t.MailMode);
    EXPECT_EQ("smtp.example.org", t.MailData.SMTP);
}

TEST_F(BackupFormDialogsTest, NoCompressionTypesAreEditedInTheListAndShownAsOnThePage)
{
    form.Task.AktNoComp.SetCommaText("zip,<ohne>,jpg");
    form.ShowTask();
    ShowPage("tsSettings");
    EXPECT_FALSE(W<QPushButton>("TypBtn")->isVisible()) << "nothing is compressed";
    Click("cbCompress");
    auto* shown = W<QListWidget>("NoCompList");
    EXPECT_EQ("<none> jpg zip ", Items(shown));

    // Add one, remove "zip" and the type without extension, OK.
    std::string offered;
    WhenModal([&](QWidget* dlg) {
        ASSERT_NE(nullptr, dlg);
        auto* list = Find<QListWidget>(dlg, "lbxStringList");
        offered = Items(list);
        AnswerInput(dlg, QStringLiteral("ISO"));
        Find<QPushButton>(dlg, "btnInsert")->click();
        list->clearSelection();
        for (const QString& type : {QStringLiteral("zip"), QStringLiteral("<none>")})
            list->findItems(type, Qt::MatchExactly).front()->setSelected(true);
        Find<QPushButton>(dlg, "btnDelete")->click(); // no question asked
        Find<QPushButton>(dlg, "OKBtn")->click();
    });
    Click("TypBtn");
    EXPECT_EQ("<none> jpg zip ", offered) << "the editor shows the types as the page does";
    EXPECT_EQ("iso jpg ", Items(shown)) << "converted to lower case";
    EXPECT_EQ(esChanged, form.Task.EditStatus);
    TTaskSettings t = SaveAndReload();
    EXPECT_EQ("iso,jpg", t.AktNoComp.CommaText());
    ShowPage("tsSettings");
    // An empty entry stands for files without extension and is stored as "<ohne>" (the list is sorted).
    WhenModal([&](QWidget* dlg) {
        ASSERT_NE(nullptr, dlg);
        AnswerInput(dlg, QString());
        Find<QPushButton>(dlg, "btnInsert")->click();
        Find<QPushButton>(dlg, "OKBtn")->click();
    });
    Click("TypBtn");
    EXPECT_EQ("<none> iso jpg ", Items(shown));
    t = SaveAndReload();
    EXPECT_EQ("<ohne>,iso,jpg", t.AktNoComp.CommaText());
    ShowPage("tsSettings");

    // Cancel after removing everything changes nothing.
    form.Editor().SetEditStatus(esSaved);
    WhenModal([&](QWidget* dlg) {
        ASSERT_NE(nullptr, dlg);
        Find<QListWidget>(dlg, "lbxStringList")->selectAll();
        Find<QPushButton>(dlg, "btnDelete")->click();
        Find<QPushButton>(dlg, "CancelBtn")->click();
    });
    Click("TypBtn");
    EXPECT_EQ("<none> iso jpg ", Items(shown));
    EXPECT_EQ(esSaved, form.Task.EditStatus);
    t = SaveAndReload();
    EXPECT_EQ("<ohne>,iso,jpg", t.AktNoComp.CommaText());
}

TEST_F(BackupFormDialogsTest, DirectoryFiltersAreEditedInTheListAndBadOnesAreRefused)
{
    ShowPage("tsDirectories");
    W<QTabWidget>("pcSelection")->setCurrentWidget(W<QWidget>("tsSubDirs"));
    auto* filters = W<QListWidget>("DirFilterList");

    // Add two, then remove the first, OK.
    WhenModal([&](QWidget* dlg) {
        ASSERT_NE(nullptr, dlg);
        AnswerInput(dlg, QStringLiteral("cache*"));
        Find<QPushButton>(dlg, "btnInsert")->click();
        AnswerInput(dlg, QStringLiteral("#^te?mp$"));
        Find<QPushButton>(dlg, "btnInsert")->click();
        AnswerInput(dlg, QStringLiteral("node_modules"));
        Find<QPushButton>(dlg, "btnInsert")->click();
        auto* list = Find<QListWidget>(dlg, "lbxStringList");
        list->setCurrentRow(0);
        Find<QPushButton>(dlg, "btnDelete")->click();
        Find<QPushButton>(dlg, "OKBtn")->click();
    });
    Click("EditDirFilterBtn");
    EXPECT_EQ("#^te?mp$ node_modules ", Items(filters));
    EXPECT_EQ(esChanged, form.Task.EditStatus);
    TTaskSettings t = SaveAndReload();
    EXPECT_EQ(2, t.MaskExprs.Count());
    EXPECT_EQ("#^te?mp$", t.MaskExprs[0]);
    EXPECT_EQ("node_modules", t.MaskExprs[1]);

    // A filter that is not a valid expression is refused with the list editor's message.
    WhenModal([&](QWidget* dlg) {
        ASSERT_NE(nullptr, dlg);
        AnswerInput(dlg, QStringLiteral("#(unclosed"));
        Find<QPushButton>(dlg, "btnInsert")->click();
        AnswerInput(dlg, QStringLiteral("build"));
        Find<QPushButton>(dlg, "btnInsert")->click();
        Find<QPushButton>(dlg, "OKBtn")->click();
    });
    QueueMsgDialogAnswer(mrOk);
    Click("EditDirFilterBtn");
    ASSERT_EQ(1u, MsgDialogLog().size());
    EXPECT_EQ("Invalid entry: \"#(unclosed\"", MsgDialogLog()[0].Text);
    EXPECT_EQ("#^te?mp$ node_modules build ", Items(filters));
    t = SaveAndReload();
    EXPECT_EQ(3, t.MaskExprs.Count());
    EXPECT_LT(t.MaskExprs.IndexOf("#(unclosed"), 0);

    // Cancel after clearing the list keeps the filters.
    form.Editor().SetEditStatus(esSaved);
    WhenModal([&](QWidget* dlg) {
        ASSERT_NE(nullptr, dlg);
        Find<QPushButton>(dlg, "btnDelAll")->click(); // no question asked
        EXPECT_EQ(0, Find<QListWidget>(dlg, "lbxStringList")->count());
        Find<QPushButton>(dlg, "CancelBtn")->click();
    });
    Click("EditDirFilterBtn");
    EXPECT_EQ("#^te?mp$ node_modules build ", Items(filters));
    EXPECT_EQ(esSaved, form.Task.EditStatus);
    t = SaveAndReload();
    EXPECT_EQ(3, t.MaskExprs.Count());
}

// Characters a name may not hold: a local destination with one is not saved; the replacement of such
// characters may not be one itself; on an FTP destination the group is not offered and the case change
// goes to the server's settings.
TEST_F(BackupFormDialogsTest, IllegalCharactersAreRefusedAndAnFtpDestinationLeavesThemToTheServer)
{
    TTaskSettings t = SaveAndReload();
    const std::string good = t.BuZiel;

    // a destination folder with a bar
    auto* dest = W<QComboBox>("BuZiel");
    dest->lineEdit()->selectAll();
    QTest::keyClicks(dest->lineEdit(), QString::fromStdString(sandbox.Path("back|up")));
    Click("SaveBtn");
    EXPECT_EQ(std::vector<std::string>{"Illegal character in destination directory!"}, dialogs->Errors);
    EXPECT_EQ(good, TUnicodeIniFile::CreateForRead(TaskFile()).ReadString("Global", "Destination", ""));
    EXPECT_FALSE(fs::exists(sandbox.Path("back|up")));

    // a replacement character that is illegal itself
    ShowPage("tsOptions");
    Option(4);
    EXPECT_TRUE(W<QGroupBox>("gbReplMode")->isVisible());
    Click("rbRepl");
    for (const char* bad : {"/", ":", "*", "|"}) {
        dialogs->Errors.clear();
        auto* ch = W<QLineEdit>("edReplChar");
        ch->clear();
        QTest::keyClicks(ch, QString::fromLatin1(bad));
        Click("btnApply");
        ASSERT_EQ(1u, dialogs->Errors.size()) << bad;
        EXPECT_EQ(std::string("\"") + bad + "\" contains invalid characters (* ? < > : \" / \\ |)!",
                  dialogs->Errors[0]);
        EXPECT_EQ(cpNot, form.Task.ReplMode) << bad;
        EXPECT_EQ('~', form.Task.ReplChar) << bad;
    }

    // the FTP destination: the folder text left in the box no longer matters, the case change is the
    // server's
    form.Task.FtpPar.Host = "127.0.0.1";
    form.Task.FtpPar.Username = "backup";
    ShowPage("tsDirectories");
    W<QTabWidget>("pcDest")->setCurrentWidget(W<QWidget>("tsFtp"));
    ASSERT_TRUE(form.Task.BuFtp);
    ShowPage("tsOptions");
    Option(4);
    EXPECT_FALSE(W<QGroupBox>("gbReplMode")->isVisible());
    Click("rbChgUpper");
    Click("btnApply");
    dialogs->Errors.clear();
    Click("SaveBtn");
    EXPECT_TRUE(dialogs->Errors.empty());
    t = SaveAndReload();
    EXPECT_TRUE(t.BuFtp);
    EXPECT_EQ(tcUpper, t.FtpPar.CaseMode);
    EXPECT_EQ(tcNone, t.FnMode);
    EXPECT_EQ(cpNot, t.ReplMode);
    EXPECT_EQ(QStringLiteral("2"),
              QString::fromStdString(
                  TUnicodeIniFile::CreateForRead(TaskFile()).ReadString("Ftp", "ChangeNames", "")));
}

} // namespace
