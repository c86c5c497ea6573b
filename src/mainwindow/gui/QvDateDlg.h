#pragma once
// The choice of a fixed date or of an age counted back from today (days, weeks, months, years).

#include <QPoint>
#include <string>

#include "foundation/BuConsts.h"
#include "foundation/gui/GuiUtils.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

class TSelectDateDialog : public TDialogBase
{
    Q_OBJECT
public:
    explicit TSelectDateDialog(QWidget* parent = nullptr);
    bool Execute(const QPoint& pos, const std::string& title, TDateSelection& sel);
    void Load(const TDateSelection& sel);
    void Store(TDateSelection& sel) const;

private:
    void UpdateResult();
    QRadioButton* rbFixed;
    QRadioButton* rbRelative;
    QStackedWidget* pcPages;
    QDateEdit* dtpDate;
    QSpinBox* seCount;
    QComboBox* cbUnit;
    QLabel* laResult;
};

// The date reached by going back count units (0 days, 1 weeks, 2 months, 3 years) from now.
TDateTime DateBefore(TDateTime now, int unit, int count);
bool ShowSelectDateDialog(const QPoint& pos, const std::string& title, TDateSelection& sel);
