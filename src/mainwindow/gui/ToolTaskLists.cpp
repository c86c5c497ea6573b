#include "mainwindow/gui/ToolTaskLists.h"

#include <QCursor>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <memory>

#include "archive/EngineFs.h"
#include "foundation/BuConsts.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/QvUtilsTaskFiles.h"
#include "foundation/QvUtilsTexts.h"
#include "foundation/StringUtils.h"
#include "foundation/WinShell.h"
#include "foundation/XlFileUtils.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "mainwindow/BuMainLists.h"
#include "rtl/Gettext.h"
#include "rtl/SysUtils.h"
#include "tools/ToolRuns.h"
#include "tools/gui/ToolTaskDialogs.h"

namespace {

// The names of a tab's controls: "ed" + stem + "Task" …
struct TTabNames
{
    const char* Stem;       // "Rest", "Verify", "Clean"
    const char* ListName;   // "lbMyRestores"
    const char* TabName;    // "tsRestore"
    const char* ButtonName; // "sbRestore"
    const char* Button;     // "Restore files"
    const char* ListTitle;  // "My restore tasks"
    const char* Selected;   // "Selected restore task:"
    const char* ModeName;   // "laRestore"
    const char* InfoName;   // "laRestInfo"
    const char* SchedHint;  // hint of the Task Scheduler button
    const char* ShortHint;  // hint of the shortcut button
    const char* Title;      // page title and help entry
};

const TTabNames Names[] = {
    {"Rest", "lbMyRestores", "tsRestore", "sbRestore", N_("Restore files"), N_("My restore tasks"),
     N_("Selected restore task:"), "laRestore", "laRestInfo",
     N_("Add restore task to Windows Task Scheduler"),
     N_("Create desktop shortcut for selected restore task"), N_("Restore files")},
    {"Verify", "lbMyVerify", "tsVerify", "sbVerify", N_("Verify files"), N_("My verify tasks"),
     N_("Selected verify task:"), "laVerify", "laVerifyInfo", N_("Add verify task to Windows Task Scheduler"),
     N_("Create desktop shortcut for selected verify task"), N_("Verify files")},
    {"Clean", "lbMyCleanup", "tsCleanup", "sbCleanup", N_("Delete files"), N_("My cleanup tasks"),
     N_("Selected cleanup task:"), "", "laCleanInfo", N_("Add cleanup task to Windows Task Scheduler"),
     N_("Create desktop shortcut for selected cleanup task"), N_("Delete files")},
};

QPushButton* Button(QWidget* parent, const std::string& name, const QString& caption,
                    const QString& hint = {})
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromStdString(name));
    b->setAutoDefault(false);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

QLineEdit* Field(QWidget* parent, const std::string& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromStdString(name));
    e->setReadOnly(true);
    return e;
}

QPoint TopLeft(const QWidget* w)
{
    return w->mapToGlobal(QPoint(0, 0));
}
QPoint TopRight(const QWidget* w)
{
    return w->mapToGlobal(w->rect().topRight());
}
QPoint BottomRight(const QWidget* w)
{
    return w->mapToGlobal(w->rect().bottomRight());
}
QPoint BottomLeft(const QWidget* w)
{
    return w->mapToGlobal(w->rect().bottomLeft());
}

std::vector<std::string> DefaultChooseFiles(QWidget* parent, const std::string& title, const std::string& dir,
                                            const std::string& filter)
{
    const QStringList files = QFileDialog::getOpenFileNames(parent, QStr(title), QStr(dir), QStr(filter));
    std::vector<std::string> result;
    for (const QString& f : files)
        result.push_back(StdStr(f));
    return result;
}

} // namespace

std::function<std::vector<std::string>(QWidget*, const std::string&, const std::string&, const std::string&)>
    TToolTaskPage::ChooseFiles = DefaultChooseFiles;

