#include "mainwindow/gui/SchedulerPage.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "backup/gui/BackupForm.h"
#include "foundation/BuConsts.h"
#include "foundation/PathUtils.h"
#include "foundation/QvUtilsFolders.h"
#include "foundation/QvUtilsTaskFiles.h"
#include "foundation/StringUtils.h"
#include "foundation/WinApiUtils.h"
#include "foundation/XlFileUtils.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "mainwindow/BuMain.h"
#include "mainwindow/gui/BuMainForm.h"
#include "platform/ErrorCodes.h"
#include "platform/FileText.h"
#include "rtl/Gettext.h"
#include "rtl/SysUtils.h"
#include "scheduling/gui/TaskSchedDlg.h"

namespace {

constexpr int RoleTaskNr = Qt::UserRole;
constexpr int RoleResult = Qt::UserRole + 1;

template <typename T> T* Named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption)
{
    return Named(new QPushButton(caption, parent), name);
}

QLineEdit* ReadOnlyBox(QWidget* parent, const char* name)
{
    auto* e = Named(new QLineEdit(parent), name);
    e->setReadOnly(true);
    return e;
}

// A text broken into lines of at most width characters at blanks.
std::string WrapText(const std::string& text, size_t width)
{
    std::string out, line;
    std::string rest = text;
    while (!rest.empty()) {
        const size_t blank = rest.find(' ');
        std::string word = rest.substr(0, blank);
        rest = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
        if (!line.empty() && utf8::Length(line) + 1 + utf8::Length(word) > width) {
            out += line + "\n";
            line.clear();
        }
        line += line.empty() ? word : " " + word;
    }
    return out + line;
}

// The name column with the picture of the last result at its right end; hovering over the picture of a
// task whose last result is not 0 shows the text of that result.
class TTaskNameDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QRect PictureRect(const QRect& cell)
    {
        const int size = std::min(16, cell.height() - 2);
        return {cell.right() - size - 3, cell.top() + (cell.height() - size) / 2, size, size};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        // the whole cell's background (selection included), then the name left of the picture
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        cell.text.clear();
        cell.icon = QIcon();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, option.widget);
        QStyleOptionViewItem opt = option;
        opt.rect.setLeft(opt.rect.left() + 4);
        opt.rect.setRight(opt.rect.right() - 22);
        QStyledItemDelegate::paint(painter, opt, index);
        const bool failed = (static_cast<uint32_t>(index.data(RoleResult).toInt()) & 0x80000000u) != 0;
        const QIcon icon =
            style->standardIcon(failed ? QStyle::SP_MessageBoxCritical : QStyle::SP_DialogApplyButton);
        icon.paint(painter, PictureRect(option.rect));
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        const HRESULT code = index.data(RoleResult).toInt();
        if (event->type() == QEvent::ToolTip) {
            if (code != 0 && PictureRect(option.rect).contains(event->pos())) {
                QToolTip::showText(event->globalPos(), QStr(WrapText(TaskResultText(code), 50)), view,
                                   PictureRect(option.rect));
            } else {
                QToolTip::hideText();
            }
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
};

} // namespace

TSchedulerPage::TSchedulerPage(TBuMainWindow& window, TBuMainForm& program, QWidget* parent)
    : QWidget(parent), FWindow(window), FProgram(program)
{
    setObjectName(QStringLiteral("tsScheduler"));
    CreateControls();
    ClearDetails();
}

TSchedulerPage::~TSchedulerPage() = default;

