#pragma once
// The editor of the utilities list ("Edit list of utility programs") and the menu entries of the list.

#include <QPoint>
#include <functional>
#include <string>

#include "foundation/gui/GuiUtils.h"
#include "mainwindow/AppList.h"

class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;

class TAppListDialog : public TDialogBase
{
    Q_OBJECT
public:
    explicit TAppListDialog(QWidget* parent = nullptr);
    // Edits a copy of list; OK copies it back.
    bool Execute(const QPoint& pos, const std::string& title, const std::string& appPath, TAppList& list);
    const TAppList& WorkList() const { return FList; }

private:
    void Fill(int select);
    void ShowPath();
    bool AskCaption(const std::string& file, std::string& caption, const QPushButton* at);
    void AddClick();
    void ChangeClick();
    void RenameClick();
    void RemoveClick();
    void MoveClick(bool up);
    TAppList FList;
    std::string FAppPath;
    QListWidget* lbApps;
    QLineEdit* edPath;
    QPushButton* bbAdd;
    QPushButton* bbChange;
    QPushButton* bbRename;
    QPushButton* bbRemove;
    QPushButton* bbUp;
    QPushButton* bbDown;
};

bool ShowAppListDialog(const QPoint& pos, const std::string& title, const std::string& appPath,
                       TAppList& list);
// Removes the items of menu after the first fixedItems and adds a separator (when there are fixed
// items) and one item "miApp<nn>" per entry, whose click calls onClick with the entry's program.
void UpdateAppMenu(QMenu* menu, int fixedItems, const TAppList& list,
                   const std::function<void(const std::string& path)>& onClick);
