#include "mainwindow/gui/AppListDlg.h"

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/PathUtils.h"
#include "foundation/gui/InputString.h"
#include "foundation/gui/ShowMessageDlg.h"

namespace {

QPoint BelowLeft(const QPushButton* b)
{
    return b->mapToGlobal(QPoint(-100, b->height() + 10));
}

std::string BaseName(const std::string& path)
{
    std::string name = path.substr(path.rfind('/') + 1);
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && dot > 0 ? name.substr(0, dot) : name;
}

} // namespace

TAppListDialog::TAppListDialog(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("AppListDialog"));
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    lbApps = new QListWidget(this);
    lbApps->setObjectName(QStringLiteral("lbApps"));
    body->addWidget(lbApps, 1);
    auto* buttons = new QVBoxLayout;
    auto button = [this, buttons](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        return b;
    };
    bbAdd = button("bbAdd", TrQ("Add"));
    bbChange = button("bbChange", TrQ("Change"));
    bbRename = button("bbRename", TrQ("Rename"));
    bbRemove = button("bbRemove", TrQ("Remove"));
    bbUp = button("bbUp", TrQ("Move item up"));
    bbDown = button("bbDown", TrQ("Move item down"));
    buttons->addStretch(1);
    body->addLayout(buttons);
    layout->addLayout(body, 1);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(TrQ("Path:"), this));
    edPath = new QLineEdit(this);
    edPath->setObjectName(QStringLiteral("edPath"));
    edPath->setReadOnly(true);
    pathRow->addWidget(edPath, 1);
    layout->addLayout(pathRow);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    layout->addLayout(bottom);
    AddOkCancel(this, bottom);
    resize(520, 320);
    connect(lbApps, &QListWidget::currentRowChanged, this, [this] { ShowPath(); });
    connect(bbAdd, &QPushButton::clicked, this, [this] { GuardSlot([this] { AddClick(); }); });
    connect(bbChange, &QPushButton::clicked, this, [this] { GuardSlot([this] { ChangeClick(); }); });
    connect(bbRename, &QPushButton::clicked, this, [this] { GuardSlot([this] { RenameClick(); }); });
    connect(bbRemove, &QPushButton::clicked, this, [this] { GuardSlot([this] { RemoveClick(); }); });
    connect(bbUp, &QPushButton::clicked, this, [this] { GuardSlot([this] { MoveClick(true); }); });
    connect(bbDown, &QPushButton::clicked, this, [this] { GuardSlot([this] { MoveClick(false); }); });
}

void TAppListDialog::Fill(int select)
{
    lbApps->clear();
    for (const auto& e : FList.Items())
        lbApps->addItem(QStr(e.Caption));
    lbApps->setCurrentRow(select < FList.Count() ? select : -1);
    ShowPath();
}

void TAppListDialog::ShowPath()
{
    const int i = lbApps->currentRow();
    edPath->setText(i >= 0 && i < FList.Count() ? QStr(FList[i].AppPath) : QString());
}

bool TAppListDialog::AskCaption(const std::string& file, std::string& caption, const QPushButton* at)
{
    return AskString(BelowLeft(at), SafeFormat(_("Application (%s)"), {file.substr(file.rfind('/') + 1)}),
                     _("Description:"), caption) &&
           !caption.empty();
}

void TAppListDialog::AddClick()
{
    const int i = lbApps->currentRow();
    const std::string dir = i >= 0 ? GetParentDir(FList[i].AppPath) : FAppPath;
    const QString file = QFileDialog::getOpenFileName(this, TrQ("Select application"), QStr(dir),
                                                      TrQ("Programs") + QStringLiteral(" (*);;"), nullptr,
                                                      QFileDialog::DontResolveSymlinks);
    if (file.isEmpty())
        return;
    std::string caption = BaseName(StdStr(file));
    if (!AskCaption(StdStr(file), caption, bbAdd))
        return;
    Fill(FList.AddApp(caption, StdStr(file)));
}

void TAppListDialog::ChangeClick()
{
    const int i = lbApps->currentRow();
    if (i < 0)
        return;
    const QString file = QFileDialog::getOpenFileName(this, TrQ("Select application"), QStr(FList[i].AppPath),
                                                      TrQ("Programs") + QStringLiteral(" (*);;"), nullptr,
                                                      QFileDialog::DontResolveSymlinks);
    if (file.isEmpty())
        return;
    std::string caption = BaseName(StdStr(file));
    if (!AskCaption(StdStr(file), caption, bbChange))
        return;
    FList[i] = {caption, StdStr(file)};
    Fill(i);
}

void TAppListDialog::RenameClick()
{
    const int i = lbApps->currentRow();
    if (i < 0)
        return;
    std::string caption = FList[i].Caption;
    if (!AskCaption(FList[i].AppPath, caption, bbRename))
        return;
    FList[i].Caption = caption;
    Fill(i);
}

void TAppListDialog::RemoveClick()
{
    const int i = lbApps->currentRow();
    if (i < 0)
        return;
    if (ConfirmYesNoDialogAt(BelowLeft(bbRemove),
                             SafeFormat(_("Remove application: \"%s\"?"), {FList[i].Caption})) != mrYes)
        return;
    FList.Delete(i);
    Fill(i);
}

void TAppListDialog::MoveClick(bool up)
{
    const int i = lbApps->currentRow();
    const int j = up ? i - 1 : i + 1;
    if (i < 0 || j < 0 || j >= FList.Count())
        return;
    FList.Exchange(i, j);
    Fill(j);
}

bool TAppListDialog::Execute(const QPoint& pos, const std::string& title, const std::string& appPath,
                             TAppList& list)
{
    setWindowTitle(QStr(title));
    FAppPath = appPath;
    FList.Assign(list);
    Fill(0);
    if (pos.x() >= 0 && pos.y() >= 0)
        move(pos);
    if (exec() != QDialog::Accepted)
        return false;
    list.Assign(FList);
    return true;
}

bool ShowAppListDialog(const QPoint& pos, const std::string& title, const std::string& appPath,
                       TAppList& list)
{
    if (!GuiAvailable())
        return false;
    TAppListDialog dlg;
    return dlg.Execute(pos, title, appPath, list);
}

void UpdateAppMenu(QMenu* menu, int fixedItems, const TAppList& list,
                   const std::function<void(const std::string& path)>& onClick)
{
    const QList<QAction*> actions = menu->actions();
    for (qsizetype i = fixedItems; i < actions.size(); ++i) {
        menu->removeAction(actions[i]);
        delete actions[i];
    }
    if (fixedItems > 0 && list.Count() > 0)
        menu->addSeparator();
    for (int i = 0; i < list.Count(); ++i) {
        QAction* a = menu->addAction(QStr(list[i].Caption));
        a->setObjectName(
            QString::fromStdString(AppKey(i)).replace(QStringLiteral("App"), QStringLiteral("miApp")));
        const std::string path = list[i].AppPath;
        QObject::connect(a, &QAction::triggered, menu,
                         [onClick, path] { GuardSlot([&] { onClick(path); }); });
    }
}
