// The task editor's source folder page: the folder tree and the folder edit of the tool page, the list
// of source folders with its buttons (add folders or files, remove, move, sort) and its menu (replace,
// drop the folders no longer available, update), folders and files dropped on the window, and the
// removal of a folder together with what earlier runs backed up from it.
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>

#include "archive/FtpUtils.h"
#include "backup/BackupRun.h"
#include "backup/Destination.h"
#include "backup/EngineCodes.h"
#include "backup/FileTypeStats.h"
#include "backup/SourceFolders.h"
#include "backup/gui/BackupForm.h"
#include "backup/gui/BackupFormSelection.h"
#include "backup/gui/ConfirmDelDirDlg.h"
#include "backup/gui/DialogInteraction.h"
#include "backup/gui/EditorDialogs.h"
#include "backup/gui/PhDirDlg.h"
#include "backup/gui/ShellFolderModel.h"
#include "backup/gui/WorkerAnswers.h"
#include "foundation/FileUtilsOps.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/QvUtilsDest.h"
#include "foundation/QvUtilsFolders.h"
#include "foundation/QvUtilsNames.h"
#include "foundation/QvUtilsTexts.h"
#include "foundation/WinDevUtils.h"
#include "foundation/WinNet.h"
#include "foundation/XlFileUtils.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/StatWind.h"
#include "foundation/gui/WinUtils.h"
#include "platform/SnapshotProvider.h"
#include "platform/XdgDirs.h"
#include "rtl/Gettext.h"
#include "rtl/SysUtils.h"