TToolTaskPage::TToolTaskPage(TBuMainForm& program, QWidget* parent)
    : QWidget(parent), FProgram(program), FConfirm(this)
{
    setObjectName(QStringLiteral("tsTools"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    for (int k = tkRestore; k <= tkCleanup; ++k) {
        QPushButton* b = Button(this, Names[k].ButtonName, TrQ(Names[k].Button));
        b->setCheckable(true);
        b->setAutoExclusive(true);
        FTabButtons[static_cast<size_t>(k)] = b;
        bar->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, k] { GuardSlot([this, k] { ShowTab(k); }); });
    }
    bar->addStretch(1);
    sbViewLog = Button(this, "sbViewLog", TrQ("Show log"));
    connect(sbViewLog, &QPushButton::clicked, this, [this] {
        GuardSlot([this] {
            if (ShowLog)
                ShowLog(FTabs[static_cast<size_t>(FActive)].LogName);
        });
    });
    bar->addWidget(sbViewLog);
    layout->addLayout(bar);
    pcTools = new QStackedWidget(this);
    pcTools->setObjectName(QStringLiteral("pcTools"));
    for (int k = tkRestore; k <= tkCleanup; ++k)
        pcTools->addWidget(CreateTab(static_cast<TToolKind>(k)));
    layout->addWidget(pcTools, 1);
}

TToolTaskPage::~TToolTaskPage() = default;

TStringList& TToolTaskPage::List(TToolKind kind)
{
    return kind == tkRestore  ? FProgram.RestoreList
           : kind == tkVerify ? FProgram.VerifyList
                              : FProgram.CleanupList;
}

std::string& TToolTaskPage::Current(TToolKind kind)
{
    return kind == tkRestore  ? FProgram.CurrentRest
           : kind == tkVerify ? FProgram.CurrentVerify
                              : FProgram.CurrentClean;
}

