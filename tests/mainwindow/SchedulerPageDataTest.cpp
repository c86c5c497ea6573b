// The Task Scheduler page's data without its widgets, over a task store in the test's sandbox: which
// scheduled tasks are listed and how, the task files of their command lines, the detail and schedule
// texts, the order of the list, and exported definitions that read back.

#include <gtest/gtest.h>

#include "foundation/QvUtilsTexts.h"
#include "mainwindow/SchedulerPageData.h"
#include "rtl/DateTime.h"
#include "support/Files.h"
#include "support/Sandbox.h"

namespace {

TDateTime At(int y, int mo, int d, int h, int mi)
{
    return EncodeDateTime(y, mo, d, h, mi, 0, 0);
}

class SchedulerPageDataTest : public SandboxTest
{
protected:
    void SetUp() override { ASSERT_EQ(scheduler.Init(), 0); }
    // Registers a task that runs program with args and one trigger of each kind given.
    void AddTask(const std::string& name, const std::string& program, const std::string& args,
                 std::initializer_list<TWinTaskTriggerType> triggers = {ttDaily})
    {
        auto t = scheduler.NewTask();
        t->SetDate(At(2025, 1, 16, 8, 30));
        t->SetUserId("alice");
        TWinTaskAction* a = t->NewAction(taExec);
        a->SetPath(program);
        a->SetArguments(args);
        for (TWinTaskTriggerType kind : triggers) {
            TWinTaskTrigger* trg = t->NewTrigger(kind);
            trg->SetStartTime(At(2030, 5, 1, 20, 15));
            if (kind == ttLogon)
                trg->SetLogonUserId("alice");
        }
        ASSERT_GE(scheduler.TaskFolder()->RegisterTask(name, t.get(), "", ""), 0);
    }
    TWinRegisteredTask* Task(const std::string& name)
    {
        scheduler.Refresh();
        const int i = scheduler.TaskFolder()->IndexOfTask(name);
        return i < 0 ? nullptr : scheduler.TaskFolder()->GetTask(i);
    }
    TWinTaskScheduler scheduler;
    const std::string folder = "/home/alice/Documents/Vastrel/";
};

TEST_F(SchedulerPageDataTest, ListsTheTasksThatStartTheProgramWithTheirRunTimes)
{
    AddTask("Backup-Docs", "/usr/bin/Vastrel", folder + "Docs.buj /force");
    AddTask("Planer", "/usr/bin/QvPlaner", "Weekly");
    AddTask("Elsewhere", "\"/opt/my apps/VASTREL\"", folder + "Photos.buj", {});
    AddTask("At-Logon", "/usr/bin/Vastrel", folder + "Mail.buj", {ttLogon});
    std::vector<TSchedTaskRow> rows;
    EXPECT_EQ(ListScheduledTasks(nullptr, "Vastrel", rows), -1);
    ASSERT_EQ(ListScheduledTasks(&scheduler, "Vastrel", rows), 3);
    // the planner's task is not ours; the same program name in another folder counts
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(scheduler.TaskFolder()->GetTask(r.TaskIndex)->TaskName(), r.Name);
        EXPECT_EQ(r.LastRun, "Not yet run");
        if (r.Name == "Backup-Docs")
            EXPECT_EQ(r.NextRun,
                      DateTimeToDisplayStr(scheduler.TaskFolder()->GetTask(r.TaskIndex)->NextRunTime()));
        else if (r.Name == "At-Logon")
            EXPECT_EQ(r.NextRun, "on logon");
        else
            EXPECT_EQ(r.NextRun, "");
    }
}