void TSchedulerPage::CreateControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* heading = Named(new QLabel(TrQ("Scheduled tasks that use Vastrel"), this), "laSchedHeading");
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    laDaemonState = Named(new QLabel(this), "laDaemonState");
    laDaemonState->setWordWrap(true);
    laDaemonState->setVisible(false);
    layout->addWidget(laDaemonState);

    lvTasks = Named(new QTreeWidget(this), "lvTasks");
    lvTasks->setColumnCount(3);
    lvTasks->setHeaderLabels({TrQ("Name"), TrQ("Last run time"), TrQ("Next run time")});
    lvTasks->setRootIsDecorated(false);
    lvTasks->setUniformRowHeights(true);
    lvTasks->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvTasks->setSelectionMode(QAbstractItemView::SingleSelection);
    lvTasks->setColumnWidth(0, 196 + 40);
    lvTasks->setColumnWidth(1, 106 + 30);
    lvTasks->setColumnWidth(2, 106 + 30);
    lvTasks->header()->setSectionsClickable(true);
    lvTasks->header()->setSortIndicatorShown(false);
    lvTasks->setItemDelegateForColumn(0, new TTaskNameDelegate(lvTasks));
    lvTasks->setContextMenuPolicy(Qt::CustomContextMenu);
    // grid lines; a style sheet for the items draws no selection of its own, so it is named too
    lvTasks->setStyleSheet(QStringLiteral("QTreeView::item { border-bottom: 1px solid palette(mid); }"
                                          "QTreeView::item:selected { background: palette(highlight);"
                                          " color: palette(highlighted-text); }"));
    layout->addWidget(lvTasks, 3);

    auto* details = new QGridLayout;
    int r = 0;
    laBuTask = Named(new QLabel(TrQ("Backup task") + QStringLiteral(":"), this), "laBuTask");
    edBuTask = ReadOnlyBox(this, "edBuTask");
    edBuTask->setContextMenuPolicy(Qt::CustomContextMenu);
    details->addWidget(laBuTask, r, 0);
    details->addWidget(edBuTask, r++, 1, 1, 3);
    edCreated = ReadOnlyBox(this, "edCreated");
    edUserAccount = ReadOnlyBox(this, "edUserAccount");
    edStatus = ReadOnlyBox(this, "edStatus");
    details->addWidget(new QLabel(TrQ("Created:"), this), r, 0);
    details->addWidget(edCreated, r, 1);
    details->addWidget(new QLabel(TrQ("Status:"), this), r, 2);
    details->addWidget(edStatus, r++, 3);
    details->addWidget(new QLabel(TrQ("User account:"), this), r, 0);
    details->addWidget(edUserAccount, r++, 1, 1, 3);
    details->setColumnStretch(1, 2);
    details->setColumnStretch(3, 1);
    layout->addLayout(details);

    laTrigger = Named(new QLabel(this), "laTrigger");
    layout->addSpacing(5);
    layout->addWidget(laTrigger);
    auto* area = Named(new QGroupBox(this), "gbTrigger");
    auto* areaLayout = new QGridLayout(area);
    paTrigger = Named(new QLabel(area), "paTrigger");
    QFont nf = paTrigger->font();
    nf.setBold(true);
    paTrigger->setFont(nf);
    laTriggerText = Named(new QLabel(area), "laTriggerText");
    laTriggerText->setWordWrap(true);
    laTriggerText->setMinimumHeight(laTriggerText->fontMetrics().height() * 2 + 4);
    laTriggerText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    bbPrevTrigger = Button(area, "bbPrevTrigger", TrQ("Previous schedule"));
    bbNextTrigger = Button(area, "bbNextTrigger", TrQ("Next schedule"));
    bbAddTrigger = Button(area, "bbAddTrigger", TrQ("Add new schedule"));
    bbDelTrigger = Button(area, "bbDelTrigger", TrQ("Delete schedule"));
    areaLayout->addWidget(paTrigger, 0, 0, 1, 4);
    areaLayout->addWidget(laTriggerText, 1, 0, 1, 4);
    areaLayout->addWidget(bbPrevTrigger, 2, 0);
    areaLayout->addWidget(bbNextTrigger, 2, 1);
    areaLayout->addWidget(bbAddTrigger, 2, 2);
    areaLayout->addWidget(bbDelTrigger, 2, 3);
    layout->addWidget(area);

    auto* cmds = new QGridLayout;
    bbNewSchedTask = Button(this, "bbNewSchedTask", TrQ("New backup as scheduled task"));
    bbEditScheduled = Button(this, "bbEditScheduled", TrQ("Edit scheduled task"));
    bbDeleteScheduled = Button(this, "bbDeleteScheduled", TrQ("Delete scheduled task"));
    bbRunSchedTask = Button(this, "bbRunSchedTask", TrQ("Run selected task immediately"));
    bbEditSchedTask = Button(this, "bbEditSchedTask", TrQ("Edit backup task"));
    bbExport = Button(this, "bbExport", TrQ("Export"));
    bbImport = Button(this, "bbImport", TrQ("Import"));
    cmds->addWidget(bbNewSchedTask, 0, 0);
    cmds->addWidget(bbEditScheduled, 0, 1);
    cmds->addWidget(bbDeleteScheduled, 0, 2);
    cmds->addWidget(bbRunSchedTask, 1, 0);
    cmds->addWidget(bbEditSchedTask, 1, 1);
    auto* io = new QHBoxLayout;
    io->addWidget(bbExport);
    io->addWidget(bbImport);
    cmds->addLayout(io, 1, 2);
    layout->addLayout(cmds);

    pmSchedPopup = Named(new QMenu(this), "pmSchedPopup");
    auto entry = [this](const char* name, const QString& text, auto slot) {
        QAction* a = pmSchedPopup->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [slot] { GuardSlot(slot); });
        return a;
    };
    entry("pmiNewTask", TrQ("New backup as scheduled task ..."), [this] { NewTaskClick(); });
    entry("pmiEditTask", TrQ("Edit scheduled task ..."), [this] { EditScheduledTask(FCurrentTrigger); });
    entry("pmiDeleteTask", TrQ("Delete scheduled task ..."), [this] { DeleteTaskClick(); });
    pmiShowLog = entry("pmiShowLog", TrQ("Show backup log ..."), [this] { ShowLogClick(); });
    pmSchedPopup->addSeparator();
    entry("pmiRunTask", TrQ("Run selected task immediately"), [this] { RunTaskClick(); });
    entry("pmiUpdate", TrQ("Update view"), [this] { UpdateViewClick(); });
    pmSchedPopup->addSeparator();
    pmSchedPopup->addAction(TrQ("Cancel"))->setObjectName(QStringLiteral("pmiCancel"));
    connect(pmSchedPopup, &QMenu::aboutToShow, this, [this] { UpdatePopup(); });

    auto on = [this](QPushButton* b, auto slot) {
        connect(b, &QPushButton::clicked, this, [slot] { GuardSlot(slot); });
    };
    on(bbNewSchedTask, [this] { NewTaskClick(); });
    on(bbEditScheduled, [this] { EditScheduledTask(FCurrentTrigger); });
    on(bbDeleteScheduled, [this] { DeleteTaskClick(); });
    on(bbRunSchedTask, [this] { RunTaskClick(); });
    on(bbEditSchedTask, [this] { EditBackupTaskClick(); });
    on(bbExport, [this] { ExportClick(); });
    on(bbImport, [this] { ImportClick(); });
    on(bbPrevTrigger, [this] { MoveTrigger(-1); });
    on(bbNextTrigger, [this] { MoveTrigger(1); });
    on(bbAddTrigger, [this] { EditScheduledTask(-1); });
    on(bbDelTrigger, [this] { DeleteTriggerClick(); });
    connect(lvTasks, &QTreeWidget::itemSelectionChanged, this, [this] {
        GuardSlot([this] {
            const int task = SelectedTask();
            if (task >= 0)
                ShowTaskDetails(task, 0);
            else
                bbExport->setEnabled(false);
        });
    });
    connect(lvTasks, &QTreeWidget::itemDoubleClicked, this,
            [this] { GuardSlot([this] { EditScheduledTask(FCurrentTrigger); }); });
    connect(lvTasks, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmSchedPopup->popup(lvTasks->viewport()->mapToGlobal(pos)); });
    connect(edBuTask, &QLineEdit::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmSchedPopup->popup(edBuTask->mapToGlobal(pos)); });
    connect(lvTasks->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { GuardSlot([this, column] { SortByColumn(column); }); });
}