QWidget* TToolTaskPage::CreateTab(TToolKind kind)
{
    const TTabNames& n = Names[kind];
    const std::string stem = n.Stem;
    TTab& t = FTabs[static_cast<size_t>(kind)];
    auto* tab = new QWidget;
    tab->setObjectName(QString::fromLatin1(n.TabName));
    auto* layout = new QHBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* listBox = new QGroupBox(TrQ(n.ListTitle), tab);
    auto* left = new QVBoxLayout(listBox);
    t.List = new QListWidget(listBox);
    t.List->setObjectName(QString::fromLatin1(n.ListName));
    t.List->setSelectionMode(QAbstractItemView::SingleSelection);
    left->addWidget(t.List, 1);
    auto* row1 = new QHBoxLayout;
    auto* row2 = new QHBoxLayout;
    t.New = Button(listBox, "bb" + stem + "New", TrQ("New"));
    t.Open = Button(listBox, "bb" + stem + "Open", TrQ("Open"));
    t.Sort = Button(listBox, "bb" + stem + "Sort", TrQ("Sort"), TrQ("Sort alphabetically"));
    t.Up = Button(listBox, "bb" + stem + "Up", QStringLiteral("\u25B2"), TrQ("Move entry one up"));
    t.Down = Button(listBox, "bb" + stem + "Down", QStringLiteral("\u25BC"), TrQ("Move entry one down"));
    t.Remove = Button(listBox, "bb" + stem + "Remove", TrQ("Remove"), TrQ("Remove selected entry"));
    t.RemAll =
        Button(listBox, "bb" + stem + "RemAll", TrQ("Remove all"), TrQ("Remove all backup tasks from list"));
    for (QPushButton* b : {t.New, t.Open, t.Sort})
        row1->addWidget(b);
    for (QPushButton* b : {t.Up, t.Down, t.Remove, t.RemAll})
        row2->addWidget(b);
    left->addLayout(row1);
    left->addLayout(row2);
    layout->addWidget(listBox, 1);

    auto* panel = new QGroupBox(TrQ(n.Selected), tab);
    panel->setObjectName(QString::fromStdString("pn" + stem + "Selected"));
    auto* grid = new QGridLayout(panel);
    int r = 0;
    t.Task = Field(panel, "ed" + stem + "Task");
    grid->addWidget(new QLabel(TrQ("Name:"), panel), r, 0);
    grid->addWidget(t.Task, r++, 1);
    if (kind == tkCleanup) {
        t.From = Field(panel, "edCleanDir");
        grid->addWidget(new QLabel(TrQ("Directory:"), panel), r, 0);
        grid->addWidget(t.From, r++, 1);
    } else {
        t.Mode = new QLabel(panel);
        t.Mode->setObjectName(QString::fromLatin1(n.ModeName));
        grid->addWidget(t.Mode, r++, 0, 1, 2);
        t.From = Field(panel, "ed" + stem + "From");
        grid->addWidget(t.From, r++, 0, 1, 2);
        t.To = Field(panel, "ed" + stem + "To");
        grid->addWidget(new QLabel(TrQ("To:"), panel), r, 0);
        grid->addWidget(t.To, r++, 1);
    }
    t.Info = new QLabel(panel);
    t.Info->setObjectName(QString::fromLatin1(n.InfoName));
    t.Info->setWordWrap(true);
    t.Info->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    t.Info->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(t.Info, r++, 0, 1, 2);
    grid->setRowStretch(r++, 1);
    auto* cmds = new QGridLayout;
    t.Edit = Button(panel, "bb" + stem + "Edit", TrQ("Edit"));
    t.Start = Button(panel, "bb" + stem + "Start", TrQ("Start"));
    t.Shortcut = Button(panel, "bb" + stem + "Shortcut", TrQ("Shortcut"), TrQ(n.ShortHint));
    t.Sched = Button(panel, "bb" + stem + "Sched", TrQ("Task Scheduler"), TrQ(n.SchedHint));
    cmds->addWidget(t.Edit, 0, 0);
    cmds->addWidget(t.Start, 0, 1);
    cmds->addWidget(t.Shortcut, 1, 0);
    cmds->addWidget(t.Sched, 1, 1);
    grid->addLayout(cmds, r++, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    layout->addWidget(panel, 1);

    auto on = [this, kind](QPushButton* b, void (TToolTaskPage::*f)(TToolKind)) {
        connect(b, &QPushButton::clicked, this,
                [this, kind, f] { GuardSlot([this, kind, f] { (this->*f)(kind); }); });
    };
    on(t.New, &TToolTaskPage::NewClick);
    on(t.Open, &TToolTaskPage::OpenClick);
    on(t.Edit, &TToolTaskPage::EditClick);
    on(t.Sort, &TToolTaskPage::SortClick);
    on(t.Remove, &TToolTaskPage::RemoveClick);
    on(t.RemAll, &TToolTaskPage::RemoveAllClick);
    on(t.Start, &TToolTaskPage::StartClick);
    on(t.Shortcut, &TToolTaskPage::ShortcutClick);
    connect(t.Up, &QPushButton::clicked, this,
            [this, kind] { GuardSlot([this, kind] { MoveClick(kind, true); }); });
    connect(t.Down, &QPushButton::clicked, this,
            [this, kind] { GuardSlot([this, kind] { MoveClick(kind, false); }); });
    connect(t.Sched, &QPushButton::clicked, this, [this, kind] {
        GuardSlot([this, kind] {
            if (AddScheduledTask && !Current(kind).empty())
                AddScheduledTask(kind, Current(kind));
        });
    });
    connect(t.List, &QListWidget::itemClicked, this, [this, kind](QListWidgetItem* item) {
        GuardSlot([this, kind, item] { ListClick(kind, FTabs[static_cast<size_t>(kind)].List->row(item)); });
    });
    connect(t.List, &QListWidget::currentRowChanged, this, [this, kind](int row) {
        GuardSlot([this, kind, row] {
            if (row >= 0)
                ShowInfo(kind, List(kind)[row]);
        });
    });
    connect(t.List, &QListWidget::itemDoubleClicked, this, [this, kind](QListWidgetItem* item) {
        GuardSlot([this, kind, item] {
            const int row = FTabs[static_cast<size_t>(kind)].List->row(item);
            if (row < 0)
                return;
            ShowInfo(kind, List(kind)[row]);
            EditClick(kind);
        });
    });
    return tab;
}

// ---- the list

void TToolTaskPage::FillList(TToolKind kind)
{
    QListWidget* list = FTabs[static_cast<size_t>(kind)].List;
    QSignalBlocker block(list);
    list->clear();
    const TStringList& entries = List(kind);
    for (int i = 0; i < entries.Count(); ++i)
        list->addItem(QStr(entries[i]));
}

void TToolTaskPage::SelectRow(TToolKind kind, int row)
{
    QListWidget* list = FTabs[static_cast<size_t>(kind)].List;
    QSignalBlocker block(list);
    list->setCurrentRow(row);
}

int TToolTaskPage::SelectedRow(TToolKind kind) const
{
    return FTabs[static_cast<size_t>(kind)].List->currentRow();
}

bool TToolTaskPage::ShowTab(int kind)
{
    if (kind < tkRestore || kind > tkCleanup)
        kind = FActive;
    FActive = kind;
    const auto k = static_cast<TToolKind>(kind);
    FTabButtons[static_cast<size_t>(kind)]->setChecked(true);
    // the active tab's button in bold: some styles hardly show a pressed button
    for (int other = tkRestore; other <= tkCleanup; ++other) {
        QPushButton* b = FTabButtons[static_cast<size_t>(other)];
        QFont f = b->font();
        f.setBold(other == kind);
        b->setFont(f);
    }
    pcTools->setCurrentIndex(kind);
    if (SetTitle)
        SetTitle(TrQ(Names[kind].Title));
    FillList(k);
    const TStringList& entries = List(k);
    if (entries.Count() == 0) {
        ShowInfo(k, "");
        return false;
    }
    int row = ToolListIndexOf(entries, Current(k), k);
    if (row < 0)
        row = 0;
    SelectRow(k, row);
    ShowInfo(k, entries[row]);
    return true;
}

bool TToolTaskPage::ShowInfo(TToolKind kind, const std::string& name)
{
    TTab& t = FTabs[static_cast<size_t>(kind)];
    const TToolTaskInfo info = ReadToolTaskInfo(kind, name, Date());
    Current(kind) = info.Path;
    t.Task->setText(QStr(info.Name));
    t.Task->setToolTip(QStr(info.Path));
    t.From->setText(QStr(info.From));
    if (t.To)
        t.To->setText(QStr(info.To));
    if (t.Mode)
        t.Mode->setText(QStr(info.ModeText));
    t.Info->setText(QStr(ReplaceAll(info.InfoText, "\r\n", "\n")));
    t.LogName = info.LogName;
    sbViewLog->setToolTip(TrQ("Show log file") + QStringLiteral(":\n") + QStr(info.LogName));
    t.Start->setEnabled(info.Found);
    t.Edit->setEnabled(info.Found);
    t.Shortcut->setEnabled(info.Found);
    t.Sched->setEnabled(info.Found && AddScheduledTask != nullptr);
    t.Remove->setEnabled(List(kind).Count() > 0);
    t.RemAll->setEnabled(List(kind).Count() > 0);
    return info.Found;
}

void TToolTaskPage::TakeEditorResult(TToolKind kind, const std::string& name)
{
    if (!name.empty()) {
        Current(kind) = name;
        ToolListToTop(List(kind), name);
    }
    ShowTab(kind);
}

void TToolTaskPage::VerifyBackup(const TVerifyBackupRequest& request, QWidget* parent)
{
    const std::string name = request.Ftp ? VerifyBackupFtp(request, DialogHost(), parent)
                                         : VerifyBackupDir(request, DialogHost(), parent);
    TakeEditorResult(tkVerify, name);
}

// ---- the editors and runs

TBuResult TToolTaskPage::RunWaiting(std::function<TBuResult()> work)
{
    if (!StartRun)
        return work();
    auto result = std::make_shared<int>(brError);
    auto finished = std::make_shared<bool>(false);
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    const bool started = StartRun([work] { return static_cast<int>(work()); },
                                  [result, finished, waiting](int code) {
                                      *result = code;
                                      *finished = true;
                                      if (waiting)
                                          waiting->quit();
                                  });
    if (!started) {
        ErrorDialog(_("Another task is running. Please wait until it has finished."));
        return brError;
    }
    if (!*finished)
        loop.exec();
    return static_cast<TBuResult>(*result);
}

TToolDialogHost& TToolTaskPage::DialogHost()
{
    if (!FHost) {
        FHost = std::make_unique<TToolDialogHost>(TToolDialogHost{
            FProgram, FProgram.Interaction(), FProgram.Progress(), FProgram.RunControl(), FProgram.TaskLog(),
            FConfirm, [this](std::function<TBuResult()> work) { return RunWaiting(std::move(work)); },
            SettingsFile});
    }
    FHost->SettingsFile = SettingsFile;
    return *FHost;
}

int TToolTaskPage::OpenTask(TToolKind kind, const std::string& fileName)
{
    if (!XlFileExists(fileName)) {
        ErrorDialog(SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {fileName}));
        return 4;
    }
    std::string name;
    if (kind == tkRestore)
        name = EditRestoreTask(fileName, DialogHost(), window());
    else if (kind == tkVerify)
        name = EditVerifyTask(fileName, DialogHost(), window());
    else
        name = EditCleanupTask(fileName, DialogHost(), window());
    if (name.empty())
        return 4;
    Current(kind) = name;
    ToolListToTop(List(kind), name);
    return ToolKindInfo(kind).OpenResult;
}