namespace {

// The scan of an entry shown in the program's status window; Cancel stops it.
class TStatusWindowScan : public TScanStatus
{
public:
    explicit TStatusWindowScan(TStatusWindow* window) : FWindow(window) {}
    void ShowFolder(const std::string& dir) override
    {
        FWindow->SetStatus(dir);
        QApplication::processEvents();
    }
    void ShowInfo(const std::string& text) override { FWindow->SetInfo(text); }
    bool Cancelled() override
    {
        QApplication::processEvents();
        return FWindow->Stopped;
    }

private:
    TStatusWindow* FWindow;
};

bool ListableDir(const std::string& dir)
{
    return !dir.empty() && XlDirectoryExists(dir, true) && IsDirAccessible(dir);
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Controls

void TBackupForm::CreateFolderControls(QWidget* toolDirs, QVBoxLayout* toolLayout)
{
    ShellModel = new QFileSystemModel(this);
    ShellModel->setObjectName(QStringLiteral("ShellModel"));
    ShellModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    ShellModel->setRootPath(QString());
    ShellTreeView = new QTreeView(toolDirs);
    ShellTreeView->setObjectName(QStringLiteral("ShellTreeView"));
    ShellFolders = new TShellFolderModel(ShellModel, DesktopLibraries(), this);
    ShellFolders->setObjectName(QStringLiteral("ShellFolders"));
    ShellTreeView->setModel(ShellFolders);
    ShellTreeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ShellTreeView->setHeaderHidden(true);
    ShellTreeView->setSortingEnabled(true);
    ShellTreeView->sortByColumn(0, Qt::AscendingOrder);
    for (int c = 1; c < ShellFolders->columnCount(); ++c)
        ShellTreeView->hideColumn(c);
    toolLayout->insertWidget(0, ShellTreeView, 1);
    // the tree takes the room the stretch below the buttons had
    if (QLayoutItem* last = toolLayout->itemAt(toolLayout->count() - 1); last && last->spacerItem())
        delete toolLayout->takeAt(toolLayout->count() - 1);
    btAddFile = new QPushButton(toolDirs);
    btAddFile->setObjectName(QStringLiteral("btAddFile"));
    toolLayout->insertWidget(toolLayout->indexOf(AddBtn), btAddFile);

    // The list of source folders with its buttons beside it.
    auto* listPanel = new QWidget;
    listPanel->setObjectName(QStringLiteral("pnDirList"));
    auto* row = new QHBoxLayout(listPanel);
    row->setContentsMargins(0, 0, 0, 0);
    spRight->insertWidget(0, listPanel);
    row->addWidget(SelectedDirBox, 1);
    SelectedDirBox->setTextElideMode(Qt::ElideMiddle);
    SelectedDirBox->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* buttons = new QVBoxLayout;
    auto makeButton = [&](const char* name, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(listPanel);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        buttons->addWidget(b);
        return b;
    };
    RemBtn = makeButton("RemBtn", QStyle::SP_DialogDiscardButton);
    UpBtn = makeButton("UpBtn", QStyle::SP_ArrowUp);
    DownBtn = makeButton("DownBtn", QStyle::SP_ArrowDown);
    SortBtn = makeButton("SortBtn", QStyle::SP_FileDialogListView);
    SortBtn->setCheckable(true);
    buttons->addStretch(1);
    row->addLayout(buttons);
    spRight->setStretchFactor(0, 1);
    spRight->setStretchFactor(1, 1);

    ShellTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    pmShellTree = new QMenu(this);
    pmShellTree->setObjectName(QStringLiteral("pmShellTree"));
    itAddToTask = pmShellTree->addAction(QString());
    itAddToTask->setObjectName(QStringLiteral("itAddToTask"));
    itAddDirToTask = pmShellTree->addAction(QString());
    itAddDirToTask->setObjectName(QStringLiteral("itAddDirToTask"));
    pmShellTree->addSeparator();
    itUpdateTree = pmShellTree->addAction(QString());
    itUpdateTree->setObjectName(QStringLiteral("itUpdateTree"));
    itUpdateTree->setShortcut(QKeySequence(Qt::Key_F6));
    itUpdateTree->setShortcutContext(Qt::WidgetShortcut);

    // The folder list's menu: replacing and dropping folders, the previews of the selected folder,
    // and the update.
    pmFolder = new QMenu(this);
    pmFolder->setObjectName(QStringLiteral("pmFolder"));
    auto item = [this](const char* name) {
        QAction* a = pmFolder->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    pmiReplace = item("pmiReplace");
    pmiReplDir = item("pmiReplDir");
    pmiRemove = item("pmiRemove");
    pmFolder->addSeparator();
    pmiPreview = item("pmiPreview");
    pmiExludePreview = item("pmiExludePreview");
    pmiBackupPreview = item("pmiBackupPreview");
    pmiNoBackupPreview = item("pmiNoBackupPreview");
    pmFolder->addSeparator();
    pmiUpdate = item("pmiUpdate");
    // The task menu lists what a backup of all ticked folders would copy, beside the runs.
    pmiBackupInfo = new QAction(this);
    pmiBackupInfo->setObjectName(QStringLiteral("pmiBackupInfo"));

    // Folders dragged from the tree onto the list are added, entries dragged from the list onto the
    // tree removed; files and folders from other programs may be dropped on the window.
    ShellTreeView->setDragEnabled(true);
    ShellTreeView->setDragDropMode(QAbstractItemView::DragDrop);
    ShellTreeView->setAcceptDrops(true);
    ShellTreeView->setDefaultDropAction(Qt::CopyAction);
    SelectedDirBox->setDragEnabled(true);
    SelectedDirBox->setDragDropMode(QAbstractItemView::DragDrop);
    SelectedDirBox->setAcceptDrops(true);
    SelectedDirBox->setDefaultDropAction(Qt::CopyAction);
    setAcceptDrops(true);
}

void TBackupForm::TranslateFolderTexts()
{
    btAddFile->setText(TrQ("Select and add files to task"));
    RemBtn->setToolTip(TrQ("Remove selected directory from task"));
    UpBtn->setToolTip(TrQ("Move directory one up"));
    DownBtn->setToolTip(TrQ("Move directory one down"));
    SortBtn->setToolTip(TrQ("Sort alphabetically"));
    itAddToTask->setText(TrQ("Add to task"));
    itAddDirToTask->setText(TrQ("Add directory to task ..."));
    itUpdateTree->setText(TrQ("Update"));
    pmiReplace->setText(TrQ("Replace selected directory ..."));
    pmiReplDir->setText(TrQ("Replace directories no longer available ..."));
    pmiRemove->setText(TrQ("Remove all directories no longer available"));
    pmiUpdate->setText(TrQ("Update view"));
    pmiPreview->setText(TrQ("Show all selected files ..."));
    pmiExludePreview->setText(TrQ("Show all excluded files ..."));
    pmiBackupPreview->setText(TrQ("Show all files to be backed up ..."));
    pmiNoBackupPreview->setText(TrQ("Show all files not to be backed up ..."));
    pmiBackupInfo->setText(TrQ("Show all files to be backed up ..."));
}

void TBackupForm::BindFolderControls()
{
    auto on = [this](auto* sender, auto signal, void (TBackupForm::*handler)()) {
        connect(sender, signal, this,
                [this, handler] { GuardSlot([this, handler] { (this->*handler)(); }); });
    };
    on(AddBtn, &QPushButton::clicked, &TBackupForm::AddBtnClick);
    on(btAddFile, &QPushButton::clicked, &TBackupForm::btAddFileClick);
    on(RemBtn, &QToolButton::clicked, &TBackupForm::RemBtnClick);
    on(UpBtn, &QToolButton::clicked, &TBackupForm::UpBtnClick);
    on(DownBtn, &QToolButton::clicked, &TBackupForm::DownBtnClick);
    on(SortBtn, &QToolButton::clicked, &TBackupForm::SortBtnClick);
    on(itAddToTask, &QAction::triggered, &TBackupForm::AddBtnClick);
    on(itAddDirToTask, &QAction::triggered, &TBackupForm::btFolderClick);
    on(itUpdateTree, &QAction::triggered, &TBackupForm::itUpdateTreeClick);
    connect(ShellTreeView, &QTreeView::customContextMenuRequested, this, [this](const QPoint& p) {
        GuardSlot([&] {
            itAddToTask->setEnabled(AddBtn->isEnabled());
            pmShellTree->popup(ShellTreeView->viewport()->mapToGlobal(p));
        });
    });
    on(pmiReplace, &QAction::triggered, &TBackupForm::pmiReplaceClick);
    on(pmiReplDir, &QAction::triggered, &TBackupForm::pmiReplDirClick);
    on(pmiRemove, &QAction::triggered, &TBackupForm::pmiRemoveClick);
    on(pmiUpdate, &QAction::triggered, &TBackupForm::UpdateItemClick);
    on(pmiPreview, &QAction::triggered, &TBackupForm::PreviewBtnClick);
    on(pmiExludePreview, &QAction::triggered, &TBackupForm::pmiExludePreviewClick);
    on(pmiBackupPreview, &QAction::triggered, &TBackupForm::pmiBackupPreviewClick);
    on(pmiNoBackupPreview, &QAction::triggered, &TBackupForm::pmiNoBackupPreviewClick);
    on(pmiBackupInfo, &QAction::triggered, &TBackupForm::pmiBackupInfoClick);
    // the task menu's item follows the runs
    const QList<QAction*> taskItems = pmMain->actions();
    pmMain->insertAction(taskItems.value(static_cast<int>(taskItems.indexOf(itmSimBackup)) + 1),
                         pmiBackupInfo);
    // a folder typed by hand can be added whatever the tree showed
    connect(edFolder, &QLineEdit::textEdited, this, [this] { AddBtn->setEnabled(true); });
    connect(ShellTreeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { GuardSlot([this] { ShellTreeViewChange(); }); });
    connect(SelectedDirBox, &QListWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        GuardSlot([&] { pmFolder->popup(SelectedDirBox->viewport()->mapToGlobal(p)); });
    });
    connect(SelectedDirBox, &QListWidget::currentRowChanged, this, [this](int row) {
        RemBtn->setEnabled(row >= 0);
        UpBtn->setEnabled(row > 0);
        DownBtn->setEnabled(row >= 0 && row + 1 < SelectedDirBox->count());
    });

    ChooseSourceFiles = [this](const std::string& title, const std::string& dir) {
        std::vector<std::string> names;
        for (const QString& f :
             QFileDialog::getOpenFileNames(this, QStr(title), QStr(dir), QStringLiteral("*")))
            names.push_back(StdStr(f));
        return names;
    };
    SelectReplacement = [](const std::string& hint, std::string& dir) {
        return ShowPhDirDialog(GetMousePos(), hint, dir);
    };
    ConfirmRemoval = [this](const std::string& source, const std::string& dest) {
        return ShowConfirmDelDirDialog(GetBottomLeftPos(RemBtn), source, dest);
    };
    AddBtn->setEnabled(true);
}

// ------------------------------------------------------------------------------------------------
// The list

namespace {

void FillFolderItem(QListWidgetItem* item, const TExtensionList& entry, bool noVolCheck)
{
    item->setText(QStr(SourceEntryText(entry, noVolCheck, true, false)));
    Qt::ItemFlags flags = Qt::ItemIsUserCheckable | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (entry.IsAvailable)
        flags |= Qt::ItemIsEnabled;
    item->setFlags(flags);
    item->setCheckState(entry.Selected ? Qt::Checked : Qt::Unchecked);
    item->setToolTip(entry.IsAvailable ? QStr(SourceEntryText(entry, noVolCheck, false, true))
                                             .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                       : TrQ("not available"));
}

} // namespace

void TBackupForm::ShowFolderList()
{
    const bool busy = Task.UpdateBusy;
    Task.UpdateBusy = true;
    const int current = SelectedDirBox->currentRow();
    SelectedDirBox->clear();
    for (const auto& entry : Task.Folders) {
        auto* item = new QListWidgetItem;
        FillFolderItem(item, *entry, Task.NoVolCheck);
        SelectedDirBox->addItem(item);
    }
    if (current >= 0 && current < SelectedDirBox->count())
        SelectedDirBox->setCurrentRow(current);
    UpdateUnavailableFolderItems();
    SortBtn->setChecked(SortDirs);
    const int row = SelectedDirBox->currentRow();
    RemBtn->setEnabled(row >= 0);
    UpBtn->setEnabled(row > 0);
    DownBtn->setEnabled(row >= 0 && row + 1 < SelectedDirBox->count());
    Task.UpdateBusy = busy;
}

void TBackupForm::ShowFolderLine(int Index)
{
    QListWidgetItem* item = SelectedDirBox->item(Index);
    if (!item || Index >= Task.Folders.Count())
        return;
    const bool busy = Task.UpdateBusy;
    Task.UpdateBusy = true;
    FillFolderItem(item, Task.Folders[Index], Task.NoVolCheck);
    Task.UpdateBusy = busy;
}

void TBackupForm::UpdateUnavailableFolderItems()
{
    bool available = false;
    bool unavailable = false;
    for (const auto& entry : Task.Folders)
        (entry->IsAvailable ? available : unavailable) = true;
    pmiReplace->setEnabled(available);
    pmiReplDir->setEnabled(unavailable);
    pmiRemove->setEnabled(unavailable);
}

void TBackupForm::UpdatePreviewItems()
{
    const bool visible = States().PreviewItemsVisible;
    for (QAction* a : {pmiBackupPreview, pmiNoBackupPreview, pmiBackupInfo})
        a->setVisible(visible);
}

// ------------------------------------------------------------------------------------------------
// Showing an entry

void TBackupForm::SelectedDirBoxClick(int row)
{
    ShowLineState();
    pcSelection->setTabVisible(pcSelection->indexOf(tsTypes), TypesTabVisible());
    ShowSelectionTotals();
    const int line = CurrentLine();
    if (Task.UpdateBusy || line < 0 || line != row) {
        UpdateUnavailableFolderItems();
        return;
    }
    TExtensionList& entry = Task.Folders[line];
    const bool available = XlDirectoryExists(entry.SPath, true);
    if (available != entry.IsAvailable) {
        entry.IsAvailable = available;
        ShowFolderLine(line);
    }
    if (line == LastIndex) {
        SyncShellTree();
    } else if (entry.IsAvailable) {
        LastIndex = line;
        ShowSourceSelection(line, true, true, true, true);
        ShowSelectionPage(tsSubDirs);
        ShowToolPage(tsToolDirs);
        SyncShellTree();
    } else {
        // a folder that is not there cannot become the one shown
        SelectedDirBox->setCurrentRow(LastIndex >= 0 && LastIndex < SelectedDirBox->count() ? LastIndex : -1);
    }
    UpdateUnavailableFolderItems();
}

void TBackupForm::ShowSourceSelection(int AIndex, bool ShowStatus, bool Force, bool Tree, bool Keep)
{
    if (AIndex < 0 || AIndex >= Task.Folders.Count()) {
        if (FSel)
            FSel->BuildSubDirTree(nullptr);
        return;
    }
    TExtensionList& entry = Task.Folders[AIndex];
    if (!entry.IsAvailable)
        Tree = Keep = false;
    // showing an entry never marks the task changed
    struct TRestore
    {
        TBackupForm& F;
        bool Busy;
        TEditStatus Status;
        ~TRestore()
        {
            F.Task.UpdateBusy = Busy;
            F.SetEditStatus(Status);
            QApplication::restoreOverrideCursor();
        }
    } restore{*this, Task.UpdateBusy, Task.EditStatus};
    Task.UpdateBusy = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if ((Force || entry.DoUpdate) && entry.Selected) {
        const bool counted = ShowStatus ? RescanWithStatus(entry) : RescanEntry(entry, Task, nullptr);
        if (counted)
            entry.DoUpdate = false;
        ShowFolderLine(AIndex);
    }
    // the counts, tags and types; the controls of the page "Files" keep what is being edited there
    if (AIndex == CurrentLine() && FSel) {
        FSel->ShowDirFilters(entry, Tree);
        FSel->ShowFilterText();
        FSel->ShowTypeLists();
    }
    ShowSelectionTotals();
    if (!Keep) {
        SelectedDirBox->setCurrentRow(-1);
        if (FSel)
            FSel->BuildSubDirTree(nullptr);
    }
}

void TBackupForm::ShowCurrentSelection(bool ShowStatus, bool Force, bool Tree)
{
    if (Task.Folders.Empty())
        return;
    if (CurrentLine() < 0) {
        int first = -1;
        for (int i = 0; i < Task.Folders.Count() && first < 0; ++i)
            if (Task.Folders[i].IsAvailable)
                first = i;
        if (first < 0)
            return;
        LastIndex = first;
        SelectedDirBox->setCurrentRow(first);
    }
    ShowSourceSelection(CurrentLine(), ShowStatus, Force, Tree, true);
}

void TBackupForm::btnUpdateClick()
{
    ShowCurrentSelection(true, true, true);
    RefreshAvailability();
}

void TBackupForm::UpdateItemClick()
{
    pcMain->setCurrentWidget(tsDirectories);
    btnUpdateClick();
    itUpdateTreeClick();
}

void TBackupForm::itUpdateTreeClick()
{
    // The file model follows the changes of the folders it has read by itself; a folder not read
    // yet is read now, and the selected folder comes into view.
    const QModelIndex current = ShellTreeView->currentIndex();
    if (!current.isValid())
        return;
    if (ShellFolders->canFetchMore(current))
        ShellFolders->fetchMore(current);
    ShellTreeView->scrollTo(current);
}

void TBackupForm::SyncShellTree()
{
    if (pcTools->currentWidget() != tsToolDirs)
        return;
    try {
        const int line = CurrentLine();
        const std::string path = line >= 0 ? Task.Folders[line].SPath : std::string();
        const std::string shown = ShellFolders->FilePath(ShellTreeView->currentIndex());
        if (!path.empty() && !shown.empty() && IsSameDirectory(shown, path))
            return;
        QModelIndex target;
        if (!path.empty() && IsDirAccessible(path)) {
            std::string dir = path;
            while (dir.size() > 1 && dir.back() == PathDelimiter)
                dir.pop_back();
            target = ShellFolders->PathIndex(dir);
        }
        if (target.isValid()) {
            ShellTreeView->setCurrentIndex(target);
            ShellTreeView->scrollTo(target);
        } else {
            // the folder cannot be shown: the tree starts from the top again
            ShellTreeView->clearSelection();
            ShellTreeView->collapseAll();
        }
    } catch (const std::exception&) {
        // following the list is a convenience; the tree stays as it is
    }
}

bool TBackupForm::RescanWithStatus(TExtensionList& Entry)
{
    TStatusWindow* window = StatusWindow();
    window->ShowStatus(GetTopLeftPos(SelectedDirBox), _("Vastrel - ") + _("Scanning directories"), "", true,
                       10);
    setEnabled(false);
    TStatusWindowScan status(window);
    bool ok = false;
    try {
        ok = RescanEntry(Entry, Task, &status);
    } catch (...) {
        setEnabled(true);
        window->hide();
        throw;
    }
    setEnabled(true);
    window->hide();
    ExDirChanged = false;
    return ok;
}

int TBackupForm::AddSourceDirectory(const std::string& Path, bool AsFiles)
{
    const TSourceCandidate candidate = ExamineSourceFolder(Task, Path, AsFiles, -1);
    if (!candidate.MethodProblem.empty()) {
        FDialogs->ShowError(candidate.MethodProblem);
        return -1;
    }
    if (candidate.Overlap >= 0 && !FDialogs->AskYesNo(OverlapQuestion(Task, candidate)))
        return -1;
    std::unique_ptr<TExtensionList> entry = MakeSourceEntry(Task, candidate, AsFiles);
    const int pos = InsertPosition(CurrentLine());
    if (entry->IsAvailable && !RescanWithStatus(*entry)) {
        FDialogs->ShowError(SafeFormat(_("Directory \"%s\" not found!"), {candidate.Expanded}));
        return -1;
    }
    const bool available = entry->IsAvailable;
    if (available)
        entry->DoUpdate = false;
    Task.Folders.Insert(pos, std::move(entry));
    ShowFolderList();
    if (available) {
        LastIndex = pos;
        SelectedDirBox->setCurrentRow(pos);
    }
    IncludeItem = ExcludeItem = -1;
    UpdateUnavailableFolderItems();
    // the entry was counted just now
    if (CurrentLine() >= 0)
        ShowSourceSelection(CurrentLine(), true, false, true, true);
    ApplyBackupMethodClick();
    return pos;
}

void TBackupForm::AddSourceFiles(const std::vector<std::string>& Files)
{
    if (Files.empty())
        return;
    const int index = AddSourceDirectory(FilesEntryFolder(Files), true);
    if (index < 0)
        return;
    ApplyFilesSelection(Task.Folders[index], Files);
    ShowFolderLine(index);
    if (CurrentLine() >= 0)
        ShowSourceSelection(CurrentLine(), NoAutoUpdate, true, true, true);
    SetEditStatus(esChanged);
}

void TBackupForm::ShellTreeViewChange()
{
    const QModelIndexList rows = ShellTreeView->selectionModel()->selectedRows();
    if (rows.size() > 1) {
        edFolder->setText(QStr(SafeFormat(_("%u directories selected!"), {static_cast<int>(rows.size())})));
    } else if (rows.size() == 1 && ShellFolders->IsLibrary(rows.front())) {
        // a library stands for its folders; one that has none to list cannot be added
        const std::vector<std::string> folders = ShellFolders->Folders(rows.front());
        if (folders.size() == 1)
            edFolder->setText(QStr(folders.front()));
        else if (folders.size() > 1)
            edFolder->setText(
                QStr(SafeFormat(_("%u directories selected!"), {static_cast<int>(folders.size())})));
        AddBtn->setEnabled(!folders.empty());
    } else if (rows.size() == 1) {
        // a link to a folder stands for the folder it points to
        const QFileInfo info(QStr(ShellFolders->FilePath(rows.front())));
        edFolder->setText(info.isSymLink() && info.isDir() ? info.canonicalFilePath() : info.filePath());
        AddBtn->setEnabled(true);
    }
}

void TBackupForm::AddBtnClick()
{
    const QModelIndexList rows = ShellTreeView->selectionModel()->selectedRows();
    std::vector<std::string> paths;
    for (const QModelIndex& r : rows)
        for (const std::string& folder : ShellFolders->Folders(r))
            paths.push_back(folder);
    if (paths.size() > 1) {
        std::vector<int> ticked;
        if (FDialogs->TickItems(_("Add selected directories to task"),
                                _("All selected items will be added to the list of the directories to be "
                                  "backed-up"),
                                _("Directories:"), paths, ticked))
            for (int i : ticked)
                AddSourceDirectory(paths.at(static_cast<size_t>(i)), false);
        ShellTreeView->clearSelection();
    } else if (rows.size() > 1 && paths.size() == 1) {
        AddSourceDirectory(paths.front(), false);
    } else if (rows.size() <= 1) {
        // the folder edit: the selected folder (a link's target), or what the user typed
        const std::string folder = StdStr(edFolder->text().trimmed());
        if (!folder.empty())
            AddSourceDirectory(folder, false);
    }
    ShowSelectionPage(tsSubDirs);
    ShellTreeView->setFocus();
}

void TBackupForm::btAddFileClick()
{
    const std::string dir =
        GetExistingDir(ExpandPathPlaceholders(StdStr(edFolder->text())), GetPersonalFolder());
    AddSourceFiles(ChooseSourceFiles(_("Select files to be backed up"), dir));
}

// ------------------------------------------------------------------------------------------------
// Order

void TBackupForm::UpBtnClick()
{
    MoveSelectedEntry(true);
}

void TBackupForm::DownBtnClick()
{
    MoveSelectedEntry(false);
}

void TBackupForm::MoveSelectedEntry(bool up)
{
    const int line = CurrentLine();
    if (Task.Folders.Count() < 2)
        return;
    SortDirs = false;
    const int to = MoveSourceEntry(Task.Folders, line, up);
    if (to < 0) {
        ShowFolderList();
        return;
    }
    if (LastIndex == line)
        LastIndex = to;
    else if (LastIndex == to)
        LastIndex = line;
    ShowFolderList();
    SelectedDirBox->setCurrentRow(to);
    SetEditStatus(esChanged);
}

void TBackupForm::SortBtnClick()
{
    if (Task.Folders.Empty()) {
        SortBtn->setChecked(SortDirs);
        return;
    }
    SortDirs = !SortDirs;
    int selected = CurrentLine();
    if (SortDirs)
        selected = SortSourceEntries(
            Task.Folders,
            [this](const TExtensionList& e) { return SourceEntryText(e, Task.NoVolCheck, true, false); },
            selected);
    ShowFolderList();
    if (selected >= 0)
        SelectedDirBox->setCurrentRow(selected);
    SetEditStatus(esChanged);
}

// ------------------------------------------------------------------------------------------------
// Replacing and dropping unavailable folders

bool TBackupForm::ReplaceSourceDirectory(const std::string& Title, int Index)
{
    ShowSelectionPage(tsSubDirs);
    if (Index < 0)
        Index = 0;
    if (Index >= Task.Folders.Count())
        return false;
    TExtensionList& entry = Task.Folders[Index];
    const std::string title = Title.empty() ? SafeFormat(_("Replacement for %s"), {entry.VPath}) : Title;
    std::string dir = entry.VPath;
    if (!SelectReplacement(title, dir))
        return false;
    const TSourceCandidate candidate = ExamineSourceFolder(Task, dir, entry.SubDirMode == sdmFiles, Index);
    if (!candidate.MethodProblem.empty()) {
        FDialogs->ShowError(candidate.MethodProblem);
        return false;
    }
    if (candidate.Overlap >= 0 && !FDialogs->AskYesNo(OverlapQuestion(Task, candidate)))
        return false;
    const std::unique_ptr<TExtensionList> before = TExtensionList::CreateAssign(entry);
    ReplaceEntryFolder(entry, candidate);
    if (!entry.IsAvailable || !RescanWithStatus(entry)) {
        entry.Assign(*before);
        FDialogs->ShowError(SafeFormat(_("Directory \"%s\" not found!"), {candidate.Expanded}));
        return false;
    }
    entry.Selected = true;
    entry.DoUpdate = false;
    ShowFolderList();
    LastIndex = Index;
    SelectedDirBox->setCurrentRow(Index);
    UpdateUnavailableFolderItems();
    ShowSourceSelection(Index, true, false, true, true);
    SetEditStatus(esChanged);
    return true;
}

void TBackupForm::pmiReplaceClick()
{
    if (Task.Folders.Empty())
        btFolderClick();
    else
        ReplaceSourceDirectory("", CurrentLine());
}

void TBackupForm::pmiReplDirClick()
{
    std::vector<int> indexes;
    std::vector<std::string> paths;
    for (int i = 0; i < Task.Folders.Count(); ++i)
        if (!Task.Folders[i].IsAvailable) {
            indexes.push_back(i);
            paths.push_back(Task.Folders[i].SPath);
        }
    if (indexes.empty())
        return;
    const int selected = CurrentLine();
    if (indexes.size() == 1) {
        ReplaceSourceDirectory(SafeFormat(_("Replacement for %s"), {paths.front()}), indexes.front());
    } else {
        std::vector<int> ticked;
        if (FDialogs->TickItems(_("Replace selected directories"),
                                _("Select which directories no longer available you want to replace"),
                                _("Directories:"), paths, ticked))
            for (int t : ticked)
                ReplaceSourceDirectory(
                    SafeFormat(_("Replacement for %s"), {paths.at(static_cast<size_t>(t))}),
                    indexes.at(static_cast<size_t>(t)));
    }
    if (selected >= 0 && selected < SelectedDirBox->count())
        SelectedDirBox->setCurrentRow(selected);
}

void TBackupForm::FolderListShrunk(int Index)
{
    ShowFolderList();
    int row = SelectionAfterRemoval(Index, Task.Folders.Count());
    if (row >= 0 && !Task.Folders[row].IsAvailable) {
        row = -1;
        for (int i = 0; i < Task.Folders.Count() && row < 0; ++i)
            if (Task.Folders[i].IsAvailable)
                row = i;
    }
    LastIndex = row;
    SelectedDirBox->setCurrentRow(row);
    if (row >= 0) {
        try {
            ShowSourceSelection(row, true, true, true, true);
            SyncShellTree();
        } catch (...) {
            // the list is already right; a failing display of the entry ends only the display
        }
    } else if (FSel) {
        FSel->BuildSubDirTree(nullptr);
    }
    UpdateUnavailableFolderItems();
    ShowSelectionTotals();
    ApplyBackupMethodClick();
    SetEditStatus(esChanged);
}

void TBackupForm::pmiRemoveClick()
{
    const int selected = CurrentLine();
    if (RemoveUnavailableEntries(Task.Folders) == 0)
        return;
    FolderListShrunk(selected);
}

void TBackupForm::RefreshAvailability()
{
    const int count = Task.Folders.Count();
    bool changed = false;
    for (auto& entry : Task.Folders) {
        const bool available = ListableDir(entry->SPath);
        changed = changed || available != entry->IsAvailable;
        entry->IsAvailable = available;
    }
    ShowFolderList();
    if (count == 1 && changed)
        ShowCurrentSelection(true, true, true);
}

// ------------------------------------------------------------------------------------------------
// The source folders asked on worker threads

namespace {

// Receives the answers of the source queries; when it goes with the editor, an answer that comes
// later (a share that hung) is dropped.
class TSourceReceiver : public QObject
{
public:
    explicit TSourceReceiver(QObject* parent) : QObject(parent) {}
    TWorkerAnswers Answers{this};
};

TBackupForm::TSourceFacts QuerySource(const std::string& path)
{
    TBackupForm::TSourceFacts facts;
    facts.Fs = GetFileSystem(path);
    facts.VssAvailable = MakeSnapshotProvider(path)->Probe(path).empty();
    return facts;
}

// The check a run makes of a source folder, without asking for a missing volume.
TBackupForm::TFolderCheck CheckFolder(const std::string& path, const std::string& volume, bool noVolCheck)
{
    const TRunEnvironment environment;
    TBackupForm::TFolderCheck check;
    check.Removable = !volume.empty() && environment.IsRemovable(path);
    TTaskSettings options;
    options.NoVolCheck = noVolCheck;
    std::string found = path;
    const int result = environment.CheckSourceFolder(found, check.Removable ? volume : "", false, options);
    check.Found = result == 0 ? found : path;
    check.Available = result == 0 && environment.FolderAccessible(found);
    return check;
}

} // namespace

void TBackupForm::SetSourceProbe(TSourceProbe probe)
{
    FSourceProbe = std::move(probe);
}

void TBackupForm::SetFolderChecker(TFolderChecker checker)
{
    FFolderChecker = std::move(checker);
}

void TBackupForm::QuerySourceFacts(const std::string& Path)
{
    if (Path == FSourcePath && (FSourceKnown || FSourcePending))
        return; // known, or asked already: a share that hangs holds one thread, not one per rule run
    const int generation = ++FSourceGeneration;
    FSourcePending = true;
    FSourceKnown = false;
    FSourcePath = Path;
    if (!FSourceReceiver)
        FSourceReceiver = new TSourceReceiver(this);
    const TSourceProbe probe = FSourceProbe ? FSourceProbe : TSourceProbe(QuerySource);
    static_cast<TSourceReceiver*>(FSourceReceiver)
        ->Answers.Run(
            [probe, Path] {
                try {
                    return probe(Path);
                } catch (...) {
                    return TSourceFacts(); // a source that cannot be queried is not available
                }
            },
            [this, generation, Path](const TSourceFacts& facts) {
                GuardSlot([&] { SourceAnswered(generation, Path, facts); });
            });
}

void TBackupForm::SourceAnswered(int Generation, const std::string& Path, const TSourceFacts& Facts)
{
    if (Generation != FSourceGeneration)
        return; // a later query is under way
    FSourcePending = false;
    FSourceKnown = true;
    FSourceFacts = Facts;
    if (!Task.Folders.Empty() && Task.Folders[0].SPath == Path)
        RunPageRule(prMethodPage);
}

void TBackupForm::CheckLoadedFolders()
{
    const int generation = ++FFoldersGeneration;
    std::vector<TAskedFolder> asked;
    for (const auto& entry : Task.Folders)
        asked.push_back({entry->VPath, entry->SPath, entry->VName, {}});
    FFoldersPending = !asked.empty();
    if (asked.empty())
        return;
    if (!FSourceReceiver)
        FSourceReceiver = new TSourceReceiver(this);
    const TFolderChecker checker = FFolderChecker ? FFolderChecker : TFolderChecker(CheckFolder);
    const bool noVolCheck = Task.NoVolCheck;
    static_cast<TSourceReceiver*>(FSourceReceiver)
        ->Answers.Run(
            [checker, noVolCheck, asked]() mutable {
                for (TAskedFolder& folder : asked) {
                    try {
                        folder.Check = checker(folder.SPath, folder.VName, noVolCheck);
                    } catch (...) {
                        folder.Check = TFolderCheck(); // a folder that cannot be checked is not available
                        folder.Check.Found = folder.SPath;
                    }
                }
                return asked;
            },
            [this, generation](const std::vector<TAskedFolder>& folders) {
                GuardSlot([&] { FoldersChecked(generation, folders); });
            });
}

void TBackupForm::FoldersChecked(int Generation, const std::vector<TAskedFolder>& Folders)
{
    if (Generation != FFoldersGeneration)
        return; // another task was loaded meanwhile
    FFoldersPending = false;
    for (auto& entry : Task.Folders) {
        // a folder changed or added meanwhile was looked at when it was chosen
        auto asked = std::find_if(Folders.begin(), Folders.end(), [&](const TAskedFolder& folder) {
            return folder.VPath == entry->VPath && folder.SPath == entry->SPath &&
                   folder.VName == entry->VName;
        });
        if (asked == Folders.end())
            continue;
        const TFolderCheck& check = asked->Check;
        if (!entry->VName.empty() && !check.Removable)
            entry->VName.clear(); // only a folder on removable media keeps its volume's name
        if (!check.Found.empty() && check.Found != entry->SPath) {
            // the volume is mounted elsewhere now: the chosen sub-folders move with it
            const std::string from = AddPathDelimiter(entry->SPath), to = AddPathDelimiter(check.Found);
            TStringList& subDirs = entry->SubDirList;
            std::vector<std::pair<std::string, intptr_t>> moved;
            for (int i = 0; i < subDirs.Count(); ++i)
                moved.emplace_back(subDirs[i].starts_with(from) ? to + subDirs[i].substr(from.size())
                                                                : subDirs[i],
                                   subDirs.Objects(i));
            subDirs.Clear(); // a sorted list: the moved names are sorted in anew
            for (auto& [dir, object] : moved)
                subDirs.AddObject(std::move(dir), object);
            entry->SPath = check.Found;
        }
        entry->IsAvailable = check.Available;
    }
    ShowFolderList();
    // the first folder that is there becomes the current one, as when the task was shown
    if (SelectedDirBox->currentRow() < 0)
        ShowCurrentSelection(true, true, true);
    ShowLineState();
    ShowSelectionTotals();
    RunPageRule(prMethodPage);
}

// ------------------------------------------------------------------------------------------------
// Removing a folder and its backup

bool TBackupForm::RemovalDestReachable(std::string& BaseDir, bool& Connected)
{
    Connected = false;
    int kind = GetPathKind(BaseDir);
    if (kind == PATH_NOT_AVAILABLE && ReconnectPath(BaseDir))
        kind = GetPathKind(BaseDir);
    // A mount point that should hold the destination but holds no volume now is a drive that is not
    // ready: the folder beneath it belongs to another volume.
    std::string drive;
    if (kind == PATH_LOCAL_FIXED || kind == PATH_REMOVABLE) {
        drive = UnmountedDrive(BaseDir);
        if (!drive.empty())
            kind = PATH_NOT_AVAILABLE;
    }
    if (drive.empty()) {
        drive = BaseDir;
        while (drive.size() > 1 && drive.back() == '/')
            drive.pop_back();
    }
    // The medium is there when its volume label can be read on the volume meant for the folder; the
    // question is asked again while the user chooses Retry and it is not.
    auto mediumReady = [&](const std::string& dir) {
        auto ready = [&dir] {
            std::string label;
            return GetVolumeLabel(dir, label) && UnmountedDrive(dir).empty();
        };
        while (!ready())
            if (!FDialogs->AskRetry(
                    SafeFormat(_("Drive \"%s\" not ready!\r\nPlease insert medium!"), {drive})))
                return false;
        return true;
    };
    switch (kind) {
    case PATH_NETWORK: {
        std::string pwd = Task.UserPwd;
        if (!Task.UserAccount.empty() && pwd.empty()) {
            if (!FDialogs->AskPassword(
                    StdStr(windowTitle()),
                    SafeFormat(_("Network connection to \"%s\" for user \"%s\" requires a password!"),
                               {BaseDir, Task.UserAccount}),
                    pwd))
                return false;
        }
        TUserAccount account;
        SetUserAccount(Task.UserAccount, pwd, account);
        Connected = ConnectToShare(BaseDir, Task.UserAccount, account, true, false) == 0;
        return Connected;
    }
    case PATH_NOT_AVAILABLE:
    case PATH_REMOVABLE:
        return mediumReady(BaseDir);
    case PATH_NO_DRIVE:
        BaseDir =
            BaseDir.starts_with("/") ? BaseDir : JoinPath(std::filesystem::current_path().string(), BaseDir);
        return true;
    default:
        return true;
    }
}

void TBackupForm::RemBtnClick()
{
    const int line = CurrentLine();
    if (line < 0)
        return;
    std::string volume;
    GetVolumeLabel(Task.Folders[0].SPath, volume);
    std::string base = RemovalBaseDir(Task, volume, BuDir);
    bool volumeFound = true;
    if (!Task.BuFtp && !IsZipMethod(Task.DestMode) && !Task.ClearDest) {
        std::string label;
        volumeFound = ResolveVolumeName(base, label, true) != 2;
    }
    const TFolderRemovalPlan plan = PlanFolderRemoval(Task, line, base);
    const std::string source = Task.Folders[line].SPath;
    TModalResult answer = mrCancel;
    if (plan.Question == rqRemoveOnly)
        answer = FDialogs->AskYesNo(StdStr(RemBtn->toolTip()) + "?") ? mrOk : mrCancel;
    else
        answer = ConfirmRemoval(source, plan.Dest);
    if (answer == mrCancel)
        return;
    if (answer == mrYes && plan.Question == rqOfferDeletion) {
        if (plan.Ftp) {
            TDialogInteraction dialogs;
            std::unique_ptr<TExtFtp> ftp;
            const TFtpRemoval r = DeleteFtpFolderBackup(
                Task, plan, source, FolderInteraction ? *FolderInteraction : dialogs, ftp);
            FTP = std::move(ftp);
            if (r.Result == frDeleted)
                FDialogs->ShowInfo(RemovalMessage(r));
            else
                FDialogs->ShowError(RemovalMessage(r));
        } else {
            std::string reachBase = base;
            bool connected = false;
            if (volumeFound && RemovalDestReachable(reachBase, connected)) {
                const std::string dest = FolderBackupDir(Task, reachBase, source);
                TFtpRemoval r;
                r.Dir = dest;
                r.Result = DeleteFolderBackup(Task, dest, r.Deleted) ? frDeleted : frFailed;
                if (r.Result == frDeleted)
                    FDialogs->ShowInfo(RemovalMessage(r));
                else
                    FDialogs->ShowError(RemovalMessage(r));
            } else {
                FDialogs->ShowError(SafeFormat(_("Directory \"%s\" not found!"), {base}));
            }
            if (connected)
                CloseLastConnection();
        }
    }
    Task.Folders.Delete(line);
    FolderListShrunk(line);
}

// ------------------------------------------------------------------------------------------------
// Folders and files dropped on the window

void TBackupForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TBackupForm::dropEvent(QDropEvent* event)
{
    GuardSlot([&] {
        std::vector<std::string> files;
        const QList<QUrl> urls = event->mimeData()->urls();
        event->acceptProposedAction();
        activateWindow();
        raise();
        for (const QUrl& url : urls) {
            if (!url.isLocalFile())
                continue;
            const std::string name = StdStr(url.toLocalFile());
            if (XlDirectoryExists(name, false))
                AddSourceDirectory(name, false);
            else if (XlFileExists(name))
                files.push_back(name);
        }
        AddSourceFiles(files);
    });
}

// ------------------------------------------------------------------------------------------------
// Dragging between the folder tree and the folder list

bool TBackupForm::SelectedDirBoxDragOver(const QObject* Source) const
{
    return Source == ShellTreeView && AddBtn->isEnabled();
}

void TBackupForm::SelectedDirBoxDragDrop(const QObject* Source)
{
    if (SelectedDirBoxDragOver(Source))
        AddBtnClick();
}

bool TBackupForm::ShellTreeViewDragOver(const QObject* Source) const
{
    return Source == SelectedDirBox && CurrentLine() >= 0;
}

void TBackupForm::ShellTreeViewDragDrop(const QObject* Source)
{
    if (ShellTreeViewDragOver(Source))
        RemBtnClick();
}

bool TBackupForm::FolderDragEvent(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    const bool onList = watched == SelectedDirBox->viewport();
    const bool onTree = watched == ShellTreeView->viewport();
    if (!onList && !onTree)
        return false;
    auto* drag = static_cast<QDropEvent*>(event);
    const QObject* source = drag->source();
    // files and folders of other programs go on to the window
    if (onList && !source)
        return false;
    const bool accepted = onList ? SelectedDirBoxDragOver(source) : ShellTreeViewDragOver(source);
    if (!accepted) {
        // refused here (a move inside the list or the tree); a drag of another program goes on to the
        // window, which takes files and folders
        drag->ignore();
        return true;
    }
    // a copy: the view the drag began in keeps its items, the handlers change the list
    drag->setDropAction(Qt::CopyAction);
    drag->accept();
    if (type == QEvent::Drop)
        GuardSlot([&] { onList ? SelectedDirBoxDragDrop(source) : ShellTreeViewDragDrop(source); });
    return true;
}