TEST_F(SchedulerPageDataTest, CommandLinesNameTheirTaskFilesAndTheTaskIsFoundByThem)
{
    struct Case
    {
        const char* Args;
        std::vector<std::string> Files;
    } cases[] = {
        {"/home/a/x.buj /force", {"/home/a/x.buj"}},
        {"\"/home/a/my docs.buj\"  b.buj /ini:/home/a/q.ini -hide /prompt:delay",
         {"/home/a/my docs.buj", "b.buj"}},
        {"/force /hide", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args);
        EXPECT_EQ(TaskArgumentFiles(c.Args), c.Files);
    }
    AddTask("Planer", "/usr/bin/QvPlaner", folder + "Docs.buj");
    AddTask("Backup-Two", "/usr/bin/Vastrel", "\"" + folder + "My Docs.buj\" Photos.buj /force");
    scheduler.Refresh();
    const int two = scheduler.TaskFolder()->IndexOfTask("Backup-Two");
    EXPECT_EQ(FindScheduledTaskOf(&scheduler, "Vastrel", folder, folder + "photos.BUJ"), two);
    EXPECT_EQ(FindScheduledTaskOf(&scheduler, "Vastrel", folder, "My Docs.buj"), two);
    EXPECT_EQ(FindScheduledTaskOf(&scheduler, "Vastrel", folder, folder + "Docs.buj"), -1);
    EXPECT_EQ(FindScheduledTaskOf(nullptr, "Vastrel", folder, "Photos.buj"), -1);
}

