// The editor's quick-jump menu (the form's popup menu, F12), the context menu of the destination list
// and the destination's volume-name and placeholder buttons.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <vector>

#include "backup/BackupRun.h"
#include "backup/QuickJump.h"
#include "backup/VerifyTarget.h"
#include "backup/gui/BackupForm.h"
#include "backup/gui/EditorDialogs.h"
#include "foundation/InitProg.h"
#include "foundation/ListUtils.h"
#include "foundation/QvUtilsNames.h"
#include "foundation/StringUtils.h"
#include "foundation/gui/AboutInfo.h"
#include "foundation/gui/EditHistListDlg.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/PhDlg.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "foundation/gui/WinUtils.h"
#include "rtl/Gettext.h"
#include "rtl/StringList.h"

namespace {

TVerifyBackupHook& VerifyBackupHook()
{
    static TVerifyBackupHook hook;
    return hook;
}

constexpr const char* JumpIndexProperty = "quickJumpIndex";

// The volume label that all source folders share; empty when they lie on different volumes or the
// volume has none.
std::string CommonSourceLabel(const TTaskSettings& task)
{
    if (task.Folders.Empty())
        return std::string();
    const TRunEnvironment environment;
    std::string label;
    for (const auto& folder : task.Folders) {
        const std::string l = environment.VolumeLabelOf(folder->SPath);
        if (l.empty() || (!label.empty() && l != label))
            return std::string();
        label = l;
    }
    return label;
}

} // namespace

void TBackupForm::CreateMenus()
{
    // --- the quick-jump menu: sub-menus and entries in the order of the table
    std::vector<QMenu*> parents{pmHelper};
    const auto& items = QuickJumpItems();
    for (size_t i = 0; i < items.size(); ++i) {
        const TQuickJumpItem& item = items[i];
        parents.resize(static_cast<size_t>(item.Level) + 1);
        QMenu* parent = parents.back();
        if (IsQuickJumpMenu(i)) {
            QMenu* menu = parent->addMenu(QString());
            if (!item.Name.empty())
                menu->setObjectName(QString::fromStdString(item.Name));
            menu->menuAction()->setProperty(JumpIndexProperty, static_cast<qulonglong>(i));
            parents.push_back(menu);
            continue;
        }
        QAction* action = parent->addAction(QString());
        action->setProperty(JumpIndexProperty, static_cast<qulonglong>(i));
        connect(action, &QAction::triggered, this, [this, i] { GuardSlot([this, i] { QuickJump(i); }); });
    }
    connect(pmHelper, &QMenu::aboutToShow, this, [this] { GuardSlot([this] { UpdateQuickJumpMenu(); }); });
    // The form's popup menu: a right click on a control without a menu of its own opens it.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { GuardSlot([this, pos] { pmHelper->popup(mapToGlobal(pos)); }); });

    // --- the destination's volume-name and placeholder buttons, beside the folder button
    auto* volume = new QPushButton(tsWin);
    volume->setObjectName(QStringLiteral("btnVolume"));
    auto* placeholder = new QPushButton(tsWin);
    placeholder->setObjectName(QStringLiteral("PhDirBtn"));
    if (auto* row = qobject_cast<QHBoxLayout*>(tsWin->layout())) {
        const int at = row->indexOf(btnDir) + 1;
        row->insertWidget(at, volume);
        row->insertWidget(at + 1, placeholder);
    }
    connect(volume, &QPushButton::clicked, this, [this] { GuardSlot([this] { btnVolumeClick(); }); });
    connect(placeholder, &QPushButton::clicked, this, [this] { GuardSlot([this] { PhDirBtnClick(); }); });

    // --- the context menu of the destination list
    pmComboBox = new QMenu(this);
    pmComboBox->setObjectName(QStringLiteral("pmComboBox"));
    struct TEntry
    {
        const char* name;
        void (TBackupForm::*handler)();
    };
    const TEntry entries[] = {{"itmCut", &TBackupForm::itmCutClick},
                              {"itmCopy", &TBackupForm::itmCopyClick},
                              {"itmPaste", &TBackupForm::itmPasteClick},
                              {"itmDelete", &TBackupForm::itmDeleteClick},
                              {nullptr, nullptr},
                              {"itmEditItem", &TBackupForm::itmEditItemClick},
                              {"itmClearList", &TBackupForm::itmClearListClick}};
    for (const TEntry& e : entries) {
        if (!e.name) {
            pmComboBox->addSeparator();
            continue;
        }
        QAction* action = pmComboBox->addAction(QString());
        action->setObjectName(QString::fromLatin1(e.name));
        connect(action, &QAction::triggered, this,
                [this, handler = e.handler] { GuardSlot([this, handler] { (this->*handler)(); }); });
    }
    for (QWidget* w : {static_cast<QWidget*>(BuZiel), static_cast<QWidget*>(BuZiel->lineEdit())}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& pos) {
            GuardSlot([this, w, pos] {
                pmComboBoxPopup();
                pmComboBox->popup(w->mapToGlobal(pos));
            });
        });
    }
    // --- the main menu's verify command, the two option pages and the help's information items
    auto after = [this](QAction* anchor, QAction* item) {
        const QList<QAction*> actions = pmMain->actions();
        const qsizetype at = actions.indexOf(anchor);
        if (at >= 0 && at + 1 < actions.size())
            pmMain->insertAction(actions[at + 1], item);
        else
            pmMain->addAction(item);
    };
    auto item = [this](const char* name, void (TBackupForm::*handler)()) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this,
                [this, handler] { GuardSlot([this, handler] { (this->*handler)(); }); });
        return action;
    };
    itmVerifyBackup = item("itmVerifyBackup", &TBackupForm::itmVerifyBackupClick);
    after(itmSimBackup, itmVerifyBackup);
    pmiLogfileItem = item("pmiLogfileItem", &TBackupForm::pmiLogfileItemClick);
    pmiTaskDesc = item("pmiTaskDesc", &TBackupForm::pmiTaskDescClick);
    after(itmLogs->menuAction(), pmiLogfileItem);
    after(pmiLogfileItem, pmiTaskDesc);
    itLicense = item("itLicense", &TBackupForm::itLicenseClick);
    itVersion = item("itVersion", &TBackupForm::InfoItemClick);
    HomepageItem = item("HomepageItem", &TBackupForm::HomepageItemClick);
    after(itmHelpOverview, itLicense);
    after(itLicense, itVersion);
    after(itVersion, HomepageItem);
    pmMain->setToolTipsVisible(true);
    connect(pmMain, &QMenu::aboutToShow, this,
            [this] { itmVerifyBackup->setEnabled(static_cast<bool>(VerifyBackupHook())); });
    itmVerifyBackup->setEnabled(static_cast<bool>(VerifyBackupHook()));
    TranslateMenus();
}