TTaskScheduleDialog& TSchedulerPage::ScheduleDialog()
{
    if (!FDialog) {
        FDialog = std::make_unique<TTaskScheduleDialog>(window());
        FDialog->SetProgramPath(FProgram.Folders().ProgramDir + "Vastrel");
    }
    FDialog->InitTaskScheduler(FProgram.TaskScheduler.get());
    return *FDialog;
}

void TSchedulerPage::SetDaemonAnswers(bool answers)
{
    laDaemonState->setText(TrQ("The scheduler daemon vastrel-schedd does not answer.") + QStringLiteral(" ") +
                           TrQ("Scheduled tasks do not run until it is started."));
    QPalette p = laDaemonState->palette();
    p.setColor(QPalette::WindowText,
               p.color(QPalette::Window).lightness() < 128 ? QColor(0xFF, 0x80, 0x80) : QColor(0xC0, 0, 0));
    laDaemonState->setPalette(p);
    laDaemonState->setVisible(!answers);
}

std::string TSchedulerPage::ProgramName() const
{
    return "Vastrel";
}

TWinRegisteredTask* TSchedulerPage::TaskAt(int taskNr) const
{
    TWinTaskScheduler* s = FProgram.TaskScheduler.get();
    if (!s || !s->TaskFolder() || taskNr < 0 || taskNr >= s->TaskFolder()->TaskCount())
        return nullptr;
    return s->TaskFolder()->GetTask(taskNr);
}

