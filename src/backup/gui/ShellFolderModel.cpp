#include "backup/gui/ShellFolderModel.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QHash>
#include <QIcon>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QUrl>

#include "foundation/gui/GuiUtils.h"

namespace {

// The internal id of a library node; no node of the file model has it (its ids are addresses).
constexpr quintptr LibraryId = 1;

QIcon LibraryIcon(const std::string& kind)
{
    static const std::pair<const char*, const char*> names[] = {
        {"DESKTOP", "user-desktop"}, {"DOCUMENTS", "folder-documents"}, {"DOWNLOAD", "folder-download"},
        {"MUSIC", "folder-music"},   {"PICTURES", "folder-pictures"},   {"VIDEOS", "folder-videos"}};
    for (const auto& [k, icon] : names)
        if (kind == k)
            return QIcon::fromTheme(QString::fromLatin1(icon),
                                    QApplication::style()->standardIcon(
                                        kind == "DESKTOP" ? QStyle::SP_DesktopIcon : QStyle::SP_DirHomeIcon));
    return QApplication::style()->standardIcon(QStyle::SP_DirIcon);
}

// A folder picture with the link arrow in its lower left corner.
QIcon LinkIcon(const QIcon& folder)
{
    static QHash<qint64, QIcon> cache;
    const auto found = cache.constFind(folder.cacheKey());
    if (found != cache.constEnd())
        return *found;
    QIcon icon;
    for (const int size : {16, 24, 32}) {
        QPixmap pm = folder.pixmap(size, size);
        if (pm.isNull()) {
            pm = QPixmap(size, size);
            pm.fill(Qt::transparent);
        }
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = pm.width() / pm.devicePixelRatio() / 16.0;
        const QRectF box(0.5 * s, 8.5 * s, 7 * s, 7 * s);
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), std::max<qreal>(1.0, s)));
        p.setBrush(Qt::white);
        p.drawRect(box);
        // the arrow: from the lower left up to the right
        QPen arrow(QColor(0x10, 0x50, 0xB0), 1.4 * s);
        arrow.setCapStyle(Qt::RoundCap);
        p.setPen(arrow);
        p.drawLine(QPointF(2.2 * s, 14 * s), QPointF(6 * s, 10.2 * s));
        p.drawLine(QPointF(3.6 * s, 10.2 * s), QPointF(6 * s, 10.2 * s));
        p.drawLine(QPointF(6 * s, 10.2 * s), QPointF(6 * s, 12.6 * s));
        p.end();
        icon.addPixmap(pm);
    }
    cache.insert(folder.cacheKey(), icon);
    return icon;
}

} // namespace

TShellFolderModel::TShellFolderModel(QFileSystemModel* files, std::vector<TLibrary> libraries,
                                     QObject* parent)
    : QAbstractProxyModel(parent), FFiles(files), FLibraries(std::move(libraries))
{
    QAbstractProxyModel::setSourceModel(files);
    Connect();
}