void TToolTaskPage::FillHistoryMenu(QMenu* menu, TToolKind kind)
{
    menu->clear();
    const TStringList& list = List(kind);
    menu->setEnabled(list.Count() > 0);
    for (int i = 0; i < list.Count(); ++i) {
        const std::string name = list[i];
        QAction* a = menu->addAction(QStr(name));
        connect(a, &QAction::triggered, this, [this, kind, name] {
            GuardSlot([this, kind, name] { HistoryClick(kind, name, QCursor::pos()); });
        });
    }
}

void TToolTaskPage::HistoryClick(TToolKind kind, const std::string& name, const QPoint& at)
{
    const std::string file = GetTaskFileName(name, ToolKindInfo(kind).Ext);
    if (!XlFileExists(file)) {
        ErrorDialogAt(at, SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {file}));
        TStringList& list = List(kind);
        const int row = list.IndexOf(name);
        if (row >= 0)
            list.Delete(row);
        if (isVisible() && FActive == kind)
            ShowTab(kind);
        return;
    }
    OpenTask(kind, file);
    if (isVisible() && FActive == kind)
        ShowTab(kind);
}

void TToolTaskPage::NewClick(TToolKind kind)
{
    std::string name;
    if (kind == tkRestore)
        name = NewRestoreTask(FProgram.CurrentTask, DialogHost(), window());
    else if (kind == tkVerify)
        name = NewVerifyTask(DialogHost(), window());
    else
        name = NewCleanupTask(DialogHost(), window());
    TakeEditorResult(kind, name);
}

