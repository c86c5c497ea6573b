// The restore, verify and cleanup lists without the window: the description of a task read from its
// file, the list operations, and the command-line lists with missing files.

#include <filesystem>
#include <gtest/gtest.h>

#include "foundation/BuConsts.h"
#include "foundation/InitProg.h"
#include "mainwindow/BuMain.h"
#include "mainwindow/ToolTaskLists.h"
#include "platform/EventLog.h"
#include "rtl/DateTime.h"
#include "support/Files.h"
#include "support/PlatformFakes.h"
#include "support/Sandbox.h"

namespace {

class ToolTaskListsTest : public SandboxTest
{
protected:
    void SetUp() override
    {
        folders.ProgramDir = sandbox.Path("prog/");
        folders.AppDataDir = sandbox.Path("home/.config/");
        folders.DocumentsDir = sandbox.Path("home/Documents/");
        folders.SystemTempDir = sandbox.Path("tmp/");
        std::filesystem::create_directories(TaskDir());
    }
    std::string TaskDir() const { return sandbox.Path("home/Documents/Vastrel/"); }
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = TaskDir() + name;
        WriteFileBytes(path, text);
        return path;
    }
    std::unique_ptr<TBuMainForm> Program(std::vector<std::string> args = {"Vastrel"})
    {
        auto p = std::make_unique<TBuMainForm>(folders, interaction, power);
        p->InitProgram(args);
        return p;
    }

    std::vector<std::string> NotFoundBoxes() const
    {
        std::vector<std::string> boxes;
        for (const auto& c : interaction.Calls)
            if (c.rfind("ErrorBox", 0) == 0 && c.find("not found!") != std::string::npos)
                boxes.push_back(c);
        return boxes;
    }

    TProgramFolders folders;
    TRecordingInteraction interaction;
    TRecordingPowerActions power;
};

const TDateTime Today = EncodeDate(2026, 12, 11);

TEST(ToolTaskTextsTest, DateSelectionFilterAndCleanupTexts)
{
    const TDateTime d = EncodeDate(2026, 3, 4);
    const std::string date = DateToStr(d);
    struct Case
    {
        int Mode, Count;
        bool Restore;
        std::string Expected;
    };
    for (const Case& c : std::vector<Case>{{0, 0, true, "All files"},
                                           {1, 0, true, "All files older than " + date},
                                           {2, 0, false, "All files since " + date},
                                           {3, 1, true, "All files older than 1 day"},
                                           {4, 5, true, "All files not older than 5 days"},
                                           {5, 2, false, "All files older than 2 weeks"},
                                           {8, 1, true, "All files not older than 1 month"},
                                           {9, 3, true, "All files older than 3 years"},
                                           {11, 0, true, "All files from " + date},
                                           {11, 0, false, "All files"}})
        EXPECT_EQ(ToolDateSelectionText(c.Mode, c.Count, d, c.Restore), c.Expected) << c.Mode;

    EXPECT_EQ(ToolFilterText(0, "*.txt", false), "");
    EXPECT_EQ(ToolFilterText(1, "*.txt", false), "matching to \"*.txt\"");
    EXPECT_EQ(ToolFilterText(2, "^a", true), "not matching to \"^a\" (RE)");

    EXPECT_EQ(CleanupSubjectText(0, ""), "All files");
    EXPECT_EQ(CleanupSubjectText(1, ""), "All root directories");
    EXPECT_EQ(CleanupSubjectText(2, "matching to \"x\""), "Only security backups matching to \"x\"");
    EXPECT_EQ(CleanupDateText(0, 4, d), "");
    EXPECT_EQ(CleanupDateText(2, 4, d), "older than 4 weeks");
    EXPECT_EQ(CleanupDateText(6, 0, d), "since " + date);
    EXPECT_EQ(CleanupFileTypesText(0, "tmp"), "");
    EXPECT_EQ(CleanupFileTypesText(2, "tmp,bak"), "all except these file types: \"tmp,bak\"");
}

