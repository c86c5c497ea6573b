// The task editor's page "Subdirectories": the tree of the selected source folder's sub-folders, in
// which folders are tagged by hand or by directory filters. Folders are listed on worker threads: a
// folder that is slow to list, or a mount that never answers, shows "Reading ..." while the window
// goes on working; its listing is shown when it comes, or dropped when the tree was rebuilt meanwhile.
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "backup/gui/BackupFormSelection.h"
#include "backup/gui/EditorDialogs.h"
#include "foundation/FileUtilsOps.h"
#include "foundation/PathUtils.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/InpText.h"
#include "foundation/gui/SelectFromListDlg.h"
#include "foundation/gui/ShowFilesDlg.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "foundation/gui/WinUtils.h"

namespace {

QString Tr(const char* text)
{
    return TrQ(text);
}

constexpr int NodeRole = Qt::UserRole + 1;
constexpr int StateRole = Qt::UserRole + 3;

// The picture of a tag state: a folder box, crossed out when left out, ticked when kept, half filled
// for a tag below.
QIcon StateIcon(int state)
{
    static QIcon icons[5];
    QIcon& icon = icons[std::clamp(state, 0, 4)];
    if (!icon.isNull())
        return icon;
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor folder(0xE8, 0xB8, 0x4A);
    p.setPen(QColor(0x80, 0x60, 0x20));
    p.setBrush(folder);
    p.drawRoundedRect(QRectF(1.5, 3.5, 13, 10), 1.5, 1.5);
    const bool excluded = state == 1 || state == 2;
    const QColor mark = excluded ? QColor(0xD0, 0x20, 0x20) : QColor(0x20, 0x90, 0x30);
    QPen pen(mark, 2.2);
    p.setPen(pen);
    if (state == 1) {
        p.drawLine(QPointF(4, 5.5), QPointF(12, 12.5));
        p.drawLine(QPointF(12, 5.5), QPointF(4, 12.5));
    } else if (state == 3) {
        p.drawLine(QPointF(3.5, 8.5), QPointF(7, 12));
        p.drawLine(QPointF(7, 12), QPointF(13, 4.5));
    } else if (state == 2 || state == 4) {
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        p.drawEllipse(QPointF(11.5, 11.5), 3.2, 3.2);
    }
    p.end();
    icon = QIcon(pm);
    return icon;
}

TSubDirNode* NodeOf(const QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<TSubDirNode*>(item->data(0, NodeRole).value<quintptr>()) : nullptr;
}

} // namespace

TBackupForm::TSelectionControls::~TSelectionControls() = default;

void TBackupForm::SetFolderLister(std::shared_ptr<IFolderLister> lister)
{
    FSel->Lister = std::move(lister);
}

void TBackupForm::TSelectionControls::CreateSubDirPage()
{
    auto* layout = new QVBoxLayout(F.tsSubDirs);
    auto* modes = new QHBoxLayout;
    F.rbExcludeDirs = new QRadioButton(F.tsSubDirs);
    F.rbExcludeDirs->setObjectName(QStringLiteral("rbExcludeDirs"));
    F.rbIncludeDirs = new QRadioButton(F.tsSubDirs);
    F.rbIncludeDirs->setObjectName(QStringLiteral("rbIncludeDirs"));
    modes->addWidget(F.rbExcludeDirs);
    modes->addWidget(F.rbIncludeDirs);
    modes->addStretch(1);
    layout->addLayout(modes);
    auto* row = new QHBoxLayout;
    DirTreeView = new QTreeWidget(F.tsSubDirs);
    DirTreeView->setObjectName(QStringLiteral("DirTreeView"));
    DirTreeView->setHeaderHidden(true);
    // every row is one line high: the view then finds a row's place without measuring the rows above
    // it, which a folder with many thousand sub-folders needs when their symbols change
    DirTreeView->setUniformRowHeights(true);
    DirTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    TreeViewport = DirTreeView->viewport();
    TreeViewport->installEventFilter(this);
    DirTreeView->installEventFilter(this);
    row->addWidget(DirTreeView, 3);
    gbDirFilter = new QGroupBox(F.tsSubDirs);
    gbDirFilter->setObjectName(QStringLiteral("gbDirFilter"));
    auto* filters = new QVBoxLayout(gbDirFilter);
    DirFilterList = new QListWidget(gbDirFilter);
    DirFilterList->setObjectName(QStringLiteral("DirFilterList"));
    DirFilterList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    filters->addWidget(DirFilterList, 1);
    auto* buttons = new QHBoxLayout;
    for (auto [button, name] : {std::pair{&EditDirFilterBtn, "EditDirFilterBtn"},
                                std::pair{&ApplyDirFilterBtn, "ApplyDirFilterBtn"},
                                std::pair{&RemDirFilterBtn, "RemDirFilterBtn"}}) {
        *button = new QPushButton(gbDirFilter);
        (*button)->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(*button);
    }
    filters->addLayout(buttons);
    row->addWidget(gbDirFilter, 2);
    layout->addLayout(row, 1);
    auto* totals = new QHBoxLayout;
    lblDirTotal = new QLabel(F.tsSubDirs);
    lblDirTotal->setObjectName(QStringLiteral("lblDirTotal"));
    btnUpdate = new QPushButton(F.tsSubDirs);
    btnUpdate->setObjectName(QStringLiteral("btnUpdate"));
    btnUpdate->setEnabled(false);
    totals->addWidget(lblDirTotal, 1);
    totals->addWidget(btnUpdate);
    layout->addLayout(totals);
    Listings = std::make_unique<TWorkerAnswers>(this);
    Lister = std::make_shared<TDiskFolderLister>();
}