void TShellFolderModel::Connect()
{
    // The file system's rows come first at the top and the libraries after them, so every change of
    // the file model keeps its row numbers here.
    QFileSystemModel* m = FFiles;
    connect(m, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex& p, int first, int last) {
                beginInsertRows(mapFromSource(p), first, last);
            });
    connect(m, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(m, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& p, int first, int last) {
                beginRemoveRows(mapFromSource(p), first, last);
            });
    connect(m, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    connect(m, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this](const QModelIndex& from, int first, int last, const QModelIndex& to, int row) {
                beginMoveRows(mapFromSource(from), first, last, mapFromSource(to), row);
            });
    connect(m, &QAbstractItemModel::rowsMoved, this, [this] { endMoveRows(); });
    connect(m, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& tl, const QModelIndex& br, const QList<int>& roles) {
                emit dataChanged(mapFromSource(tl), mapFromSource(br), roles);
            });
    connect(m, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    connect(m, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(m, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    connect(m, &QAbstractItemModel::layoutAboutToBeChanged, this,
            [this](const QList<QPersistentModelIndex>& parents, QAbstractItemModel::LayoutChangeHint hint) {
                QList<QPersistentModelIndex> mapped;
                for (const QPersistentModelIndex& p : parents)
                    mapped.push_back(mapFromSource(p));
                emit layoutAboutToBeChanged(mapped, hint);
                // the libraries keep their places; the nodes of the files follow their sources
                FLayoutProxy.clear();
                FLayoutSource.clear();
                for (const QModelIndex& proxy : persistentIndexList())
                    if (!IsLibrary(proxy)) {
                        FLayoutProxy.push_back(proxy);
                        FLayoutSource.push_back(mapToSource(proxy));
                    }
            });
    connect(m, &QAbstractItemModel::layoutChanged, this,
            [this](const QList<QPersistentModelIndex>& parents, QAbstractItemModel::LayoutChangeHint hint) {
                QModelIndexList from, to;
                for (qsizetype i = 0; i < FLayoutProxy.size(); ++i) {
                    from.push_back(FLayoutProxy[i]);
                    to.push_back(mapFromSource(FLayoutSource[i]));
                }
                changePersistentIndexList(from, to);
                FLayoutProxy.clear();
                FLayoutSource.clear();
                QList<QPersistentModelIndex> mapped;
                for (const QPersistentModelIndex& p : parents)
                    mapped.push_back(mapFromSource(p));
                emit layoutChanged(mapped, hint);
            });
}

int TShellFolderModel::FileRows() const
{
    return FFiles->rowCount(QModelIndex());
}

bool TShellFolderModel::IsLibrary(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this && index.internalId() == LibraryId;
}

const TLibrary* TShellFolderModel::Library(const QModelIndex& index) const
{
    if (!IsLibrary(index))
        return nullptr;
    const int i = index.row() - FileRows();
    return i >= 0 && i < static_cast<int>(FLibraries.size()) ? &FLibraries[static_cast<size_t>(i)] : nullptr;
}

std::string TShellFolderModel::FilePath(const QModelIndex& index) const
{
    if (!index.isValid() || IsLibrary(index))
        return {};
    return StdStr(FFiles->filePath(mapToSource(index)));
}

bool TShellFolderModel::IsLink(const QModelIndex& index) const
{
    return index.isValid() && !IsLibrary(index) && FFiles->fileInfo(mapToSource(index)).isSymLink();
}

QModelIndex TShellFolderModel::PathIndex(const std::string& path) const
{
    return mapFromSource(FFiles->index(QStr(path)));
}

std::vector<std::string> TShellFolderModel::Folders(const QModelIndex& index) const
{
    if (const TLibrary* library = Library(index))
        return LibraryFolders(*library);
    if (index.isValid() && FFiles->isDir(mapToSource(index)))
        return {FilePath(index)};
    return {};
}

QModelIndex TShellFolderModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0)
        return {};
    if (!parent.isValid()) {
        const int files = FileRows();
        if (row < files)
            return mapFromSource(FFiles->index(row, column));
        if (row < files + static_cast<int>(FLibraries.size()) && column < FFiles->columnCount())
            return createIndex(row, column, LibraryId);
        return {};
    }
    if (IsLibrary(parent))
        return {};
    return mapFromSource(FFiles->index(row, column, mapToSource(parent)));
}

QModelIndex TShellFolderModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || IsLibrary(child))
        return {};
    return mapFromSource(FFiles->parent(mapToSource(child)));
}

int TShellFolderModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return FileRows() + static_cast<int>(FLibraries.size());
    if (IsLibrary(parent) || parent.column() > 0)
        return 0;
    return FFiles->rowCount(mapToSource(parent));
}

int TShellFolderModel::columnCount(const QModelIndex& parent) const
{
    if (IsLibrary(parent))
        return 0;
    return FFiles->columnCount(mapToSource(parent));
}

bool TShellFolderModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return rowCount(parent) > 0;
    if (IsLibrary(parent))
        return false;
    return FFiles->hasChildren(mapToSource(parent));
}

bool TShellFolderModel::canFetchMore(const QModelIndex& parent) const
{
    if (IsLibrary(parent))
        return false;
    return FFiles->canFetchMore(mapToSource(parent));
}

void TShellFolderModel::fetchMore(const QModelIndex& parent)
{
    if (!IsLibrary(parent))
        FFiles->fetchMore(mapToSource(parent));
}

QVariant TShellFolderModel::data(const QModelIndex& index, int role) const
{
    if (const TLibrary* library = Library(index)) {
        if (index.column() != 0)
            return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return QStr(library->Name);
        case Qt::DecorationRole:
            return LibraryIcon(library->Kind);
        case Qt::ToolTipRole:
            return QStr(library->Path);
        default:
            return {};
        }
    }
    if (IsLibrary(index))
        return {};
    const QVariant value = QAbstractProxyModel::data(index, role);
    if (role != Qt::DecorationRole || index.column() != 0)
        return value;
    // a desktop without an icon theme gives no folder pictures: the style's folder stands in
    QIcon icon = value.value<QIcon>();
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    return IsLink(index) ? LinkIcon(icon) : icon;
}

Qt::ItemFlags TShellFolderModel::flags(const QModelIndex& index) const
{
    if (IsLibrary(index))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    return QAbstractProxyModel::flags(index);
}

QMimeData* TShellFolderModel::mimeData(const QModelIndexList& indexes) const
{
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QModelIndex& i : indexes)
        if (i.column() == 0)
            for (const std::string& folder : Folders(i))
                urls.push_back(QUrl::fromLocalFile(QStr(folder)));
    mime->setUrls(urls);
    return mime;
}

QModelIndex TShellFolderModel::mapToSource(const QModelIndex& proxy) const
{
    if (!proxy.isValid() || IsLibrary(proxy))
        return {};
    return createSourceIndex(proxy.row(), proxy.column(), proxy.internalPointer());
}

QModelIndex TShellFolderModel::mapFromSource(const QModelIndex& source) const
{
    if (!source.isValid())
        return {};
    return createIndex(source.row(), source.column(), source.internalPointer());
}