TEST_F(ToolTaskListsTest, TheDescriptionOfEachKindIsReadFromItsFile)
{
    Program();
    // a restore from one zip archive by date, with an unreadable date: one year before today
    Write("rest.rsj",
          "[Restore]\r\nSource=/backup/all.zip\r\nDestDir=/home/u/back\r\nMode=11\r\nDate=soon\r\n"
          "RestoreMode=2\r\nOverwrite=1\r\nFilterMode=1\r\nFilter=*.doc\r\nLogName=/logs/rest.log\r\n");
    TToolTaskInfo r = ReadToolTaskInfo(tkRestore, "rest", Today);
    EXPECT_TRUE(r.Found);
    EXPECT_EQ(r.Path, TaskDir() + "rest.rsj");
    EXPECT_EQ(r.Name, "rest");
    EXPECT_EQ(r.From, "/backup/all.zip");
    EXPECT_EQ(r.To, "/home/u/back");
    EXPECT_EQ(r.ModeText, "Restore from single zip archive:");
    EXPECT_EQ(r.InfoText, "All files from " + DateToStr(IncMonth(Today, -12)) +
                              "\r\nmatching to \"*.doc\"\r\noverwrite older files");
    EXPECT_EQ(r.LogName, "/logs/rest.log");

    // a verify of separated files to the origin; a zip layout counts only for a zip file
    Write("ver.vfj",
          "[Verify]\r\nSource=/backup/tree\r\nOrigin=1\r\nVerifyMode=2\r\nMode=3\r\nTimeCount=7\r\n");
    TToolTaskInfo v = ReadToolTaskInfo(tkVerify, TaskDir() + "ver.vfj", Today);
    EXPECT_EQ(v.To, "Orginal source");
    EXPECT_EQ(v.ModeText, "Verify separated files from:");
    EXPECT_EQ(v.InfoText, "All files older than 7 days\r\n");

    // a cleanup of security copies matching a filter, synchronised with the source
    Write("clean.cuj",
          "[Cleanup]\r\nDirectory=/backup\r\nSubject=2\r\nFilterMode=1\r\nFilter=*.bak\r\nMode=3\r\n"
          "TimeCount=2\r\nTypes=1\r\nTypeList=tmp\r\nSync=1\r\n");
    TToolTaskInfo c = ReadToolTaskInfo(tkCleanup, "clean.cuj", Today);
    EXPECT_EQ(c.From, "/backup");
    EXPECT_EQ(c.InfoText, "Only security backups matching to \"*.bak\"\r\nolder than 2 months\r\n"
                          "only these file types: \"tmp\"\r\nSynchronize with source directory");

    // a missing file: nothing but the layout text of mode 0
    TToolTaskInfo m = ReadToolTaskInfo(tkVerify, "gone", Today);
    EXPECT_FALSE(m.Found);
    EXPECT_EQ(m.Path, "");
    EXPECT_EQ(m.ModeText, "Verify separated files from:");
    EXPECT_EQ(m.From, "");
}

TEST_F(ToolTaskListsTest, ListEntriesAreRelativeInsideTheTaskFolderAndMoveToTheTop)
{
    Program();
    TStringList list;
    ToolListToTop(list, TaskDir() + "a.rsj");
    ToolListToTop(list, "/elsewhere/b.rsj");
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], "/elsewhere/b.rsj");
    EXPECT_EQ(list[1], "a.rsj");
    ToolListToTop(list, TaskDir() + "a.rsj");
    EXPECT_EQ(list[0], "a.rsj") << "a present entry moves up, it is not doubled";
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(ToolListInsert(list, TaskDir() + "c.rsj", 1), 1);
    EXPECT_EQ(ToolListInsert(list, TaskDir() + "c.rsj", 0), 1) << "already there: stays";
    EXPECT_EQ(ToolListTask(list, 1, tkRestore), TaskDir() + "c.rsj");
    EXPECT_EQ(ToolListIndexOf(list, "/elsewhere/b.rsj", tkRestore), 2);
    EXPECT_EQ(ToolListIndexOf(list, "", tkRestore), -1);
    TToolKind kind;
    ASSERT_TRUE(ToolKindOfFile("/x/T.CUJ", kind));
    EXPECT_EQ(kind, tkCleanup);
    EXPECT_FALSE(ToolKindOfFile("/x/t.buj", kind));
}

TEST_F(ToolTaskListsTest, ACommandLineListReportsMissingFilesAndGoesOn)
{
    RecordingEventLogSink events;
    EventLogSink::SetCurrent(&events);
    EventSourceOk = true;
    Write("second.vfj", "[Verify]\r\nSource=/b\r\n");
    auto program = Program();
    std::vector<std::string> ran;
    program->RunToolTask = [&](char kind, const std::string& file, TInteraction, TTaskLog&, IProgressSink&,
                               TRunControl&) {
        ran.push_back(std::string(1, kind) + " " + file);
        return brOK;
    };
    // quiet: the missing first file goes to the system log, the second runs
    EXPECT_EQ(program->RunToolTasks(tkVerify, "first,second", 0, iaQuiet), brOK);
    ASSERT_EQ(events.Records.size(), 1u);
    EXPECT_EQ(events.Records[0].EventId, 0xC0000014u);
    EXPECT_EQ(events.Records[0].Strings, (std::vector<std::string>{TaskDir() + "first.vfj"}));
    EXPECT_EQ(ran, (std::vector<std::string>{"V " + TaskDir() + "second.vfj"}));
    EXPECT_TRUE(NotFoundBoxes().empty());
    EXPECT_EQ(ErrorState, 6) << "a missing task makes no success of the list";

    // with somebody present the missing file is shown instead
    ran.clear();
    Write("a.cuj", "[Cleanup]\r\nDirectory=/b\r\n");
    Write("b.cuj", "[Cleanup]\r\nDirectory=/b\r\n");
    EXPECT_EQ(program->RunToolTasks(tkCleanup, "\"gone, really\",a", 0, iaPrompt), brOK);
    ASSERT_EQ(NotFoundBoxes().size(), 1u);
    EXPECT_NE(NotFoundBoxes()[0].find("gone, really.cuj"), std::string::npos);
    EXPECT_EQ(events.Records.size(), 1u);

    // a run that fails ends the list
    ran.clear();
    program->RunToolTask = [&](char, const std::string& file, TInteraction, TTaskLog&, IProgressSink&,
                               TRunControl&) {
        ran.push_back(file);
        return brError;
    };
    EXPECT_EQ(program->RunToolTasks(tkCleanup, "a,b", 0, iaQuiet), brError);
    EXPECT_EQ(ran, (std::vector<std::string>{TaskDir() + "a.cuj"}));
    EventLogSink::SetCurrent(nullptr);
}

} // namespace