void TBackupForm::TSelectionControls::TranslateSubDirPage()
{
    F.rbExcludeDirs->setText(Tr("All except tagged"));
    F.rbIncludeDirs->setText(Tr("Tagged only"));
    gbDirFilter->setTitle(Tr("Directory filters"));
    EditDirFilterBtn->setText(Tr("Edit"));
    ApplyDirFilterBtn->setText(Tr("Apply"));
    RemDirFilterBtn->setText(Tr("Remove"));
    btnUpdate->setText(TrQ("Update view"));
    DirTreeView->setToolTip(Tr("Click on a folder symbol to tag the folder (Space); F11 tells its state"));
}

void TBackupForm::TSelectionControls::BindSubDirPage()
{
    connect(DirTreeView, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { GuardSlot([&] { Expanding(item); }); });
    connect(DirTreeView, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        GuardSlot([&] {
            QMenu menu(DirTreeView);
            QAction* show = menu.addAction(Tr("Show files of subdirectory ..."));
            show->setObjectName(QStringLiteral("itmShowfiles"));
            show->setEnabled(DirTreeView->currentItem() != nullptr);
            if (menu.exec(DirTreeView->viewport()->mapToGlobal(pos)) == show)
                ShowFilesOfNode();
        });
    });
    for (QRadioButton* b : {F.rbExcludeDirs, F.rbIncludeDirs})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            GuardSlot([&] {
                if (on)
                    rbExcludeDirsClick();
            });
        });
    connect(EditDirFilterBtn, &QPushButton::clicked, this,
            [this] { GuardSlot([this] { F.EditDirFilterBtnClick(); }); });
    connect(ApplyDirFilterBtn, &QPushButton::clicked, this,
            [this] { GuardSlot([this] { F.ApplyDirFilterBtnClick(); }); });
    connect(RemDirFilterBtn, &QPushButton::clicked, this,
            [this] { GuardSlot([this] { RemDirFilterBtnClick(); }); });
    connect(DirFilterList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { GuardSlot([&] { DirFilterListDblClick(item); }); });
}

// ------------------------------------------------------------------------------------------------
// The tree

void TBackupForm::TSelectionControls::BuildSubDirTree(TExtensionList* entry)
{
    ++Generation;
    DirTreeView->clear();
    if (!entry) {
        Tree.Clear();
        return;
    }
    Tree.Build(entry->SPath, &entry->SubDirList, entry->SubDirMode != sdmNormal, entry->IncludeDirs,
               F.Task.UseJunctions);
    TSubDirNode* root = Tree.Root();
    if (!root)
        return;
    auto* item = new QTreeWidgetItem(DirTreeView);
    FillItem(item, root);
    if (!root->Listed)
        StartListing(item, root);
    item->setExpanded(true);
}