int TSchedulerPage::SelectedTask() const
{
    const auto items = lvTasks->selectedItems();
    return items.isEmpty() ? -1 : items.front()->data(0, RoleTaskNr).toInt();
}

// ---- list

int TSchedulerPage::FillScheduledTasks()
{
    const int n = ListScheduledTasks(FProgram.TaskScheduler.get(), ProgramName(), FRows);
    if ((FSortState & 0x0F) != 0 || (FSortState & SortDescending) != 0)
        SortSchedRows(FRows, FSortState);
    ShowRows(-1);
    return n;
}

void TSchedulerPage::ShowRows(int selectTaskNr)
{
    QSignalBlocker block(lvTasks);
    lvTasks->clear();
    QTreeWidgetItem* select = nullptr;
    for (const auto& row : FRows) {
        auto* item = new QTreeWidgetItem(lvTasks);
        item->setText(0, QStr(row.Name));
        item->setData(0, RoleTaskNr, row.TaskIndex);
        item->setData(0, RoleResult, static_cast<int>(row.LastResult));
        item->setText(1, QStr(row.LastRun));
        item->setText(2, QStr(row.NextRun));
        if (row.TaskIndex == selectTaskNr)
            select = item;
    }
    if (select) {
        select->setSelected(true);
        lvTasks->setCurrentItem(select, 0, QItemSelectionModel::NoUpdate);
    }
}

void TSchedulerPage::RefreshSchedPage(int taskNr, int trgNr)
{
    FillScheduledTasks();
    if (FRows.empty()) {
        ClearDetails();
        return;
    }
    bool found = false;
    for (const auto& row : FRows)
        found = found || row.TaskIndex == taskNr;
    if (taskNr < 0 || !found)
        taskNr = FRows.front().TaskIndex;
    ShowRows(taskNr);
    ShowTaskDetails(taskNr, trgNr);
}

void TSchedulerPage::SortByColumn(int column)
{
    FSortState = NextSortState(FSortState, column);
    lvTasks->header()->setSortIndicatorShown(true);
    lvTasks->header()->setSortIndicator(column, (FSortState & SortDescending) != 0 ? Qt::DescendingOrder
                                                                                   : Qt::AscendingOrder);
    const int selected = SelectedTask();
    SortSchedRows(FRows, FSortState);
    ShowRows(selected);
}

// ---- details