void TToolTaskPage::EditClick(TToolKind kind)
{
    const std::string current = Current(kind);
    if (current.empty())
        return;
    std::string name;
    if (kind == tkRestore)
        name = EditRestoreTask(current, DialogHost(), window());
    else if (kind == tkVerify)
        name = EditVerifyTask(current, DialogHost(), window());
    else
        name = EditCleanupTask(current, DialogHost(), window());
    TakeEditorResult(kind, name);
}

void TToolTaskPage::OpenClick(TToolKind kind)
{
    const TToolKindInfo& info = ToolKindInfo(kind);
    std::string dir = GetParentDir(Current(kind));
    if (dir.empty() || !XlDirectoryExists(dir))
        dir = FProgram.TaskFolder;
    // the chooser takes Qt's filter form: "name (*.ext);;all (*)"
    const std::string qtFilter =
        ReplaceAll(SafeFormat(_(info.FilterName), {std::string(info.Ext)}), "|", " (") + ");;" + _("all") +
        " (*)";
    const std::vector<std::string> files = ChooseFiles(window(), _(info.OpenTitle), dir, qtFilter);
    if (files.empty())
        return;
    TStringList& list = List(kind);
    if (files.size() == 1) {
        const int row = SelectedRow(kind);
        ToolListInsert(list, files[0], row < 0 ? 0 : row);
    } else {
        for (auto it = files.rbegin(); it != files.rend(); ++it)
            ToolListToTop(list, *it);
    }
    Current(kind) = GetTaskFileName(files[0], info.Ext);
    ShowTab(kind);
}

void TToolTaskPage::SortClick(TToolKind kind)
{
    TTab& t = FTabs[static_cast<size_t>(kind)];
    if (!ConfirmDialogAt(TopRight(t.Sort), _("Sort tasks alphabetically?")))
        return;
    TStringList& list = List(kind);
    const int row = SelectedRow(kind);
    const std::string selected = row >= 0 && row < list.Count() ? list[row] : std::string();
    SortTaskRuns(list, -1);
    FillList(kind);
    const int now = selected.empty() ? -1 : list.IndexOf(selected);
    SelectRow(kind, now);
}

void TToolTaskPage::MoveClick(TToolKind kind, bool up)
{
    TStringList& list = List(kind);
    const int row = SelectedRow(kind);
    if (row < 0 || row >= list.Count())
        return;
    const int other = up ? row - 1 : row + 1;
    if (other < 0 || other >= list.Count())
        return;
    list.Exchange(row, other);
    FillList(kind);
    SelectRow(kind, other);
}

