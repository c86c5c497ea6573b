#pragma once
// The controls of the task editor's selection pages ("Subdirectories", "Files", "Types") and of the
// tool page of named file-type lists, with the sub-folder tree and its listing on worker threads;
// shared by the files that build these pages.

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backup/SelectionPages.h"
#include "backup/SubDirTree.h"
#include "backup/gui/BackupForm.h"
#include "backup/gui/WorkerAnswers.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

struct TBackupForm::TSelectionControls : public QObject
{
    explicit TSelectionControls(TBackupForm& form) : QObject(&form), F(form) {}
    ~TSelectionControls() override;
    TBackupForm& F;

    // --- page "Subdirectories"
    void CreateSubDirPage();
    void TranslateSubDirPage();
    void BindSubDirPage();
    // Rebuilds the tree for an entry (nullptr empties it); its root is listed on a worker thread.
    void BuildSubDirTree(TExtensionList* entry);
    void FillItem(QTreeWidgetItem* item, TSubDirNode* node);
    void RefreshStates(QTreeWidgetItem* item);
    void StartListing(QTreeWidgetItem* item, TSubDirNode* node);
    void ListingDone(int generation, const std::string& path, const std::vector<TFolderItem>& items);
    QTreeWidgetItem* ItemOf(const TSubDirNode* node) const;
    void Expanding(QTreeWidgetItem* item);
    void ToggleItem(QTreeWidgetItem* item, bool onIcon);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void ShowFilesOfNode();
    void rbExcludeDirsClick();
    void ShowDirFilterSelection(const TExtensionList& entry);
    void FillDirFilterList(const std::string& current);
    void ShowDirFilters(TExtensionList& entry, bool rebuild);
    std::function<void()> Checkpoint();
    std::vector<std::string> ChosenFilters() const;
    // True when every filter is a valid expression or mask; else the error is shown with the filter.
    bool CheckDirFilters(const std::vector<std::string>& filters);
    void AfterDirFilters(int line);
    void DirFilterListDblClick(class QListWidgetItem* item);
    void RemDirFilterBtnClick();

    // --- page "Files"
    void CreateFilesPage();
    void TranslateFilesPage();
    void BindFilesPage();
    TExtensionList& Entry();
    void ShowFilterText();
    void ShowFilesPage();
    void FilterChanged();
    void CopyBtnClick();
    void SetAttrMode(int i, bool onlyBox);
    void SizeModeClick(TSizeMode mode);
    int ReadSizeLimits(int which);
    void ArrangeSizeEdits();
    void ArrangeTimeSlot();
    void TimeSlotChanged();
    void cbTimeSlotCloseUp(int index);
    void ApplyTimeslot();
    void FromDateChange();
    void CopyTimeBtnClick();

    // --- page "Types" and the tool page "File types"
    void CreateTypesPages();
    void TranslateTypesPages();
    void FillTypeList(QTreeWidget* view, const TTypeList& types);
    void ShowTypeLists();
    static void SortItems(QTreeWidget* view);
    void SortTypeList(QTreeWidget* view, int column);
    void NeuFilterBtnClick();
    void UpdateTypeList(int index);
    void DelFilterClick();
    void UseFilterClick();
    void LoadFilterBtnClick();
    void SaveFilterBtnClick();
    void BindTypesPage();
    // The type mode of the shown entry: an extension filter decides the types itself, so the mode
    // buttons and the moves are off while one is set.
    void ShowTypeMode();
    // The Index values of the selected rows of a type list.
    static std::vector<int> SelectedTypeIndexes(const QTreeWidget* view);
    static void SelectTypeRow(QTreeWidget* view, int item);
    // Moves the selected types (AnBtn: never backed up to backed up; AusBtn: the reverse) or all.
    void MoveSelectedTypes(bool toInclude);
    void MoveAllTypes(bool toInclude);
    // After a move: the entry's line and the entry shown again, the task changed.
    void TypesMoved();
    // The counts of the shown entry on the three pages and whether they update by themselves.
    void ShowEntryTotals();

    // --- page "Subdirectories"
    QTreeWidget* DirTreeView = nullptr;
    QWidget* TreeViewport = nullptr;
    QGroupBox* gbDirFilter = nullptr;
    QListWidget* DirFilterList = nullptr;
    QPushButton* EditDirFilterBtn = nullptr;
    QPushButton* ApplyDirFilterBtn = nullptr;
    QPushButton* RemDirFilterBtn = nullptr;
    TSubDirTree Tree;
    int Generation = 0;      // of the tree shown; listings of an older tree are dropped
    int PendingListings = 0; // listings under way (for tests and the busy cursor)
    std::shared_ptr<IFolderLister> Lister;
    // The listings' answers; when the editor goes, one that returns later (a mount that hung) is dropped.
    std::unique_ptr<TWorkerAnswers> Listings;
    // --- page "Files"
    QPushButton* CopyBtn = nullptr;
    QLabel* paFilterMask = nullptr;
    QLabel* lbRegular = nullptr;
    QGroupBox* gbFilter = nullptr;
    QGroupBox* gbAttributes = nullptr;
    QLabel* lbOnly = nullptr;
    QLabel* lbNot = nullptr;
    QCheckBox* cbInclude[4] = {}; // Archive, ReadOnly, Hidden, System
    QCheckBox* cbExclude[4] = {};
    QGroupBox* gbSize = nullptr;
    QRadioButton* rbSz[4] = {}; // All, Smaller than, Larger than, Between
    QLineEdit* edMin = nullptr;
    QLineEdit* edMax = nullptr;
    QLabel* lbAnd = nullptr;
    class QGridLayout* SizeGrid = nullptr;
    QGroupBox* gbTimeSlot = nullptr;
    class QComboBox* cbTimeSlot = nullptr;
    QGroupBox* rgTimeSelect = nullptr;
    QRadioButton* rbTimeRef[3] = {};
    QLabel* lbFrom = nullptr;
    QLabel* lbTo = nullptr;
    QSpinBox* reDays = nullptr;
    QLabel* lbDays = nullptr;
    QLabel* lbSince = nullptr;
    QPushButton* bbApplyTimeslot = nullptr;
    QPushButton* CopyTimeBtn = nullptr;
    QPushButton* PreviewBtn = nullptr;
    class QGridLayout* TimeGrid = nullptr;
    QLabel* lblDirTotal = nullptr;
    QPushButton* btnUpdate = nullptr;
    QLabel* lblFilesTotal = nullptr;
    QPushButton* btnFilesUpdate = nullptr;
    // --- page "Types"
    QTreeWidget* lvInclude = nullptr;
    QTreeWidget* lvExclude = nullptr;
    class QToolButton* AlleAnBtn = nullptr;
    class QToolButton* AnBtn = nullptr;
    class QToolButton* AusBtn = nullptr;
    class QToolButton* AlleAusBtn = nullptr;
    class QToolButton* ExtFilterBtn = nullptr;
    class QToolButton* UseFilterBtn = nullptr;
    QLabel* IncludeSumme = nullptr;
    QLabel* ExcludeSumme = nullptr;
    QPushButton* btnTypesUpdate = nullptr;
    // --- tool page "File types"
    QListWidget* TypenListe = nullptr;
    QLabel* FilterTyp = nullptr;
    QLabel* laFilterListe = nullptr;
    QPushButton* NeuFilterBtn = nullptr;
    QPushButton* UpdateFilterBtn = nullptr;
    QPushButton* DelFilter = nullptr;
    QPushButton* UseFilter = nullptr;
    QPushButton* LoadFilterBtn = nullptr;
    QPushButton* SaveFilterBtn = nullptr;
    bool Showing = false;
};
