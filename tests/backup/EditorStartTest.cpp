// The questions about the zip archive before a run started in the editor, against real destination
// folders in the sandbox.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "backup/EditorStart.h"
#include "backup/EngineCodes.h"
#include "support/Files.h"
#include "support/Sandbox.h"

namespace {

// Answers yes/no questions from a list and writes every question down; everything else fails the test.
class TAnswers : public ITaskEditorDialogs
{
public:
    std::deque<bool> Answers;
    std::vector<std::string> Asked;
    bool AskYesNo(const std::string& text) override
    {
        Asked.push_back(text);
        if (Answers.empty())
            return false;
        const bool a = Answers.front();
        Answers.pop_front();
        return a;
    }
    void ShowError(const std::string& text) override { ADD_FAILURE() << text; }
    void ShowInfo(const std::string& text) override { ADD_FAILURE() << text; }
    TEditorAnswer AskYesNoCancel(const std::string&) override { return Unexpected(eaCancel); }
    bool AskOkCancel(const std::string&) override { return Unexpected(false); }
    int AskChoice(const std::string&, const std::string&, const std::vector<std::string>&) override
    {
        return Unexpected(-1);
    }
    bool ChooseTaskFile(TTaskFileDialog, const std::string&, const std::string&, std::string&) override
    {
        return Unexpected(false);
    }
    bool ChooseFolder(const std::string&, const std::string&, std::string&) override
    {
        return Unexpected(false);
    }
    bool AskPassword(const std::string&, const std::string&, std::string&) override
    {
        return Unexpected(false);
    }
    bool AskNewPassword(const std::string&, int, std::string&) override { return Unexpected(false); }
    bool EditFtpSettings(TFtpParams&) override { return Unexpected(false); }
    bool TickItems(const std::string&, const std::string&, const std::string&,
                   const std::vector<std::string>&, std::vector<int>&) override
    {
        return Unexpected(false);
    }

private:
    template <typename T> T Unexpected(T value)
    {
        ADD_FAILURE() << "unexpected question";
        return value;
    }
};

std::string MakeName(const std::string& text)
{
    return text.empty() ? "QV-Zip-default.zip" : text + ".zip";
}

} // namespace

class EditorStartTest : public SandboxTest
{
protected:
    void SetUp() override
    {
        task.BuZiel = sandbox.Path("dest");
        WriteFileBytes(sandbox.Path("dest/old.zip"), "PK");
    }
    TTaskSettings task;
};

TEST_F(EditorStartTest, EachMethodAndDestinationGetsItsQuestionOrNone)
{
    struct TCase
    {
        const char* name;
        int method;
        const char* zipName;
        bool ftp;
        bool keepOld;
        TZipNameAsk ask;
        const char* result;
        const char* question;
    };
    const TCase cases[] = {
        {"separate files", BackupMethod::OneFolder, "old", false, false, zaNone, "", ""},
        {"archive per root folder", BackupMethod::ZipPerRoot, "old", false, false, zaNone, "old.zip", ""},
        {"archive per folder", BackupMethod::ZipFullPath, "", false, false, zaNone, "QV-Zip-default.zip", ""},
        {"one archive, new name", BackupMethod::ZipAll, "new", false, false, zaNone, "new.zip", ""},
        {"one archive that exists", BackupMethod::ZipAll, "old", false, false, zaConfirmReplace, "old.zip",
         "Backup to zip archive\r\nArchive \"old.zip\" already exists.\r\nDo you want to replace it?"},
        {"one archive that exists, older versions kept", BackupMethod::ZipAll, "old", false, true, zaNone,
         "old.zip", ""},
        {"one archive on a server", BackupMethod::ZipAll, "old", true, false, zaConfirmFtp, "old.zip",
         "Backup to zip archive\r\nWrite to zip archive: old.zip"},
        {"one archive without a name", BackupMethod::ZipAll, "", false, false, zaEnterName, "", "Filename:"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        task.DestMode = c.method;
        task.ZipNameEdit = c.zipName;
        task.BuFtp = c.ftp;
        task.KeepBakCB = c.keepOld;
        const TZipNamePlan plan = PlanZipName(task, MakeName);
        EXPECT_EQ(c.ask, plan.Ask);
        EXPECT_EQ(c.result, plan.ZipName);
        EXPECT_EQ(c.question, plan.Question);
        EXPECT_EQ("Backup to zip archive", plan.Title);
    }
}

TEST_F(EditorStartTest, AnswersDecideWhetherTheRunStartsAndWithWhichName)
{
    TAnswers dialogs;
    std::vector<std::string> inputs;
    std::string typed;
    bool confirm = true;
    auto input = [&](const std::string& title, const std::string& prompt, std::string& text) {
        inputs.push_back(title + "|" + prompt);
        text = typed;
        return confirm;
    };
    std::string zipName = "unchanged";
    task.DestMode = BackupMethod::ZipAll;

    // An existing archive: No stops, Yes starts with its name.
    task.ZipNameEdit = "old";
    dialogs.Answers = {false, true};
    EXPECT_FALSE(AskZipName(task, MakeName, dialogs, input, zipName));
    EXPECT_EQ("unchanged", zipName);
    EXPECT_TRUE(AskZipName(task, MakeName, dialogs, input, zipName));
    EXPECT_EQ("old.zip", zipName);
    EXPECT_EQ(2u, dialogs.Asked.size());

    // No name: the entered one goes through the name rules; cancel stops.
    task.ZipNameEdit.clear();
    typed = "typed";
    EXPECT_TRUE(AskZipName(task, MakeName, dialogs, input, zipName));
    EXPECT_EQ("typed.zip", zipName);
    confirm = false;
    zipName = "unchanged";
    EXPECT_FALSE(AskZipName(task, MakeName, dialogs, input, zipName));
    EXPECT_EQ("unchanged", zipName);
    EXPECT_EQ(
        (std::vector<std::string>{"Backup to zip archive|Filename:", "Backup to zip archive|Filename:"}),
        inputs);

    // Nothing to ask: no question at all.
    task.DestMode = BackupMethod::ZipPerRoot;
    task.ZipNameEdit = "x";
    EXPECT_TRUE(AskZipName(task, MakeName, dialogs, input, zipName));
    EXPECT_EQ("x.zip", zipName);
    EXPECT_EQ(2u, dialogs.Asked.size());
}