TEST_F(SchedulerPageDataTest, DetailsCountTheSchedulesAndNameTheTaskKind)
{
    AddTask("None", "/usr/bin/Vastrel", folder + "a.buj", {});
    AddTask("One", "/usr/bin/Vastrel", folder + "Check.vfj /verify", {ttWeekly});
    AddTask("Three", "/usr/bin/Vastrel", folder + "a.buj /opt/b.buj", {ttDaily, ttWeekly, ttLogon});
    struct Case
    {
        const char* Name;
        const char* Label;
        const char* Files;
        const char* Kind;
    } cases[] = {{"None", "None: No schedule", "a.buj", "Backup task:"},
                 {"One", "One: 1 schedule", "Check.vfj", "Verify task:"},
                 {"Three", "Three: 3 schedules", "a.buj,/opt/b.buj", "Backup task:"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TWinRegisteredTask* t = Task(c.Name);
        ASSERT_NE(t, nullptr);
        t->IndexOfApp("Vastrel");
        const TSchedTaskDetails d = DescribeScheduledTask(*t, folder);
        EXPECT_EQ(d.ScheduleLabel, c.Label);
        EXPECT_EQ(d.TaskFiles, c.Files);
        EXPECT_EQ(d.TaskKind, c.Kind);
        EXPECT_EQ(d.UserAccount, "alice");
        EXPECT_EQ(d.Status, "Ready");
        EXPECT_FALSE(d.Created.empty());
    }
    // without a selected program action the task box stays empty
    TWinRegisteredTask* t = Task("One");
    t->IndexOfApp("QvPlaner");
    EXPECT_EQ(DescribeScheduledTask(*t, folder).TaskFiles, "");
    EXPECT_EQ(DescribeScheduledTask(*t, folder).TaskKind, "");
}

TEST_F(SchedulerPageDataTest, ThreeSchedulesMoveWithinTheirBoundsAndADisabledOneSaysSo)
{
    AddTask("Three", "/usr/bin/Vastrel", folder + "a.buj", {ttDaily, ttWeekly, ttLogon});
    TWinTask* d = Task("Three")->Definition();
    d->GetTrigger(2)->SetEnabled(false);
    struct Case
    {
        int Index;
        const char* Number;
        bool Previous, Next;
    } cases[] = {{0, "Schedule 1:", false, true},
                 {1, "Schedule 2:", true, true},
                 {2, "Schedule 3: (Disabled)", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Index);
        const TTriggerView v = DescribeTrigger(*d->GetTrigger(c.Index), c.Index, 3);
        EXPECT_EQ(v.Number, c.Number);
        EXPECT_EQ(v.Previous, c.Previous);
        EXPECT_EQ(v.Next, c.Next);
        EXPECT_TRUE(v.Delete);
        EXPECT_EQ(v.Description, d->GetTrigger(c.Index)->TriggerString());
    }
    const TTriggerView single = DescribeTrigger(*d->GetTrigger(0), 0, 1);
    EXPECT_FALSE(single.Previous || single.Next);
    EXPECT_TRUE(single.Delete);
}

TEST(SchedulerPageSortTest, RunTimesStartWithTheLatestAndTextsThatAreNoDateCountAsEarliest)
{
    // a click on the name sorts ascending, on a run time descending; the same column again toggles
    EXPECT_EQ(NextSortState(0, 0), SortDescending);
    EXPECT_EQ(NextSortState(SortDescending, 0), 0);
    EXPECT_EQ(NextSortState(0, 1), 1 | SortDescending);
    EXPECT_EQ(NextSortState(1 | SortDescending, 1), 1);
    EXPECT_EQ(NextSortState(1, 2), 2 | SortDescending);
    EXPECT_EQ(NextSortState(2 | SortDescending, 0), 0);

    auto row = [](const char* name, TDateTime last, TDateTime next) {
        TSchedTaskRow r;
        r.Name = name;
        r.LastRun = last > 0 ? DateTimeToDisplayStr(last) : "Not yet run";
        r.LastRunAt = last;
        r.NextRun = next > 0 ? DateTimeToDisplayStr(next) : "on logon";
        r.NextRunAt = next;
        return r;
    };
    const TDateTime early = At(2026, 1, 2, 9, 5);
    const TDateTime late = At(2026, 11, 20, 18, 45);
    std::vector<TSchedTaskRow> rows{row("beta", 0, 0), row("Alpha", early, late), row("gamma", late, 0)};
    auto names = [&rows] {
        std::string s;
        for (const auto& r : rows)
            s += r.Name + " ";
        return s;
    };
    SortSchedRows(rows, NextSortState(0, 1));
    EXPECT_EQ(names(), "gamma Alpha beta ");
    SortSchedRows(rows, NextSortState(NextSortState(0, 1), 1));
    EXPECT_EQ(names(), "beta Alpha gamma ");
    SortSchedRows(rows, NextSortState(0, 2));
    EXPECT_EQ(names(), "Alpha beta gamma ") << "equal times keep their order";
    SortSchedRows(rows, 0);
    EXPECT_EQ(names(), "Alpha beta gamma ");
    SortSchedRows(rows, SortDescending);
    EXPECT_EQ(names(), "gamma beta Alpha ");
}

TEST_F(SchedulerPageDataTest, AnExportedDefinitionReadsBackInEveryEncoding)
{
    AddTask("Backup-Ü", "/usr/bin/Vastrel", folder + "Dokumente für Ämter.buj /force", {ttWeekly});
    const std::string xml = Task("Backup-Ü")->Definition()->XmlText();
    struct Case
    {
        TExportEncoding Encoding;
        std::string Bom;
    } cases[] = {{eeUtf8, "\xEF\xBB\xBF"}, {eeUtf16LE, "\xFF\xFE"}, {eeUtf16BE, "\xFE\xFF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Encoding));
        const std::string bytes = EncodeExportedXml(xml, c.Encoding);
        EXPECT_EQ(bytes.substr(0, c.Bom.size()), c.Bom);
        const TTaskDefinition back = TaskDefinitionFromXml(bytes);
        ASSERT_EQ(back.Actions.size(), 1u);
        EXPECT_EQ(back.Actions[0]->Arguments, folder + "Dokumente für Ämter.buj /force");
        ASSERT_EQ(back.Triggers.size(), 1u);
        EXPECT_EQ(back.Triggers[0]->Type, 3);
    }
    // UTF-16 text says so in its declaration
    const std::string le = EncodeExportedXml(xml, eeUtf16LE);
    EXPECT_NE(le.find(std::string("U\0T\0F\0-\0"
                                  "1\0"
                                  "6\0",
                                  12)),
              std::string::npos);
}

} // namespace