void TToolTaskPage::RemoveAllClick(TToolKind kind)
{
    TTab& t = FTabs[static_cast<size_t>(kind)];
    if (!ConfirmDialogAt(BottomRight(t.RemAll), _("Remove all items from list?")))
        return;
    List(kind).Clear();
    Current(kind).clear();
    ShowTab(kind);
}

void TToolTaskPage::RemoveClick(TToolKind kind)
{
    TTab& t = FTabs[static_cast<size_t>(kind)];
    TStringList& list = List(kind);
    const int row = SelectedRow(kind);
    if (row < 0 || row >= list.Count())
        return;
    if (!ConfirmDialogAt(BottomRight(t.Remove), _("Remove selected items from list?")))
        return;
    list.Delete(row);
    if (list.Count() == 0)
        Current(kind).clear();
    else
        Current(kind) = ToolListTask(list, row < list.Count() ? row : list.Count() - 1, kind);
    ShowTab(kind);
}

void TToolTaskPage::ListClick(TToolKind kind, int row)
{
    TStringList& list = List(kind);
    if (row < 0 || row >= list.Count())
        return;
    if (kind == tkRestore) {
        const std::string file = ToolListTask(list, row, kind);
        if (!XlFileExists(file)) {
            ErrorDialog(SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {file}));
            list.Delete(row);
            ShowTab(kind);
            return;
        }
    }
    ShowInfo(kind, list[row]);
}

void TToolTaskPage::StartClick(TToolKind kind)
{
    TTab& t = FTabs[static_cast<size_t>(kind)];
    const std::string task = Current(kind);
    if (task.empty() || !XlFileExists(task))
        return;
    if (kind == tkVerify &&
        !ConfirmDialogAt(TopLeft(t.Start), SafeFormat(_("Start verify task \"%s\"?"), {task})))
        return;
    if (!StartRun)
        return;
    const bool started = StartRun(
        [this, kind, task] {
            return static_cast<int>(
                FProgram.RunToolTaskFile(kind, task, ProgSettings.ViewSettings.AutoWaitTime, 0, iaPrompt));
        },
        [this](int result) {
            if (result != brOK && result != brError)
                FProgram.DoAfterBackupAction(static_cast<TBuResult>(result));
        });
    if (!started)
        ErrorDialog(_("Another task is running. Please wait until it has finished."));
}

void TToolTaskPage::ShortcutClick(TToolKind kind)
{
    const TToolKindInfo& info = ToolKindInfo(kind);
    TTab& t = FTabs[static_cast<size_t>(kind)];
    const std::string task = Current(kind);
    if (task.empty())
        return;
    const std::string taskName = DeleteExtension(EngineFs::ExtractFileName(task));
    const std::string desktop = GetKnownFolder(FOLDERID_Desktop);
    const std::string linkName = AddPathDelimiter(desktop) + info.LinkPrefix + taskName + ".lnk";
    const QPoint at = BottomLeft(t.From);
    const std::string question =
        _(info.LinkQuestion) + "\r\n" +
        (XlFileExists(ShellLinkFileName(linkName))
             ? SafeFormat(_("Replace existing desktop shortcut \"%s\"?"), {info.LinkPrefix + taskName})
             : SafeFormat(_("Create desktop shortcut for \"%s\"?"), {taskName}));
    if (!ConfirmDialogAt(at, question))
        return;
    // the program's own icon: no icon library ships beside the program on this system
    const int32_t result = CreateShellLinkTargetIcon(linkName, FProgram.Folders().ProgramDir + "Vastrel",
                                                     "\"" + task + "\"" + info.LinkArgs, FProgram.TaskFolder,
                                                     _(info.LinkDesc) + taskName, false);
    if (result < 0)
        ErrorDialogAt(at, _("Error creating desktop shortcut!") + "\r\n" +
                              SystemErrorMessage(static_cast<uint32_t>(result) & 0xFFFFu));
}

void InstallToolRunners(TBuMainForm& program)
{
    static TDialogConfirmFiles confirm;
    program.RunToolTask = [&program](char kind, const std::string& taskFile, TInteraction interAct,
                                     TTaskLog& log, IProgressSink& progress, TRunControl& control) {
        return RunToolTaskFile(kind, taskFile, interAct, program, program.Interaction(), log, progress,
                               control, &confirm);
    };
}