void TSchedulerPage::ClearDetails()
{
    FShownTask = -1;
    FMaxTrigger = 0;
    FCurrentTrigger = -1;
    laBuTask->setText(TrQ("Backup task") + QStringLiteral(":"));
    for (QLineEdit* e : {edBuTask, edCreated, edUserAccount, edStatus})
        e->clear();
    laTrigger->clear();
    paTrigger->clear();
    laTriggerText->clear();
    for (QPushButton* b : {bbPrevTrigger, bbNextTrigger, bbDelTrigger, bbEditSchedTask, bbExport})
        b->setEnabled(false);
}

void TSchedulerPage::ShowTaskDetails(int taskNr, int trgNr)
{
    TWinRegisteredTask* task = TaskAt(taskNr);
    if (!task) {
        ClearDetails();
        return;
    }
    const TSchedTaskDetails d = DescribeScheduledTask(*task, FProgram.TaskFolder);
    FShownTask = taskNr;
    laTrigger->setText(QStr(d.ScheduleLabel));
    edBuTask->setText(QStr(d.TaskFiles));
    edBuTask->setCursorPosition(0);
    laBuTask->setText(d.TaskKind.empty() ? TrQ("Backup task") + QStringLiteral(":") : QStr(d.TaskKind));
    bbEditSchedTask->setEnabled(!d.TaskFiles.empty());
    edCreated->setText(QStr(d.Created));
    edUserAccount->setText(QStr(d.UserAccount));
    edStatus->setText(QStr(d.Status));
    FMaxTrigger = d.TriggerCount;
    FCurrentTrigger = trgNr >= 0 && trgNr < FMaxTrigger ? trgNr : 0;
    ShowTrigger();
    bbExport->setEnabled(true);
}

void TSchedulerPage::ShowTrigger()
{
    TWinRegisteredTask* task = TaskAt(FShownTask);
    if (!task || FMaxTrigger == 0) {
        paTrigger->clear();
        laTriggerText->clear();
        for (QPushButton* b : {bbPrevTrigger, bbNextTrigger, bbDelTrigger})
            b->setEnabled(false);
        return;
    }
    const TTriggerView v =
        DescribeTrigger(*task->Definition()->GetTrigger(FCurrentTrigger), FCurrentTrigger, FMaxTrigger);
    paTrigger->setText(QStr(v.Number));
    laTriggerText->setText(QStr(v.Description));
    bbPrevTrigger->setEnabled(v.Previous);
    bbNextTrigger->setEnabled(v.Next);
    bbDelTrigger->setEnabled(v.Delete);
}

void TSchedulerPage::MoveTrigger(int step)
{
    const int next = FCurrentTrigger + step;
    if (next < 0 || next >= FMaxTrigger)
        return;
    FCurrentTrigger = next;
    ShowTrigger();
}

// ---- commands

TModalResult TSchedulerPage::RunWizard(int index, int trgIndex, const std::string& task, int& taskNr,
                                       int& trgNr)
{
    TModalResult result = mrCancel;
    bool retry = false;
    do {
        result = ScheduleDialog().Execute(index, trgIndex, paBackup, FProgram.TaskFolder, task, "", taskNr,
                                          trgNr, retry);
        retry = true;
    } while (result == mrRetry);
    return result;
}

bool TSchedulerPage::NewScheduledTask(const std::string& taskName)
{
    int taskNr = -1, trgNr = -1;
    const TModalResult result = RunWizard(-1, -1, taskName, taskNr, trgNr);
    RefreshSchedPage(taskNr, trgNr);
    return result != mrCancel;
}

bool TSchedulerPage::NewToolScheduledTask(TQvAction action, const std::string& taskFile)
{
    int taskNr = -1, trgNr = -1;
    const TModalResult result =
        ScheduleDialog().Execute(-1, -1, action, FProgram.TaskFolder, taskFile, "", taskNr, trgNr, false);
    if (result != mrOk)
        return false;
    // the page shows the new task when it is opened next
    RefreshSchedPage(taskNr, trgNr);
    return true;
}