void TBackupForm::TSelectionControls::FillItem(QTreeWidgetItem* item, TSubDirNode* node)
{
    item->setText(0, QStr(node->Text));
    item->setIcon(0, StateIcon(node->State));
    item->setData(0, StateRole, node->State);
    item->setData(0, NodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
    // a node that is not read yet gets the expand button through one empty child
    qDeleteAll(item->takeChildren());
    if (!node->Listed) {
        new QTreeWidgetItem(item);
        return;
    }
    QList<QTreeWidgetItem*> children;
    children.reserve(static_cast<int>(node->Children.size()));
    for (auto& child : node->Children) {
        auto* c = new QTreeWidgetItem;
        c->setText(0, QStr(child->Text));
        c->setIcon(0, StateIcon(child->State));
        c->setData(0, StateRole, child->State);
        c->setData(0, NodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(child.get())));
        if (!child->Listed)
            new QTreeWidgetItem(c);
        children.push_back(c);
    }
    item->addChildren(children);
}

void TBackupForm::TSelectionControls::RefreshStates(QTreeWidgetItem* item)
{
    if (!item) {
        for (int i = 0; i < DirTreeView->topLevelItemCount(); ++i)
            RefreshStates(DirTreeView->topLevelItem(i));
        return;
    }
    if (TSubDirNode* node = NodeOf(item)) {
        // only the icons that change: a wide folder has many children
        if (item->data(0, StateRole).toInt() != node->State) {
            item->setData(0, StateRole, node->State);
            item->setIcon(0, StateIcon(node->State));
        }
    }
    for (int i = 0; i < item->childCount(); ++i)
        RefreshStates(item->child(i));
}

void TBackupForm::TSelectionControls::StartListing(QTreeWidgetItem* item, TSubDirNode* node)
{
    if (node->Listing)
        return;
    node->Listing = true;
    ++PendingListings;
    if (item->childCount() > 0 && !NodeOf(item->child(0)))
        item->child(0)->setText(0, Tr("Reading ..."));
    const int generation = Generation;
    const std::string path = TSubDirTree::NodePath(node);
    const std::string listed = node->Data.LinkName;
    std::shared_ptr<IFolderLister> lister = Lister;
    Listings->Run(
        [lister, listed] {
            try {
                return lister->ListFolders(listed);
            } catch (...) {
                return std::vector<TFolderItem>(); // a folder that cannot be listed has no sub-folders
            }
        },
        [this, generation, path](const std::vector<TFolderItem>& items) {
            GuardSlot([&] { ListingDone(generation, path, items); });
        });
}

void TBackupForm::TSelectionControls::ListingDone(int generation, const std::string& path,
                                                  const std::vector<TFolderItem>& items)
{
    --PendingListings;
    if (generation != Generation)
        return;
    TSubDirNode* node = Tree.FindNode(path);
    if (!node)
        return;
    Tree.SetChildren(node, items);
    if (QTreeWidgetItem* item = ItemOf(node)) {
        FillItem(item, node);
        item->setExpanded(true);
    }
}

QTreeWidgetItem* TBackupForm::TSelectionControls::ItemOf(const TSubDirNode* node) const
{
    if (!node->Parent)
        return DirTreeView->topLevelItem(0);
    QTreeWidgetItem* parent = ItemOf(node->Parent);
    if (!parent)
        return nullptr;
    for (int i = 0; i < parent->childCount(); ++i)
        if (NodeOf(parent->child(i)) == node)
            return parent->child(i);
    return nullptr;
}

void TBackupForm::TSelectionControls::Expanding(QTreeWidgetItem* item)
{
    TSubDirNode* node = NodeOf(item);
    if (node && !node->Listed)
        StartListing(item, node);
}

void TBackupForm::TSelectionControls::ToggleItem(QTreeWidgetItem* item, bool onIcon)
{
    TSubDirNode* node = NodeOf(item);
    if (!node)
        return;
    const int line = F.CurrentLine();
    if (line >= 0 && Tree.ToggleSubDirTag(node, onIcon)) {
        RefreshStates(nullptr);
        F.ExDirChanged = true;
        ClearFilterMarks(F.Task.Folders[line]);
        ShowDirFilterSelection(F.Task.Folders[line]);
        F.SetEditStatus(esChanged);
        if (!F.NoAutoUpdate)
            F.ShowSourceSelection(line, false, true, false, true);
    }
    DirTreeView->scrollToItem(item);
    DirTreeView->setCurrentItem(item);
}

