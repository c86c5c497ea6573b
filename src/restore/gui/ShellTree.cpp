#include "restore/gui/ShellTree.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QStyle>
#include <map>
#include <vector>

#include "restore/RestoreUtils.h"

namespace {

constexpr int PathRole = Qt::UserRole;
constexpr int KindRole = Qt::UserRole + 1;
constexpr int LoadedRole = Qt::UserRole + 2;
enum : int
{
    nkFolder,
    nkArchive,
    nkInArchive,
};

QString QStr(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string StdStr(const QString& s)
{
    return s.toUtf8().toStdString();
}

std::string Join(const std::string& dir, const std::string& name)
{
    return dir == "/" ? "/" + name : dir + "/" + name;
}

} // namespace

TShellTreeView::TShellTreeView(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    header()->hide();
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { Populate(item); });
    Reset();
}

void TShellTreeView::Reset()
{
    clear();
    AddNode(nullptr, QStringLiteral("/"), "/", nkFolder);
}

QTreeWidgetItem* TShellTreeView::AddNode(QTreeWidgetItem* parent, const QString& name,
                                         const std::string& path, int kind)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, name);
    item->setData(0, PathRole, QStr(path));
    item->setData(0, KindRole, kind);
    item->setData(0, LoadedRole, false);
    if (FFolderIcon.isNull()) {
        FFolderIcon = style()->standardIcon(QStyle::SP_DirIcon);
        FArchiveIcon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    }
    item->setIcon(0, kind == nkArchive ? FArchiveIcon : FFolderIcon);
    // shown as openable until it is read
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

void TShellTreeView::Populate(QTreeWidgetItem* item)
{
    if (item->data(0, LoadedRole).toBool())
        return;
    item->setData(0, LoadedRole, true);
    const std::string path = StdStr(item->data(0, PathRole).toString());
    const int kind = item->data(0, KindRole).toInt();
    if (kind == nkFolder) {
        QDir dir(QStr(path));
        const QFileInfoList dirs = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                                     QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& fi : dirs)
            AddNode(item, fi.fileName(), Join(path, StdStr(fi.fileName())), nkFolder);
        if (FShowZip) {
            dir.setNameFilters({QStringLiteral("*.zip")});
            const QFileInfoList zips =
                dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
            for (const QFileInfo& fi : zips)
                AddNode(item, fi.fileName(), Join(path, StdStr(fi.fileName())), nkArchive);
        }
    } else if (kind == nkArchive) {
        // the whole folder structure of the archive at once
        std::vector<std::string> folders;
        ListZipFolders(path, folders);
        std::map<std::string, QTreeWidgetItem*> nodes;
        for (const auto& folder : folders) {
            const auto slash = folder.rfind('/');
            QTreeWidgetItem* parent = item;
            if (slash != std::string::npos) {
                const auto it = nodes.find(folder.substr(0, slash));
                if (it != nodes.end())
                    parent = it->second;
            }
            const std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
            QTreeWidgetItem* node = AddNode(parent, QStr(name), path + "/" + folder, nkInArchive);
            node->setData(0, LoadedRole, true);
            nodes[folder] = node;
        }
        for (auto& [folder, node] : nodes)
            node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TShellTreeView::SetShowZipAsFolder(bool Value)
{
    if (Value == FShowZip)
        return;
    FShowZip = Value;
    Refresh();
}

void TShellTreeView::Refresh()
{
    const std::string path = Path();
    Reset();
    if (!path.empty())
        OpenPath(path);
}

bool TShellTreeView::OpenPath(const std::string& Path)
{
    std::string rest = Path;
    while (rest.size() > 1 && rest.back() == '/')
        rest.pop_back();
    QTreeWidgetItem* node = topLevelItem(0);
    bool found = !rest.empty() && rest.front() == '/';
    if (found) {
        std::string::size_type pos = 1;
        while (pos < rest.size()) {
            const auto next = rest.find('/', pos);
            const std::string part =
                rest.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
            pos = next == std::string::npos ? rest.size() : next + 1;
            if (part.empty())
                continue;
            Populate(node);
            QTreeWidgetItem* child = nullptr;
            for (int i = 0; i < node->childCount() && !child; ++i)
                if (StdStr(node->child(i)->text(0)) == part)
                    child = node->child(i);
            if (!child) {
                found = false;
                break;
            }
            node->setExpanded(true);
            node = child;
        }
    }
    setCurrentItem(node);
    scrollToItem(node);
    return found;
}

std::string TShellTreeView::Path() const
{
    const QTreeWidgetItem* item = currentItem();
    return item ? StdStr(item->data(0, PathRole).toString()) : std::string();
}