void TSchedulerPage::EditScheduledTask(int trgIndex)
{
    const int selected = SelectedTask();
    int taskNr = selected, trgNr = trgIndex;
    RunWizard(selected + 1, trgIndex, FProgram.CurrentTask, taskNr, trgNr);
    RefreshSchedPage(taskNr, trgNr);
}

void TSchedulerPage::NewTaskClick()
{
    std::string dir = GetParentDir(FProgram.CurrentTask);
    if (dir.empty() || !XlDirectoryExists(dir))
        dir = FProgram.TaskFolder;
    const QStringList files = QFileDialog::getOpenFileNames(
        this, TrQ("Select backup task"), QStr(FProgram.CurrentTask.empty() ? dir : FProgram.CurrentTask),
        TrQ("Backup tasks") + QStringLiteral(" (*.buj);;") + TrQ("all") + QStringLiteral(" (*)"));
    std::string joined;
    for (const QString& f : files)
        joined += (joined.empty() ? "" : ",") + QuoteIfContains(StdStr(f), " ,");
    if (!joined.empty())
        NewScheduledTask(joined);
}

void TSchedulerPage::DeleteTaskClick()
{
    const int selected = SelectedTask();
    if (TWinRegisteredTask* task = TaskAt(selected)) {
        if (!ConfirmDialogAt(bbDeleteScheduled->mapToGlobal(bbDeleteScheduled->rect().bottomLeft()),
                             _("Delete selected task?"), mbNo))
            return;
        TWinTaskFolder* folder = FProgram.TaskScheduler->TaskFolder();
        const std::string name = task->TaskName();
        if (!folder->DeleteTask(name))
            ErrorDialog(folder->ErrorMessage());
        RefreshSchedPage(-1, 0);
        return;
    }
    int taskNr = -1, trgNr = -1;
    TModalResult result = mrCancel;
    bool retry = false;
    do {
        result =
            ScheduleDialog().Execute(0, paBackup, FProgram.TaskFolder,
                                     QuoteIfContains(FProgram.CurrentTask, " ,"), "", taskNr, trgNr, retry);
        retry = true;
    } while (result == mrRetry);
    RefreshSchedPage(taskNr, trgNr);
}

void TSchedulerPage::DeleteTriggerClick()
{
    const int selected = SelectedTask();
    if (selected < 0 || FMaxTrigger == 0)
        return;
    if (!ConfirmDialogAt(edBuTask->mapToGlobal(edBuTask->rect().bottomLeft()), _("Delete selected schedule?"),
                         mbNo))
        return;
    const int trigger = FCurrentTrigger;
    while (ScheduleDialog().DeleteTrigger(selected + 1, trigger) == mrRetry) {
    }
    RefreshSchedPage(selected, trigger > 0 ? trigger - 1 : 0);
}

void TSchedulerPage::RunTaskClick()
{
    TWinRegisteredTask* task = TaskAt(SelectedTask());
    if (!task)
        return;
    try {
        task->Run();
    } catch (const std::exception&) {
        ErrorDialogAt(QCursor::pos(), _("Could not start task: ") + task->TaskName());
    }
}

void TSchedulerPage::UpdateViewClick()
{
    const int selected = SelectedTask();
    RefreshSchedPage(selected, selected >= 0 ? FCurrentTrigger : 0);
}

bool TSchedulerPage::ExportSelected(const std::string& fileName, TExportEncoding encoding)
{
    TWinRegisteredTask* task = TaskAt(SelectedTask());
    if (!task)
        return false;
    const std::string bytes = EncodeExportedXml(task->Definition()->XmlText(), encoding);
    const uint32_t code = ReplaceFileContents(fileName, bytes);
    if (code != 0) {
        ErrorDialog(SafeFormat(_("Error writing to \"%s\""), {fileName}) + "\r\n" + SystemErrorText(code));
        return false;
    }
    return true;
}