void TBackupForm::TranslateMenus()
{
    if (!pmComboBox)
        return;
    itmVerifyBackup->setText(TrQ("Verify backup ..."));
    itmVerifyBackup->setToolTip(
        VerifyBackupHook() ? QString() : TrQ("The verify tool is not available in this program."));
    pmiLogfileItem->setText(TrQ("Log settings"));
    pmiTaskDesc->setText(TrQ("Task description"));
    itLicense->setText(TrQ("License"));
    itVersion->setText(TrQ("Version"));
    HomepageItem->setText(TrQ("Homepage"));
    // without a homepage address the item says so instead of doing nothing
    if (ProgramHomepage().empty())
        MarkWithoutWebAddress(HomepageItem);
    const auto& items = QuickJumpItems();
    std::vector<QAction*> actions;
    std::vector<QMenu*> menus{pmHelper};
    while (!menus.empty()) {
        QMenu* menu = menus.back();
        menus.pop_back();
        for (QAction* a : menu->actions()) {
            if (a->menu())
                menus.push_back(a->menu());
            actions.push_back(a);
        }
    }
    for (QAction* a : actions) {
        const QVariant index = a->property(JumpIndexProperty);
        if (index.isValid() && index.toULongLong() < items.size())
            a->setText(TrQ(items[index.toULongLong()].Caption.c_str()));
    }
    auto* volume = findChild<QPushButton*>(QStringLiteral("btnVolume"));
    volume->setText(TrQ("Volume name"));
    volume->setToolTip(TrQ("Use volume name instead of drive letter"));
    auto* placeholder = findChild<QPushButton*>(QStringLiteral("PhDirBtn"));
    placeholder->setText(TrQ("Placeholder"));
    placeholder->setToolTip(TrQ("Insert placeholder"));
    const std::pair<const char*, const char*> texts[] = {
        {"itmCut", N_("Cut selected text")},      {"itmCopy", N_("Copy selected text")},
        {"itmPaste", N_("Paste from clipboard")}, {"itmDelete", N_("Delete selected text")},
        {"itmEditItem", N_("Edit list ...")},     {"itmClearList", N_("Clear whole list")}};
    for (const auto& [name, text] : texts)
        pmComboBox->findChild<QAction*>(QString::fromLatin1(name))->setText(TrQ(text));
}