bool TBackupForm::TSelectionControls::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    if (watched == TreeViewport && type == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        QTreeWidgetItem* item = DirTreeView->itemAt(me->position().toPoint());
        if (item && me->button() == Qt::LeftButton) {
            // only a click on the folder symbol tags; the expand button and the name do not
            const QRect rect = DirTreeView->visualItemRect(item);
            const int icon = DirTreeView->iconSize().isValid() ? DirTreeView->iconSize().width() : 16;
            const int x = me->position().toPoint().x();
            const bool onIcon = x >= rect.left() && x < rect.left() + icon + ScaleToFormDpi(6, DirTreeView);
            GuardSlot([&] { ToggleItem(item, onIcon); });
            if (onIcon)
                return true;
        }
    } else if (watched == DirTreeView && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        QTreeWidgetItem* item = DirTreeView->currentItem();
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && item) {
            GuardSlot([&] { ToggleItem(item, true); });
            return true;
        }
        if (key->key() == Qt::Key_F11 && item) {
            GuardSlot([&] {
                const TSubDirNode* node = NodeOf(item);
                std::string text = _("Select subdirectories") + "\r\n" + _("Subdirectory") + ": " +
                                   StdStr(item->text(0)) + " - ";
                if (node)
                    text += TagStateText(node->State);
                MsgDialog(text, mdtCustom);
            });
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TBackupForm::TSelectionControls::ShowFilesOfNode()
{
    if (const TSubDirNode* node = NodeOf(DirTreeView->currentItem()))
        ShowDirectoryFiles("", TSubDirTree::NodePath(node));
}

// ------------------------------------------------------------------------------------------------
// Tagged only / all except tagged

void TBackupForm::TSelectionControls::rbExcludeDirsClick()
{
    const int line = F.CurrentLine();
    if (line < 0 || F.FShowingLine || F.Task.UpdateBusy)
        return;
    TExtensionList& entry = F.Task.Folders[line];
    if (entry.SubDirMode != sdmNormal)
        return;
    entry.IncludeDirs = F.rbIncludeDirs->isChecked();
    BuildSubDirTree(&entry);
    F.SetEditStatus(esChanged);
    F.ShowSourceSelection(line, true, true, false, true);
}

// ------------------------------------------------------------------------------------------------
// Directory filters

void TBackupForm::TSelectionControls::ShowDirFilterSelection(const TExtensionList& entry)
{
    DirFilterList->clearSelection();
    for (int i = 0; i < DirFilterList->count(); ++i)
        if (entry.DirMask.IndexOf(StdStr(DirFilterList->item(i)->text())) >= 0)
            DirFilterList->item(i)->setSelected(true);
}

void TBackupForm::TSelectionControls::FillDirFilterList(const std::string& current)
{
    DirFilterList->clear();
    for (const std::string& mask : F.Task.MaskExprs)
        new QListWidgetItem(QStr(mask), DirFilterList);
    for (int i = 0; i < DirFilterList->count(); ++i)
        if (StdStr(DirFilterList->item(i)->text()) == current)
            DirFilterList->setCurrentRow(i);
}

void TBackupForm::TSelectionControls::ShowDirFilters(TExtensionList& entry, bool rebuild)
{
    const bool exists = IsDirectory(entry.SPath);
    // filters that are no longer in the task's list are dropped from the entry
    for (int i = entry.DirMask.Count() - 1; i >= 0; --i)
        if (F.Task.MaskExprs.IndexOf(entry.DirMask[i]) < 0)
            entry.DirMask.Delete(i);
    ShowDirFilterSelection(entry);
    const bool normal = entry.SubDirMode == sdmNormal;
    F.rbExcludeDirs->setVisible(normal);
    F.rbIncludeDirs->setVisible(normal);
    ApplyDirMasks(*Lister, entry, true, Checkpoint());
    if (rebuild && exists)
        BuildSubDirTree(&entry);
}

std::function<void()> TBackupForm::TSelectionControls::Checkpoint()
{
    return [] { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
}

bool TBackupForm::TSelectionControls::CheckDirFilters(const std::vector<std::string>& filters)
{
    for (const std::string& filter : filters) {
        if (filter.empty())
            continue;
        try {
            const TDirFilter check(filter);
        } catch (const EFilterError& e) {
            F.FDialogs->ShowError(e.Message() + "\r\n" + filter);
            return false;
        }
    }
    return true;
}

std::vector<std::string> TBackupForm::TSelectionControls::ChosenFilters() const
{
    std::vector<std::string> chosen;
    for (int i = 0; i < DirFilterList->count(); ++i)
        if (DirFilterList->item(i)->isSelected())
            chosen.push_back(StdStr(DirFilterList->item(i)->text()));
    if (chosen.empty())
        for (int i = 0; i < DirFilterList->count(); ++i)
            chosen.push_back(StdStr(DirFilterList->item(i)->text()));
    return chosen;
}

void TBackupForm::TSelectionControls::AfterDirFilters(int line)
{
    F.SetEditStatus(esChanged);
    F.ShowSourceSelection(line, F.NoAutoUpdate, true, false, true);
}

void TBackupForm::EditDirFilterBtnClick()
{
    std::string text;
    if (QListWidgetItem* item = FSel->DirFilterList->currentItem())
        text = StdStr(item->text());
    const TSelectOptions options =
        SelectOption(soEdit) | SelectOption(soOrder) | SelectOption(soDelAll) | SelectOption(soNoConfirm);
    // a filter that cannot be used is refused where it is typed, as the other ways in refuse it
    const auto usable = [](const std::string& filter) {
        try {
            const TDirFilter check(filter);
            return true;
        } catch (const EFilterError&) {
            return filter.empty();
        }
    };
    TSelectFromListDialog dlg(this);
    if (!dlg.Select(GetBottomLeftPos(FSel->EditDirFilterBtn), _("Patterns for directory selection"),
                    _("Text pattern:"), "", options, 0, tcNone, "", Task.MaskExprs, text, true, usable))
        return;
    FSel->FillDirFilterList(text);
    if (CurrentLine() >= 0)
        FSel->ShowDirFilterSelection(Task.Folders[CurrentLine()]);
    SetEditStatus(esChanged);
}

void TBackupForm::TSelectionControls::DirFilterListDblClick(QListWidgetItem* item)
{
    std::string text = StdStr(item->text());
    const std::string old = text;
    if (!InputText(GetBottomLeftPos(EditDirFilterBtn), _("Directory filters"), "", false, text) ||
        text == old || !CheckDirFilters({text}))
        return;
    const int i = F.Task.MaskExprs.IndexOf(old);
    if (i >= 0)
        F.Task.MaskExprs.SetString(i, text);
    item->setText(QStr(text));
    DirFilterList->setCurrentItem(item);
    F.SetEditStatus(esChanged);
}

void TBackupForm::ApplyDirFilterBtnClick()
{
    const int line = CurrentLine();
    if (line < 0)
        return;
    TExtensionList& entry = Task.Folders[line];
    const std::vector<std::string> chosen = FSel->ChosenFilters();
    // a filter that is no valid expression or mask is refused before anything changes
    if (!FSel->CheckDirFilters(chosen))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore
    {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // the folders of the filters applied so far are untagged, those of the chosen ones tagged
    ApplyDirMasks(*FSel->Lister, entry, false, FSel->Checkpoint());
    entry.DirMask.Clear();
    for (const std::string& mask : chosen)
        entry.DirMask.Add(mask);
    ApplyDirMasks(*FSel->Lister, entry, true, FSel->Checkpoint());
    FSel->BuildSubDirTree(&entry);
    FSel->ShowDirFilterSelection(entry);
    FSel->AfterDirFilters(line);
}

void TBackupForm::TSelectionControls::RemDirFilterBtnClick()
{
    const int line = F.CurrentLine();
    if (line < 0)
        return;
    TExtensionList& entry = F.Task.Folders[line];
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore
    {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    ApplyDirMasks(*Lister, entry, false, Checkpoint());
    for (const std::string& mask : ChosenFilters()) {
        const int i = entry.DirMask.IndexOf(mask);
        if (i >= 0)
            entry.DirMask.Delete(i);
    }
    ShowDirFilters(entry, true);
    AfterDirFilters(line);
}

// ------------------------------------------------------------------------------------------------
// Showing an entry

void TBackupForm::ShowEntryPages()
{
    if (!FSel)
        return;
    FSel->Showing = true;
    const int line = CurrentLine();
    if (FSel->DirFilterList->count() != Task.MaskExprs.Count())
        FSel->FillDirFilterList("");
    if (line < 0) {
        FSel->BuildSubDirTree(nullptr);
    } else {
        TExtensionList& entry = Task.Folders[line];
        FSel->ShowDirFilters(entry, false);
        FSel->BuildSubDirTree(&entry);
    }
    FSel->ShowFilesPage();
    FSel->ShowTypeLists();
    FSel->Showing = false;
}