void TSchedulerPage::ExportClick()
{
    TWinRegisteredTask* task = TaskAt(SelectedTask());
    if (!task)
        return;
    QFileDialog dlg(this, TrQ("Export Scheduled Task to file"), QStr(FProgram.TaskFolder));
    dlg.setObjectName(QStringLiteral("ExportDialog"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(QStringLiteral("xml"));
    dlg.setNameFilters({TrQ("XML files") + QStringLiteral(" (*.xml)"), TrQ("all") + QStringLiteral(" (*)")});
    dlg.selectFile(QStr(task->TaskName() + ".xml"));
    // the text encodings below the file type
    auto* encoding = Named(new QComboBox(&dlg), "cbEncoding");
    encoding->addItems({QStringLiteral("UTF-8"), QStringLiteral("UTF-16 LE"), QStringLiteral("UTF-16 BE")});
    if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout())) {
        const int row = grid->rowCount();
        grid->addWidget(new QLabel(TrQ("Encoding:"), &dlg), row, 0);
        grid->addWidget(encoding, row, 1);
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    ExportSelected(StdStr(dlg.selectedFiles().front()),
                   static_cast<TExportEncoding>(encoding->currentIndex()));
}

void TSchedulerPage::ImportFrom(const std::string& fileName)
{
    int taskNr = -1, trgNr = -1;
    TModalResult result = mrCancel;
    bool retry = false;
    do {
        try {
            result = ScheduleDialog().Execute(-2, paBackup, FProgram.TaskFolder, fileName, "", taskNr, trgNr,
                                              retry);
        } catch (const EOleSysError& e) {
            ErrorDialog(_("Error creating new scheduled task!") + "\n- " + e.Message());
            result = mrCancel;
        }
        retry = true;
    } while (result == mrRetry);
    RefreshSchedPage(taskNr, trgNr);
}

void TSchedulerPage::ImportClick()
{
    QFileDialog dlg(this, TrQ("Import Scheduled Task from file"), QStr(FProgram.TaskFolder));
    dlg.setObjectName(QStringLiteral("ImportDialog"));
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setNameFilters({TrQ("XML files") + QStringLiteral(" (*.xml)"), TrQ("all") + QStringLiteral(" (*)")});
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    ImportFrom(StdStr(dlg.selectedFiles().front()));
}

std::string TSchedulerPage::TaskUnderCaret() const
{
    const std::string text = StdStr(edBuTask->text());
    if (text.empty())
        return {};
    const std::string item = std::string(utf8::Trim(GetListItemAt(text, edBuTask->cursorPosition())));
    return item.empty() ? std::string() : item;
}

void TSchedulerPage::EditBackupTaskClick()
{
    const std::string item = TaskUnderCaret();
    if (item.empty())
        return;
    const std::string ext = ExtractExtension(item);
    if (utf8::SameText(ext, "vfj") || utf8::SameText(ext, "rsj") || utf8::SameText(ext, "cuj")) {
        const std::string path = IsAbsolutePath(item) ? item : AddPathDelimiter(FProgram.TaskFolder) + item;
        if (!FWindow.OnOpenToolTask || !FWindow.OnOpenToolTask(path)) {
            ErrorDialog(_("The verify, restore and cleanup tools are not available in this version."));
            return;
        }
        FWindow.ShowToolsPage();
        return;
    }
    const std::string path = FProgram.TaskFileName(ForceExtension(item, "buj", 0));
    if (!XlFileExists(path)) {
        ErrorDialog(SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {path}));
        return;
    }
    const std::string name = FWindow.BackupForm().EditBackupTask(path, 0);
    if (!name.empty()) {
        FProgram.CurrentTask = name;
        AddTaskToList(FProgram.BackupList, name, 0, 0);
    }
    FWindow.ShowBackupPage();
}

void TSchedulerPage::UpdatePopup()
{
    const std::string item = TaskUnderCaret();
    const std::string ext = ExtractExtension(item);
    pmiShowLog->setEnabled(!item.empty() && (ext.empty() || utf8::SameText(ext, "buj")));
}

void TSchedulerPage::ShowLogClick()
{
    const std::string item = TaskUnderCaret();
    if (item.empty())
        return;
    FWindow.ShowLog(GetBackupLogName(FProgram.TaskFileName(ForceExtension(item, "buj", 0))), false);
}