void SetVerifyBackupHook(TVerifyBackupHook hook)
{
    VerifyBackupHook() = std::move(hook);
}

// ------------------------------------------------------------------------------------------------
// Help, information, option pages and the verify tool

void TBackupForm::itLicenseClick()
{
    OpenHelp(LicenseHelpTopic);
}

void TBackupForm::InfoItemClick()
{
    ShowVersionInfo(dmActiveForm);
}

void TBackupForm::HomepageItemClick()
{
    if (!OpenHomepage())
        ErrorDialog(_("The program has no homepage."));
}

void TBackupForm::pmiLogfileItemClick()
{
    pcMain->setCurrentWidget(tsOptions);
    ShowOptionPage(3);
}

void TBackupForm::pmiTaskDescClick()
{
    pcMain->setCurrentWidget(tsOptions);
    ShowOptionPage(0);
}

void TBackupForm::itmVerifyBackupClick()
{
    const TVerifyBackupHook& hook = VerifyBackupHook();
    if (!hook)
        return;
    const std::string label =
        Task.Folders.Empty() ? std::string() : TRunEnvironment().VolumeLabelOf(Task.Folders[0].SPath);
    hook(MakeVerifyBackupRequest(Task, Task.ActTaskName, label, GetPersonalFolder()), this);
}

// ------------------------------------------------------------------------------------------------
// Quick-jump menu

void TBackupForm::UpdateQuickJumpMenu()
{
    const auto& items = QuickJumpItems();
    for (QAction* a : pmHelper->findChildren<QAction*>()) {
        const QVariant index = a->property(JumpIndexProperty);
        if (!index.isValid() || index.toULongLong() >= items.size())
            continue;
        const TQuickJumpItem& item = items[index.toULongLong()];
        a->setVisible(QuickJumpItemVisible(item, Task.BuFtp));
        // an entry whose command button is not on the pages would do nothing: it is offered disabled
        bool reachable = true;
        for (const TJumpStep& step : item.Steps)
            if ((step.Kind == jsPress || step.Kind == jsTick) &&
                !findChild<QAbstractButton*>(QString::fromStdString(step.Control)))
                reachable = false;
        a->setEnabled(reachable);
    }
}

void TBackupForm::QuickJump(size_t Index)
{
    const auto& items = QuickJumpItems();
    if (Index >= items.size())
        return;
    const TQuickJumpItem& item = items[Index];
    switch (item.Page) {
    case jpSubDirs:
    case jpFiles:
        ShowToolPage(tsToolDirs);
        pcMain->setCurrentWidget(tsDirectories);
        ShowSelectionPage(item.Page == jpSubDirs ? tsSubDirs : tsFiles);
        break;
    case jpTypes:
        pcMain->setCurrentWidget(tsDirectories);
        if (TypesTabVisible()) {
            ShowSelectionPage(tsTypes);
            ShowToolPage(tsToolTypes);
        }
        break;
    case jpSettings:
        pcMain->setCurrentWidget(tsSettings);
        break;
    case jpOptions:
        pcMain->setCurrentWidget(tsOptions);
        break;
    case jpNone:
        break;
    }
    for (const TJumpStep& step : item.Steps) {
        QWidget* control =
            step.Control.empty() ? nullptr : findChild<QWidget*>(QString::fromStdString(step.Control));
        switch (step.Kind) {
        case jsFocus:
            // a control that is not on view keeps the focus where it was
            if (auto* group = qobject_cast<QGroupBox*>(control))
                FocusGroup(group);
            else if (control && control->isVisible())
                control->setFocus(Qt::ShortcutFocusReason);
            break;
        case jsPress:
        case jsTick:
            if (auto* button = qobject_cast<QAbstractButton*>(control);
                button && button->isEnabled() && !(step.Kind == jsTick && button->isChecked()))
                button->click();
            break;
        case jsFolderDest:
        case jsFtpDest:
            pcDest->setCurrentWidget(step.Kind == jsFtpDest ? tsFtp : tsWin);
            pcMain->setCurrentWidget(tsDirectories);
            break;
        case jsOptionPage:
            ShowOptionPage(step.Value);
            break;
        }
    }
}

