#pragma once
// The folder tree of the directory page: the file system from "/", read when a folder is opened,
// and, when asked for, zip archives as folders holding the folders stored in them.

#include <QIcon>
#include <QTreeWidget>
#include <string>

class TShellTreeView : public QTreeWidget
{
public:
    explicit TShellTreeView(QWidget* parent = nullptr);

    // Shows zip archives as folders (true) or leaves them out; the open path is kept.
    void SetShowZipAsFolder(bool Value);
    bool ShowZipAsFolder() const { return FShowZip; }
    // Opens the folders down to Path (a folder, an archive or a folder inside one) and selects the
    // deepest one found; false when Path itself was not found.
    bool OpenPath(const std::string& Path);
    // The path of the selected node, empty when none is selected.
    std::string Path() const;
    // Reads the open folders again and reopens the selected path.
    void Refresh();

private:
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& name, const std::string& path, int kind);
    void Populate(QTreeWidgetItem* item);
    void Reset();
    bool FShowZip = false;
    QIcon FFolderIcon, FArchiveIcon;
};
