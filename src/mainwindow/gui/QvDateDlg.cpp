#include "mainwindow/gui/QvDateDlg.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

#include "rtl/DateTime.h"

namespace {

const char* const Units[] = {N_("day(s)"), N_("week(s)"), N_("month(s)"), N_("year(s)")};

QDate QDateOf(TDateTime t)
{
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(t)));
}

TDateTime DateTimeOf(const QDate& d)
{
    return static_cast<TDateTime>(QDate(1899, 12, 30).daysTo(d));
}

} // namespace

TDateTime DateBefore(TDateTime now, int unit, int count)
{
    switch (unit) {
    case 0:
        return now - count;
    case 1:
        return now - 7.0 * count;
    case 2:
        return IncMonth(now, -count);
    default:
        return IncMonth(now, -12 * count);
    }
}

TSelectDateDialog::TSelectDateDialog(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("SelectDateDialog"));
    auto* layout = new QVBoxLayout(this);
    auto* radios = new QHBoxLayout;
    rbFixed = new QRadioButton(TrQ("Fixed date"), this);
    rbFixed->setObjectName(QStringLiteral("rbFixed"));
    rbRelative = new QRadioButton(TrQ("Relative date"), this);
    rbRelative->setObjectName(QStringLiteral("rbRelative"));
    radios->addWidget(rbFixed);
    radios->addWidget(rbRelative);
    layout->addLayout(radios);
    pcPages = new QStackedWidget(this);
    auto* fixed = new QWidget;
    auto* fl = new QHBoxLayout(fixed);
    fl->addWidget(new QLabel(TrQ("Select date:"), fixed));
    dtpDate = new QDateEdit(fixed);
    dtpDate->setObjectName(QStringLiteral("dtpDate"));
    dtpDate->setCalendarPopup(true);
    fl->addWidget(dtpDate, 1);
    auto* relative = new QWidget;
    auto* rl = new QHBoxLayout(relative);
    seCount = new QSpinBox(relative);
    seCount->setObjectName(QStringLiteral("seCount"));
    seCount->setRange(1, 999);
    cbUnit = new QComboBox(relative);
    cbUnit->setObjectName(QStringLiteral("cbUnit"));
    for (const char* u : Units)
        cbUnit->addItem(TrQ(u));
    laResult = new QLabel(relative);
    laResult->setObjectName(QStringLiteral("laResult"));
    rl->addWidget(seCount);
    rl->addWidget(cbUnit);
    rl->addWidget(laResult, 1);
    pcPages->addWidget(fixed);
    pcPages->addWidget(relative);
    layout->addWidget(pcPages);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    layout->addLayout(bottom);
    AddOkCancel(this, bottom);
    connect(rbFixed, &QRadioButton::toggled, this, [this](bool on) { pcPages->setCurrentIndex(on ? 0 : 1); });
    connect(seCount, &QSpinBox::valueChanged, this, [this] { UpdateResult(); });
    connect(cbUnit, &QComboBox::currentIndexChanged, this, [this] { UpdateResult(); });
}

void TSelectDateDialog::UpdateResult()
{
    const int unit = std::max(0, cbUnit->currentIndex());
    laResult->setText(
        QStringLiteral("< ") +
        QLocale().toString(QDateOf(DateBefore(Now(), unit, seCount->value())), QLocale::ShortFormat));
    seCount->setToolTip(TrQ("Number of ") + TrQ(Units[unit]));
}

void TSelectDateDialog::Load(const TDateSelection& sel)
{
    const bool fixed = sel.Mode < 1 || sel.Mode > 4;
    rbFixed->setChecked(fixed);
    rbRelative->setChecked(!fixed);
    pcPages->setCurrentIndex(fixed ? 0 : 1);
    cbUnit->setCurrentIndex(fixed ? 2 : sel.Mode - 1);
    seCount->setValue(std::clamp(sel.Count, 1, 999));
    dtpDate->setDate(QDateOf(sel.Date > 0 ? sel.Date : Date()));
    UpdateResult();
}

void TSelectDateDialog::Store(TDateSelection& sel) const
{
    sel.Mode = rbFixed->isChecked() ? 0 : cbUnit->currentIndex() + 1;
    sel.Count = seCount->value();
    sel.Date = DateTimeOf(dtpDate->date());
}

bool TSelectDateDialog::Execute(const QPoint& pos, const std::string& title, TDateSelection& sel)
{
    setWindowTitle(QStr(title));
    Load(sel);
    adjustSize();
    if (pos.x() >= 0 && pos.y() >= 0)
        move(pos);
    if (exec() != QDialog::Accepted)
        return false;
    Store(sel);
    return true;
}

bool ShowSelectDateDialog(const QPoint& pos, const std::string& title, TDateSelection& sel)
{
    if (!GuiAvailable())
        return false;
    TSelectDateDialog dlg;
    return dlg.Execute(pos, title, sel);
}