// ------------------------------------------------------------------------------------------------
// Destination buttons

void TBackupForm::btnVolumeClick()
{
    const std::string switched = SwitchVolumeName(StdStr(BuZiel->currentText()));
    if (switched.empty())
        return;
    BuZiel->setEditText(QStr(switched));
    SetEditStatus(esChanged);
}

void TBackupForm::PhDirBtnClick()
{
    auto* button = findChild<QPushButton*>(QStringLiteral("PhDirBtn"));
    const std::string ph = SelectPlaceholder(GetBottomRightPos(button), ptTime, "");
    if (!ph.empty() && utf8::SameText(ph, "%volume%") && CommonSourceLabel(Task).empty())
        ErrorDialog(_("Placeholder for volume name is only available for source directories on same drive!"));
    else if (!ph.empty()) {
        InsertDestinationPlaceholder(ph);
        SetEditStatus(esChanged);
    }
    BuZiel->setFocus();
}

// ------------------------------------------------------------------------------------------------
// Context menu of the destination list

void TBackupForm::pmComboBoxPopup()
{
    const bool selected = BuZiel->lineEdit()->hasSelectedText();
    const QClipboard* clipboard = QApplication::clipboard();
    pmComboBox->findChild<QAction*>(QStringLiteral("itmPaste"))
        ->setEnabled(clipboard && !clipboard->text().isEmpty());
    for (const char* name : {"itmCut", "itmCopy", "itmDelete"})
        pmComboBox->findChild<QAction*>(QString::fromLatin1(name))->setEnabled(selected);
    pmComboBox->findChild<QAction*>(QStringLiteral("itmClearList"))->setEnabled(BuZiel->count() > 1);
}

void TBackupForm::itmCutClick()
{
    BuZiel->lineEdit()->cut();
    SetEditStatus(esChanged);
}

void TBackupForm::itmCopyClick()
{
    BuZiel->lineEdit()->copy();
    SetEditStatus(esChanged);
}

void TBackupForm::itmPasteClick()
{
    BuZiel->lineEdit()->paste();
    SetEditStatus(esChanged);
}

void TBackupForm::itmDeleteClick()
{
    BuZiel->lineEdit()->del();
    SetEditStatus(esChanged);
}

void TBackupForm::itmEditItemClick()
{
    TStringList list;
    for (int i = 0; i < BuZiel->count(); ++i)
        list.Add(StdStr(BuZiel->itemText(i)));
    int index = BuZiel->currentIndex();
    const QString text = BuZiel->currentText();
    if (!EditHistoryList(GetBottomLeftPos(BuZiel), _("Recent used directories"), std::string(), list, true,
                         true, index))
        return;
    BuZiel->clear();
    for (int i = 0; i < list.Count(); ++i)
        BuZiel->addItem(QStr(list[i]));
    BuZiel->setEditText(text);
}

void TBackupForm::itmClearListClick()
{
    if (!FDialogs->AskYesNo(_("Remove all items from list?")))
        return;
    TStringList list;
    AddToHistoryDefault(list, StdStr(BuZiel->currentText()));
    const QString text = BuZiel->currentText();
    BuZiel->clear();
    for (int i = 0; i < list.Count(); ++i)
        BuZiel->addItem(QStr(list[i]));
    BuZiel->setCurrentIndex(BuZiel->findText(text));
    BuZiel->setEditText(text);
}
