#pragma once
// The folders of the editor's folder tree: the file system of a QFileSystemModel (read on its own
// thread, so a mount that hangs does not stop the window), followed at the top by the desktop's
// libraries, the user's folders (Desktop, Documents, Downloads, ...). A library is no folder of the
// tree itself: it stands for the folders it holds. A folder that is a symbolic link shows a link
// picture over its folder picture.

#include <QAbstractProxyModel>
#include <QList>
#include <QPersistentModelIndex>
#include <string>
#include <vector>

#include "backup/SourceFolders.h"

class QFileSystemModel;

class TShellFolderModel : public QAbstractProxyModel
{
    Q_OBJECT
public:
    TShellFolderModel(QFileSystemModel* files, std::vector<TLibrary> libraries, QObject* parent = nullptr);

    // What a node of the tree stands for.
    bool IsLibrary(const QModelIndex& index) const;
    // The library of a node; nullptr for a folder.
    const TLibrary* Library(const QModelIndex& index) const;
    // The file-system path of a folder node ("" for a library).
    std::string FilePath(const QModelIndex& index) const;
    bool IsLink(const QModelIndex& index) const;
    // The node of a path of the file system (invalid when it is not known).
    QModelIndex PathIndex(const std::string& path) const;
    // The folders a node contributes: a folder itself, a library the folders it holds that can be
    // listed.
    std::vector<std::string> Folders(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    QModelIndex mapToSource(const QModelIndex& proxy) const override;
    QModelIndex mapFromSource(const QModelIndex& source) const override;

private:
    void Connect();
    int FileRows() const;
    QFileSystemModel* FFiles;
    std::vector<TLibrary> FLibraries;
    QList<QPersistentModelIndex> FLayoutProxy;
    QList<QPersistentModelIndex> FLayoutSource;
};
