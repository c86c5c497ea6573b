// The task editor's page "Files" (file-name filter, attributes, file size and time slot of the selected
// source folder), the two file-type lists of the page "Types" with their sorting and size gauges, and
// the named file-type lists of the tool page "File types" with their type-list files.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <tuple>

#include "backup/FileTypeStats.h"
#include "backup/SelectionPages.h"
#include "backup/gui/BackupFormSelection.h"
#include "backup/gui/EditorDialogs.h"
#include "backup/gui/SelectFilesDlg.h"
#include "foundation/BuConsts.h"
#include "foundation/InitProg.h"
#include "foundation/QvUtilsTexts.h"
#include "foundation/StringUtils.h"
#include "foundation/gui/FilterDlg.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/InputString.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "foundation/gui/WinUtils.h"
#include "rtl/DateTime.h"

namespace {

QString Tr(const char* text)
{
    return TrQ(text);
}

QDateTime ToQDateTime(TDateTime date, TDateTime time)
{
    const QDate d = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(date)));
    const double frac = time - std::floor(time);
    return QDateTime(d, QTime(0, 0).addMSecs(static_cast<int>(std::lround(frac * 86400000.0)) % 86400000));
}

TDateTime DateOf(const QDate& d)
{
    return static_cast<TDateTime>(QDate(1899, 12, 30).daysTo(d));
}

TAttrMode& AttrOf(TAttributes& a, int i)
{
    switch (i) {
    case 0:
        return a.Archive;
    case 1:
        return a.ReadOnly;
    case 2:
        return a.Hidden;
    default:
        return a.System;
    }
}

constexpr int TypeDataRole = Qt::UserRole + 2;
constexpr int TypeIndexRole = Qt::UserRole + 4;

// Draws the size column of a file-type list: the size text and the gauge of its magnitude.
class TSizeGaugeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        const QWidget* w = opt.widget;
        (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
        const int64_t size = index.data(TypeDataRole).toLongLong();
        const TSizeGauge g = SizeGauge(size);
        const QRect r = opt.rect;
        const int s = std::max(1, ScaleToFormDpi(1, w));
        const int x = r.left() + 2 * s;
        const int y = r.top() + (r.height() - 12 * s) / 2;
        painter->save();
        painter->setPen(QPen(Qt::black, 1));
        painter->setBrush(g.Red ? QColor(0xD0, 0x20, 0x20) : QColor(0x20, 0xA0, 0x30));
        painter->drawRect(QRect(x, y, 6 * s, 12 * s));
        if (!g.Full) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(0xF0, 0xD0, 0x20));
            painter->drawRect(QRect(x + s, y + s, 4 * s, (10 - g.Level) * s));
        }
        painter->restore();
        const QColor textColor = opt.state & QStyle::State_Selected ? opt.palette.highlightedText().color()
                                                                    : opt.palette.text().color();
        painter->save();
        painter->setPen(textColor);
        painter->drawText(r.adjusted(12 * s, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          opt.fontMetrics.elidedText(text, Qt::ElideRight, r.width() - 12 * s));
        painter->restore();
    }
};

} // namespace

// ------------------------------------------------------------------------------------------------
// Building the pages

void TBackupForm::CreateSelectionPages()
{
    FSel = new TSelectionControls(*this);
    FSel->CreateSubDirPage();
    FSel->CreateFilesPage();
    FSel->CreateTypesPages();
}

void TBackupForm::TranslateSelectionTexts()
{
    FSel->TranslateSubDirPage();
    FSel->TranslateFilesPage();
    FSel->TranslateTypesPages();
}

void TBackupForm::BindSelectionControls()
{
    FSel->BindSubDirPage();
    FSel->BindFilesPage();
    FSel->BindTypesPage();
}

void TBackupForm::TSelectionControls::CreateFilesPage()
{
    QWidget* page = F.tsFiles;
    auto* outer = new QVBoxLayout(page);
    auto* layout = new QHBoxLayout;
    outer->addLayout(layout, 1);
    auto* left = new QVBoxLayout;
    layout->addLayout(left, 3);

    gbFilter = new QGroupBox(page);
    gbFilter->setObjectName(QStringLiteral("gbFilter"));
    auto* filter = new QGridLayout(gbFilter);
    F.FilterBtn = new QPushButton(gbFilter);
    F.FilterBtn->setObjectName(QStringLiteral("FilterBtn"));
    CopyBtn = new QPushButton(gbFilter);
    CopyBtn->setObjectName(QStringLiteral("CopyBtn"));
    paFilterMask = new QLabel(gbFilter);
    paFilterMask->setObjectName(QStringLiteral("paFilterMask"));
    paFilterMask->setFrameShape(QFrame::StyledPanel);
    paFilterMask->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbRegular = new QLabel(gbFilter);
    lbRegular->setObjectName(QStringLiteral("lbRegular"));
    filter->addWidget(F.FilterBtn, 0, 0);
    filter->addWidget(CopyBtn, 0, 1);
    filter->addWidget(paFilterMask, 1, 0, 1, 2);
    filter->addWidget(lbRegular, 2, 0, 1, 2);
    filter->setColumnStretch(1, 1);
    left->addWidget(gbFilter);

    auto* lower = new QHBoxLayout;
    gbAttributes = new QGroupBox(page);
    gbAttributes->setObjectName(QStringLiteral("gbAttributes"));
    auto* attr = new QGridLayout(gbAttributes);
    lbOnly = new QLabel(gbAttributes);
    lbNot = new QLabel(gbAttributes);
    attr->addWidget(lbOnly, 0, 0);
    attr->addWidget(lbNot, 0, 1);
    static const char* const incNames[4] = {"cbArcInclude", "cbRoInclude", "cbHidInclude", "cbSysInclude"};
    static const char* const excNames[4] = {"cbArcExclude", "cbRoExclude", "cbHidExclude", "cbSysExclude"};
    for (int i = 0; i < 4; ++i) {
        cbInclude[i] = new QCheckBox(gbAttributes);
        cbInclude[i]->setObjectName(QString::fromLatin1(incNames[i]));
        cbExclude[i] = new QCheckBox(gbAttributes);
        cbExclude[i]->setObjectName(QString::fromLatin1(excNames[i]));
        attr->addWidget(cbInclude[i], i + 1, 0);
        attr->addWidget(cbExclude[i], i + 1, 1, Qt::AlignHCenter);
    }
    attr->setRowStretch(5, 1);
    lower->addWidget(gbAttributes);

    gbSize = new QGroupBox(page);
    gbSize->setObjectName(QStringLiteral("gbSize"));
    SizeGrid = new QGridLayout(gbSize);
    static const char* const sizeNames[4] = {"rbSzAll", "rbSzSmaller", "rbSzLarger", "rbSzBetween"};
    for (int i = 0; i < 4; ++i) {
        rbSz[i] = new QRadioButton(gbSize);
        rbSz[i]->setObjectName(QString::fromLatin1(sizeNames[i]));
        SizeGrid->addWidget(rbSz[i], i, 0);
    }
    edMin = new QLineEdit(gbSize);
    edMin->setObjectName(QStringLiteral("edMin"));
    edMax = new QLineEdit(gbSize);
    edMax->setObjectName(QStringLiteral("edMax"));
    lbAnd = new QLabel(gbSize);
    lbAnd->setObjectName(QStringLiteral("lbAnd"));
    for (QLineEdit* e : {edMin, edMax})
        e->setMaximumWidth(ScaleToFormDpi(110, page));
    SizeGrid->addWidget(lbAnd, 2, 1);
    SizeGrid->setRowStretch(4, 1);
    SizeGrid->setColumnStretch(2, 1);
    lower->addWidget(gbSize);
    left->addLayout(lower, 1);

    gbTimeSlot = new QGroupBox(page);
    gbTimeSlot->setObjectName(QStringLiteral("gbTimeSlot"));
    auto* time = new QVBoxLayout(gbTimeSlot);
    auto* top = new QHBoxLayout;
    cbTimeSlot = new QComboBox(gbTimeSlot);
    cbTimeSlot->setObjectName(QStringLiteral("cbTimeSlot"));
    top->addWidget(cbTimeSlot, 1);
    time->addLayout(top);
    rgTimeSelect = new QGroupBox(gbTimeSlot);
    rgTimeSelect->setObjectName(QStringLiteral("rgTimeSelect"));
    auto* refs = new QHBoxLayout(rgTimeSelect);
    static const char* const refNames[3] = {"rbModified", "rbCreated", "rbBoth"};
    for (int i = 0; i < 3; ++i) {
        rbTimeRef[i] = new QRadioButton(rgTimeSelect);
        rbTimeRef[i]->setObjectName(QString::fromLatin1(refNames[i]));
        refs->addWidget(rbTimeRef[i]);
    }
    time->addWidget(rgTimeSelect);
    TimeGrid = new QGridLayout;
    lbFrom = new QLabel(gbTimeSlot);
    lbFrom->setObjectName(QStringLiteral("lbFrom"));
    lbTo = new QLabel(gbTimeSlot);
    lbTo->setObjectName(QStringLiteral("lbTo"));
    F.FromDate = new QDateTimeEdit(gbTimeSlot);
    F.FromDate->setObjectName(QStringLiteral("FromDate"));
    F.FromDate->setCalendarPopup(true);
    F.ToDate = new QDateEdit(gbTimeSlot);
    F.ToDate->setObjectName(QStringLiteral("ToDate"));
    F.ToDate->setCalendarPopup(true);
    reDays = new QSpinBox(gbTimeSlot);
    reDays->setObjectName(QStringLiteral("reDays"));
    reDays->setRange(1, 9999);
    lbDays = new QLabel(gbTimeSlot);
    lbDays->setObjectName(QStringLiteral("lbDays"));
    lbSince = new QLabel(gbTimeSlot);
    lbSince->setObjectName(QStringLiteral("lbSince"));
    bbApplyTimeslot = new QPushButton(gbTimeSlot);
    bbApplyTimeslot->setObjectName(QStringLiteral("bbApplyTimeslot"));
    TimeGrid->setColumnStretch(3, 1);
    time->addLayout(TimeGrid);
    time->addStretch(1);
    auto* bottom = new QHBoxLayout;
    CopyTimeBtn = new QPushButton(gbTimeSlot);
    CopyTimeBtn->setObjectName(QStringLiteral("CopyTimeBtn"));
    PreviewBtn = new QPushButton(gbTimeSlot);
    PreviewBtn->setObjectName(QStringLiteral("PreviewBtn"));
    bottom->addWidget(CopyTimeBtn);
    bottom->addStretch(1);
    bottom->addWidget(PreviewBtn);
    time->addLayout(bottom);
    layout->addWidget(gbTimeSlot, 2);
    auto* totals = new QHBoxLayout;
    lblFilesTotal = new QLabel(page);
    lblFilesTotal->setObjectName(QStringLiteral("lblFilesTotal"));
    btnFilesUpdate = new QPushButton(page);
    btnFilesUpdate->setObjectName(QStringLiteral("btnFilesUpdate"));
    btnFilesUpdate->setEnabled(false);
    totals->addWidget(lblFilesTotal, 1);
    totals->addWidget(btnFilesUpdate);
    outer->addLayout(totals);
}

void TBackupForm::TSelectionControls::TranslateFilesPage()
{
    gbFilter->setTitle(Tr("Filter"));
    CopyBtn->setText(Tr("Copy settings from previous directory entry"));
    CopyTimeBtn->setText(Tr("Copy settings from previous directory entry"));
    for (QPushButton* b : {CopyBtn, CopyTimeBtn}) {
        b->setToolTip(b->text());
        b->setText(Tr("Copy from previous"));
    }
    lbRegular->setText(Tr("As regular expression"));
    gbAttributes->setTitle(Tr("Attributes"));
    lbOnly->setText(Tr("Only"));
    lbNot->setText(Tr("Not"));
    static const char* const attrs[4] = {N_("Archive"), N_("Read only"), N_("Hidden"), N_("System")};
    for (int i = 0; i < 4; ++i) {
        cbInclude[i]->setText(Tr(attrs[i]));
        cbExclude[i]->setToolTip(Tr("Not") + QStringLiteral(": ") + Tr(attrs[i]));
    }
    gbSize->setTitle(Tr("File size"));
    static const char* const sizes[4] = {N_("All"), N_("Smaller than"), N_("Larger than"), N_("Between")};
    for (int i = 0; i < 4; ++i)
        rbSz[i]->setText(Tr(sizes[i]));
    lbAnd->setText(Tr("and"));
    gbTimeSlot->setTitle(Tr("Time slot"));
    const int current = cbTimeSlot->currentIndex();
    cbTimeSlot->clear();
    for (const char* item :
         {N_("All"), N_("All since"), N_("All before"), N_("Time period"), N_("Today from"),
          N_("Not older than"), N_("Older than"), N_("Since last backup")})
        cbTimeSlot->addItem(Tr(item));
    cbTimeSlot->setCurrentIndex(std::max(0, current));
    rgTimeSelect->setTitle(Tr("Timestamp"));
    static const char* const refs[3] = {N_("Modified"), N_("Created"), N_("Both")};
    for (int i = 0; i < 3; ++i)
        rbTimeRef[i]->setText(Tr(refs[i]));
    lbFrom->setText(Tr("from:"));
    lbTo->setText(Tr("to:"));
    lbDays->setText(Tr("days"));
    bbApplyTimeslot->setText(Tr("Apply settings"));
    btnFilesUpdate->setText(TrQ("Update view"));
    PreviewBtn->setText(Tr("Preview"));
    ShowFilterText();
}

void TBackupForm::TSelectionControls::BindFilesPage()
{
    auto click = [this](QAbstractButton* b, auto body) {
        connect(b, &QAbstractButton::clicked, this, [this, body] {
            GuardSlot([&] {
                if (!Showing && F.CurrentLine() >= 0)
                    body();
            });
        });
    };
    click(F.FilterBtn, [this] { F.FilterBtnClick(); });
    click(CopyBtn, [this] { CopyBtnClick(); });
    for (int i = 0; i < 4; ++i) {
        click(cbInclude[i], [this, i] { SetAttrMode(i, true); });
        click(cbExclude[i], [this, i] { SetAttrMode(i, false); });
        click(rbSz[i], [this, i] { SizeModeClick(static_cast<TSizeMode>(i)); });
    }
    for (QLineEdit* e : {edMin, edMax})
        connect(e, &QLineEdit::editingFinished, this, [this, e] {
            GuardSlot([&] {
                if (Showing || F.CurrentLine() < 0 || !e->isVisible())
                    return;
                if (ReadSizeLimits(e == edMin ? 1 : 2) == 0)
                    FilterChanged();
            });
        });
    connect(cbTimeSlot, &QComboBox::activated, this, [this](int index) {
        GuardSlot([&] {
            if (!Showing && F.CurrentLine() >= 0)
                cbTimeSlotCloseUp(index);
        });
    });
    for (int i = 0; i < 3; ++i)
        click(rbTimeRef[i], [this, i] {
            Entry().TmPeriod.TmRef = static_cast<TTimeRef>(i);
            TimeSlotChanged();
        });
    click(bbApplyTimeslot, [this] { ApplyTimeslot(); });
    click(CopyTimeBtn, [this] { CopyTimeBtnClick(); });
    click(PreviewBtn, [this] { F.PreviewBtnClick(); });
    connect(F.FromDate, &QDateTimeEdit::dateTimeChanged, this, [this] {
        GuardSlot([&] {
            if (!Showing && F.CurrentLine() >= 0)
                FromDateChange();
        });
    });
    connect(F.ToDate, &QDateTimeEdit::dateChanged, this, [this] {
        GuardSlot([&] {
            if (!Showing && F.CurrentLine() >= 0 && F.ToDate->date() < F.FromDate->date()) {
                const bool showing = Showing;
                Showing = true;
                F.FromDate->setDate(F.ToDate->date());
                Showing = showing;
            }
        });
    });
    connect(lvInclude->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { GuardSlot([&] { SortTypeList(lvInclude, column); }); });
    connect(lvExclude->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { GuardSlot([&] { SortTypeList(lvExclude, column); }); });
    connect(F.FilterListe, &QComboBox::currentIndexChanged, this,
            [this] { GuardSlot([this] { F.FilterListeChange(); }); });
    connect(NeuFilterBtn, &QPushButton::clicked, this,
            [this] { GuardSlot([this] { NeuFilterBtnClick(); }); });
    connect(UpdateFilterBtn, &QPushButton::clicked, this, [this] {
        GuardSlot([this] {
            if (F.FilterListe->currentIndex() < 0)
                NeuFilterBtnClick();
            else
                UpdateTypeList(F.FilterListe->currentIndex());
        });
    });
    connect(DelFilter, &QPushButton::clicked, this, [this] { GuardSlot([this] { DelFilterClick(); }); });
    connect(UseFilter, &QPushButton::clicked, this, [this] { GuardSlot([this] { UseFilterClick(); }); });
    connect(LoadFilterBtn, &QPushButton::clicked, this,
            [this] { GuardSlot([this] { LoadFilterBtnClick(); }); });
    connect(SaveFilterBtn, &QPushButton::clicked, this,
            [this] { GuardSlot([this] { SaveFilterBtnClick(); }); });
}

TExtensionList& TBackupForm::TSelectionControls::Entry()
{
    return F.Task.Folders[F.CurrentLine()];
}

// ------------------------------------------------------------------------------------------------
// Page "Files"

void TBackupForm::ShowFileSettings()
{
    FSel->ShowFilesPage();
}

void TBackupForm::TSelectionControls::ShowFilterText()
{
    const int line = F.CurrentLine();
    if (line < 0) {
        paFilterMask->clear();
        lbRegular->setVisible(false);
        return;
    }
    const TTextFilter& filter = F.Task.Folders[line].FFilter;
    std::string text;
    switch (filter.Mode()) {
    case fmInclude:
        text = _("Backup files") + ": " + filter.GetFilter();
        break;
    case fmExclude:
        text = _("Except") + ": " + filter.GetFilter();
        break;
    default:
        text = _("All files");
        break;
    }
    paFilterMask->setText(QStr(text));
    paFilterMask->setToolTip(QStr(text));
    lbRegular->setVisible(filter.Mode() != fmOff && filter.Regular());
}

void TBackupForm::TSelectionControls::ShowFilesPage()
{
    const bool showing = Showing;
    Showing = true;
    const int line = F.CurrentLine();
    for (QWidget* w : {static_cast<QWidget*>(gbFilter), static_cast<QWidget*>(gbAttributes),
                       static_cast<QWidget*>(gbSize), static_cast<QWidget*>(gbTimeSlot)})
        w->setEnabled(line >= 0);
    if (line < 0) {
        ShowFilterText();
        Showing = showing;
        return;
    }
    TExtensionList& entry = F.Task.Folders[line];
    const bool files = entry.SubDirMode == sdmFiles;
    F.FilterBtn->setText(files ? Tr("Files") : Tr("Settings"));
    ShowFilterText();
    CopyBtn->setEnabled(line > 0 && !files);
    CopyTimeBtn->setEnabled(line > 0 && !files);
    const TTimePeriod& tp = entry.TmPeriod;
    F.FromDate->setDateTime(ToQDateTime(tp.Dat1, tp.DayTime));
    F.ToDate->setDate(ToQDateTime(tp.Dat2, 0).date());
    reDays->setValue(std::clamp(tp.Days, 1, 9999));
    cbTimeSlot->setCurrentIndex(tp.Mode <= tmUpdate ? tp.Mode : 0);
    rbTimeRef[std::clamp(static_cast<int>(tp.TmRef), 0, 2)]->setChecked(true);
    edMin->setText(QStr(FormatSize(false, entry.SizeLimits.MinSize)));
    edMax->setText(QStr(FormatSize(false, entry.SizeLimits.MaxSize)));
    rbSz[std::clamp(static_cast<int>(entry.SizeLimits.Mode), 0, 3)]->setChecked(true);
    ArrangeTimeSlot();
    ArrangeSizeEdits();
    for (int i = 0; i < 4; ++i) {
        const TAttrMode mode = AttrOf(entry.Attributes, i);
        cbInclude[i]->setChecked(mode == amInclude);
        cbExclude[i]->setChecked(mode == amExclude);
    }
    Showing = showing;
}

void TBackupForm::TSelectionControls::FilterChanged()
{
    F.SetEditStatus(esChanged);
    if (!F.NoAutoUpdate)
        F.ShowSourceSelection(F.CurrentLine(), false, true, true, true);
}

void TBackupForm::FilterBtnClick()
{
    const int line = CurrentLine();
    if (line < 0)
        return;
    TExtensionList& entry = Task.Folders[line];
    const QPoint pos = GetBottomLeftPos(FilterBtn);
    const bool ok =
        entry.SubDirMode == sdmFiles
            ? ShowSelectFilesDialog(pos, entry.SPath, entry.FFilter)
            : EditTextFilterAt(pos, _("Filter for filenames"), _("Backup files"), true, true, entry.FFilter);
    if (!ok)
        return;
    FSel->ShowFilterText();
    SetEditStatus(esChanged);
    ShowSourceSelection(line);
}

void TBackupForm::TSelectionControls::CopyBtnClick()
{
    const int line = F.CurrentLine();
    if (line < 1)
        return;
    F.Task.Folders[line].FFilter.Assign(F.Task.Folders[line - 1].FFilter);
    ShowFilterText();
    FilterChanged();
}

void TBackupForm::TSelectionControls::SetAttrMode(int i, bool onlyBox)
{
    // "Only" and "Not" of one attribute exclude each other
    if (onlyBox && cbInclude[i]->isChecked())
        cbExclude[i]->setChecked(false);
    else if (!onlyBox && cbExclude[i]->isChecked())
        cbInclude[i]->setChecked(false);
    TAttrMode& stored = AttrOf(Entry().Attributes, i);
    const TAttrMode mode = AttrModeOf(cbInclude[i]->isChecked(), cbExclude[i]->isChecked());
    if (mode == stored)
        return;
    stored = mode;
    FilterChanged();
}

void TBackupForm::TSelectionControls::SizeModeClick(TSizeMode mode)
{
    TSizeLimits& limits = Entry().SizeLimits;
    if (limits.Mode == mode)
        return;
    limits.Mode = mode;
    switch (mode) {
    case szSmaller:
        ReadSizeLimits(2);
        break;
    case szLarger:
        ReadSizeLimits(1);
        break;
    case szBetween:
        if (ReadSizeLimits(3) != 0) {
            ArrangeSizeEdits();
            return;
        }
        break;
    default:
        break;
    }
    ArrangeSizeEdits();
    FilterChanged();
}

int TBackupForm::TSelectionControls::ReadSizeLimits(int which)
{
    TSizeLimits& limits = Entry().SizeLimits;
    std::string minText = StdStr(edMin->text()), maxText = StdStr(edMax->text());
    const int result = ::ReadSizeLimits(limits, which, minText, maxText);
    if (result == 0) {
        const bool showing = Showing;
        Showing = true;
        edMin->setText(QStr(minText));
        edMax->setText(QStr(maxText));
        Showing = showing;
        return 0;
    }
    ArrangeSizeEdits();
    QLineEdit* edit = result == 2 ? edMax : edMin;
    ErrorDialogAt(GetTopRightPos(gbSize), _("Invalid size value!"));
    if (edit->isVisible())
        edit->setFocus();
    return result;
}

void TBackupForm::TSelectionControls::ArrangeSizeEdits()
{
    const int line = F.CurrentLine();
    const TSizeEditLayout l = ::ArrangeSizeEdits(line < 0 ? szAll : F.Task.Folders[line].SizeLimits.Mode);
    for (QWidget* w : {static_cast<QWidget*>(edMin), static_cast<QWidget*>(edMax)})
        SizeGrid->removeWidget(w);
    SizeGrid->addWidget(edMin, l.MinRow, 1);
    SizeGrid->addWidget(edMax, l.MaxRow, 1);
    edMin->setVisible(l.MinVisible);
    edMax->setVisible(l.MaxVisible);
    lbAnd->setVisible(l.AndVisible);
}

void TBackupForm::TSelectionControls::ArrangeTimeSlot()
{
    const int line = F.CurrentLine();
    const TTimeMode mode = line < 0 ? tmAll : F.Task.Folders[line].TmPeriod.Mode;
    const TTimeSlotLayout l = ::ArrangeTimeSlot(mode <= tmUpdate ? mode : tmAll);
    const std::vector<QWidget*> all = {lbFrom, F.FromDate, lbTo,    F.ToDate,
                                       reDays, lbDays,     lbSince, bbApplyTimeslot};
    for (QWidget* w : all) {
        TimeGrid->removeWidget(w);
        w->setVisible(false);
    }
    rgTimeSelect->setVisible(l.Timestamp);
    auto place = [&](QWidget* w, int row, int column) {
        TimeGrid->addWidget(w, row, column);
        w->setVisible(true);
    };
    F.FromDate->setDisplayFormat(l.FromTime ? QStringLiteral("HH:mm") : QStringLiteral("yyyy-MM-dd"));
    F.FromDate->setCalendarPopup(!l.FromTime);
    if (l.FromLabel)
        place(lbFrom, 0, 0);
    if (l.FromDate || l.FromTime)
        place(F.FromDate, 0, 1);
    if (l.ToLabel)
        place(lbTo, l.ToRow, 0);
    if (l.ToDate)
        place(F.ToDate, l.ToRow, 1);
    if (l.Days) {
        place(reDays, 0, 1);
        place(lbDays, 0, 2);
    }
    if (l.Since) {
        const TDateTime last = F.Task.LastBackupTime;
        lbSince->setText(QStr(last > 0 ? FormatDateTime("yyyy-mm-dd hh:nn", last) : std::string("-")));
        place(lbSince, 0, 0);
        TimeGrid->addWidget(lbSince, 0, 0, 1, 3);
    }
    if (l.Apply)
        place(bbApplyTimeslot, l.ApplyRow, l.Days ? 3 : 2);
}

void TBackupForm::TSelectionControls::TimeSlotChanged()
{
    ArrangeTimeSlot();
    FilterChanged();
}

void TBackupForm::TSelectionControls::cbTimeSlotCloseUp(int index)
{
    TTimePeriod& tp = Entry().TmPeriod;
    const auto mode = static_cast<TTimeMode>(std::clamp(index, 0, static_cast<int>(tmUpdate)));
    if (mode == tp.Mode)
        return;
    tp.Mode = mode;
    rgTimeSelect->setVisible(mode != tmAll);
    ApplyTimeslot();
}

void TBackupForm::TSelectionControls::ApplyTimeslot()
{
    TTimePeriod& tp = Entry().TmPeriod;
    for (int i = 0; i < 3; ++i)
        if (rbTimeRef[i]->isChecked())
            tp.TmRef = static_cast<TTimeRef>(i);
    const QDateTime from = F.FromDate->dateTime();
    tp.Dat1 = DateOf(from.date());
    tp.Dat2 = DateOf(F.ToDate->date());
    tp.DayTime = static_cast<TDateTime>(from.time().hour() * 60 + from.time().minute()) / 1440.0;
    tp.Days = reDays->value();
    TimeSlotChanged();
}

void TBackupForm::TSelectionControls::FromDateChange()
{
    TTimePeriod& tp = Entry().TmPeriod;
    if (tp.Mode == tmToday) {
        const QTime t = F.FromDate->time();
        tp.DayTime = static_cast<TDateTime>(t.hour() * 60 + t.minute()) / 1440.0;
        FilterChanged();
        return;
    }
    if (F.ToDate->date() < F.FromDate->date()) {
        const bool showing = Showing;
        Showing = true;
        F.ToDate->setDate(F.FromDate->date());
        Showing = showing;
    }
}

void TBackupForm::TSelectionControls::CopyTimeBtnClick()
{
    const int line = F.CurrentLine();
    if (line < 1)
        return;
    F.Task.Folders[line].TmPeriod = F.Task.Folders[line - 1].TmPeriod;
    TimeSlotChanged();
    ShowFilesPage();
}

// ------------------------------------------------------------------------------------------------
// Page "Types" and the tool page "File types"

void TBackupForm::TSelectionControls::CreateTypesPages()
{
    auto* layout = new QVBoxLayout(F.tsTypes);
    auto* modes = new QHBoxLayout;
    F.IncludeRB = new QRadioButton(F.tsTypes);
    F.IncludeRB->setObjectName(QStringLiteral("IncludeRB"));
    F.ExcludeRB = new QRadioButton(F.tsTypes);
    F.ExcludeRB->setObjectName(QStringLiteral("ExcludeRB"));
    modes->addWidget(F.IncludeRB);
    modes->addWidget(F.ExcludeRB);
    modes->addStretch(1);
    auto makeTool = [&](QToolButton** button, const char* name) {
        *button = new QToolButton(F.tsTypes);
        (*button)->setObjectName(QString::fromLatin1(name));
        return *button;
    };
    modes->addWidget(makeTool(&ExtFilterBtn, "ExtFilterBtn"));
    modes->addWidget(makeTool(&UseFilterBtn, "UseFilterBtn"));
    layout->addLayout(modes);
    auto* lists = new QHBoxLayout;
    auto addList = [&](QTreeWidget** view, QLabel** sum, const char* name, const char* sumName) {
        *view = new QTreeWidget(F.tsTypes);
        (*view)->setObjectName(QString::fromLatin1(name));
        (*view)->setRootIsDecorated(false);
        (*view)->setColumnCount(3);
        (*view)->setSelectionMode(QAbstractItemView::ExtendedSelection);
        (*view)->setItemDelegateForColumn(2, new TSizeGaugeDelegate(*view));
        (*view)->header()->setSectionsClickable(true);
        (*view)->header()->setSortIndicatorShown(false);
        (*view)->setProperty("Tag", 0);
        // narrow type and count columns leave the size with its gauge in sight
        (*view)->header()->resizeSection(0, ScaleToFormDpi(80, F.tsTypes));
        (*view)->header()->resizeSection(1, ScaleToFormDpi(60, F.tsTypes));
        auto* column = new QVBoxLayout;
        auto* caption = new QLabel(F.tsTypes);
        caption->setObjectName(QString::fromLatin1(name) + QStringLiteral("Caption"));
        caption->setBuddy(*view);
        *sum = new QLabel(F.tsTypes);
        (*sum)->setObjectName(QString::fromLatin1(sumName));
        column->addWidget(caption);
        column->addWidget(*view, 1);
        column->addWidget(*sum);
        lists->addLayout(column, 1);
    };
    addList(&lvInclude, &IncludeSumme, "lvInclude", "IncludeSumme");
    // the moves between the two lists: to the backed-up types at the left, away from them at the right
    auto* moves = new QVBoxLayout;
    moves->addStretch(1);
    for (auto [button, name, arrow] :
         {std::tuple{&AlleAnBtn, "AlleAnBtn", "<<"}, std::tuple{&AnBtn, "AnBtn", "<"},
          std::tuple{&AusBtn, "AusBtn", ">"}, std::tuple{&AlleAusBtn, "AlleAusBtn", ">>"}}) {
        moves->addWidget(makeTool(button, name));
        (*button)->setText(QString::fromLatin1(arrow));
        (*button)->setMinimumWidth(ScaleToFormDpi(32, F.tsTypes));
    }
    moves->addStretch(1);
    lists->addLayout(moves);
    addList(&lvExclude, &ExcludeSumme, "lvExclude", "ExcludeSumme");
    layout->addLayout(lists, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btnTypesUpdate = new QPushButton(F.tsTypes);
    btnTypesUpdate->setObjectName(QStringLiteral("btnTypesUpdate"));
    btnTypesUpdate->setEnabled(false);
    bottom->addWidget(btnTypesUpdate);
    layout->addLayout(bottom);

    auto* tool = new QVBoxLayout(F.tsToolTypes);
    laFilterListe = new QLabel(F.tsToolTypes);
    F.FilterListe = new QComboBox(F.tsToolTypes);
    F.FilterListe->setObjectName(QStringLiteral("FilterListe"));
    FilterTyp = new QLabel(F.tsToolTypes);
    FilterTyp->setObjectName(QStringLiteral("FilterTyp"));
    TypenListe = new QListWidget(F.tsToolTypes);
    TypenListe->setObjectName(QStringLiteral("TypenListe"));
    tool->addWidget(laFilterListe);
    tool->addWidget(F.FilterListe);
    tool->addWidget(FilterTyp);
    tool->addWidget(TypenListe, 1);
    auto* buttons = new QGridLayout;
    int i = 0;
    for (auto [button, name] :
         {std::pair{&NeuFilterBtn, "NeuFilterBtn"}, std::pair{&UpdateFilterBtn, "UpdateFilterBtn"},
          std::pair{&DelFilter, "DelFilter"}, std::pair{&UseFilter, "UseFilter"},
          std::pair{&LoadFilterBtn, "LoadFilterBtn"}, std::pair{&SaveFilterBtn, "SaveFilterBtn"}}) {
        *button = new QPushButton(F.tsToolTypes);
        (*button)->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(*button, i / 2, i % 2);
        ++i;
    }
    tool->addLayout(buttons);
}

void TBackupForm::TSelectionControls::TranslateTypesPages()
{
    lvInclude->setHeaderLabels({Tr("Type"), Tr("Count"), Tr("Size")});
    lvExclude->setHeaderLabels({Tr("Type"), Tr("Count"), Tr("Size")});
    for (QTreeWidget* view : {lvInclude, lvExclude}) {
        auto* caption = F.tsTypes->findChild<QLabel*>(view->objectName() + QStringLiteral("Caption"));
        caption->setText(view == lvInclude ? Tr("Back up only these file types")
                                           : Tr("Never back up these file types"));
    }
    AnBtn->setToolTip(TrQ("Include selected file types"));
    AlleAnBtn->setToolTip(TrQ("Include all file types"));
    AusBtn->setToolTip(TrQ("Exclude selected file types"));
    AlleAusBtn->setToolTip(TrQ("Exclude all file types"));
    ExtFilterBtn->setText(TrQ("Filter ..."));
    ExtFilterBtn->setToolTip(TrQ("Apply a filter for file type selection"));
    UseFilterBtn->setText(TrQ("Apply type list"));
    UseFilterBtn->setToolTip(TrQ("Apply the preconfigured file type list chosen at the right"));
    btnTypesUpdate->setText(TrQ("Update view"));
    laFilterListe->setText(Tr("Preconfigured file type lists:"));
    NeuFilterBtn->setText(Tr("New"));
    UpdateFilterBtn->setText(Tr("Update"));
    DelFilter->setText(Tr("Remove"));
    UseFilter->setText(Tr("Apply"));
    LoadFilterBtn->setText(Tr("Load"));
    SaveFilterBtn->setText(Tr("Save"));
}

void TBackupForm::TSelectionControls::FillTypeList(QTreeWidget* view, const TTypeList& types)
{
    view->clear();
    for (int i = 0; i < types.Count(); ++i) {
        const TExtListData& d = types.Data(i);
        auto* item = new QTreeWidgetItem(view);
        item->setText(0, QStr(FileTypeDisplayText(types.Names(i))));
        item->setData(0, TypeIndexRole, d.Index);
        item->setText(1, QString::number(d.FileCount));
        item->setText(2, QStr(FormatSize(false, d.SizeCount)));
        item->setData(1, TypeDataRole, d.FileCount);
        item->setData(2, TypeDataRole, static_cast<qlonglong>(d.SizeCount));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    SortItems(view);
}

void TBackupForm::TSelectionControls::ShowTypeLists()
{
    const int line = F.CurrentLine();
    if (line < 0) {
        lvInclude->clear();
        lvExclude->clear();
        return;
    }
    const TExtensionList& entry = F.Task.Folders[line];
    FillTypeList(lvInclude, entry.Include);
    FillTypeList(lvExclude, entry.Exclude);
    SelectTypeRow(lvInclude, F.IncludeItem);
    SelectTypeRow(lvExclude, F.ExcludeItem);
    ShowTypeMode();
}

void TBackupForm::TSelectionControls::SortItems(QTreeWidget* view)
{
    const int tag = view->property("Tag").toInt();
    QList<QTreeWidgetItem*> items;
    while (view->topLevelItemCount() > 0)
        items.push_back(view->takeTopLevelItem(0));
    auto data = [](const QTreeWidgetItem* item) {
        TExtListData d;
        d.FileCount = item->data(1, TypeDataRole).toInt();
        d.SizeCount = item->data(2, TypeDataRole).toLongLong();
        return d;
    };
    std::stable_sort(items.begin(), items.end(), [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        return CompareTypeEntries(tag, StdStr(a->text(0)), data(a), StdStr(b->text(0)), data(b)) < 0;
    });
    view->addTopLevelItems(items);
}

void TBackupForm::TSelectionControls::SortTypeList(QTreeWidget* view, int column)
{
    const int tag = NextTypeSortTag(view->property("Tag").toInt(), column);
    view->setProperty("Tag", tag);
    view->header()->setSortIndicatorShown(true);
    view->header()->setSortIndicator(column, (tag & TypeSortDescending) != 0 ? Qt::DescendingOrder
                                                                             : Qt::AscendingOrder);
    SortItems(view);
}

void TBackupForm::TSelectionControls::BindTypesPage()
{
    auto on = [this](QAbstractButton* b, void (TSelectionControls::*handler)(bool), bool arg) {
        connect(b, &QAbstractButton::clicked, this, [this, handler, arg] {
            GuardSlot([&] {
                if (!Showing)
                    (this->*handler)(arg);
            });
        });
    };
    on(AnBtn, &TSelectionControls::MoveSelectedTypes, true);
    on(AusBtn, &TSelectionControls::MoveSelectedTypes, false);
    on(AlleAnBtn, &TSelectionControls::MoveAllTypes, true);
    on(AlleAusBtn, &TSelectionControls::MoveAllTypes, false);
    // a double click moves the types to the other list; one in the named list too, as "exclude"
    connect(lvExclude, &QTreeWidget::itemDoubleClicked, this,
            [this] { GuardSlot([this] { MoveSelectedTypes(true); }); });
    connect(lvInclude, &QTreeWidget::itemDoubleClicked, this,
            [this] { GuardSlot([this] { MoveSelectedTypes(false); }); });
    connect(TypenListe, &QListWidget::itemDoubleClicked, this,
            [this] { GuardSlot([this] { MoveSelectedTypes(false); }); });
    connect(ExtFilterBtn, &QToolButton::clicked, this,
            [this] { GuardSlot([this] { F.ExtFilterBtnClick(); }); });
    connect(UseFilterBtn, &QToolButton::clicked, this, [this] { GuardSlot([this] { UseFilterClick(); }); });
    for (QPushButton* b : {btnUpdate, btnFilesUpdate, btnTypesUpdate})
        connect(b, &QPushButton::clicked, this, [this] { GuardSlot([this] { F.btnUpdateClick(); }); });
}

void TBackupForm::TSelectionControls::ShowTypeMode()
{
    const int line = F.CurrentLine();
    const bool filter = line >= 0 && F.Task.Folders[line].EFilter.Mode() != fmOff;
    for (QWidget* w : std::initializer_list<QWidget*>{F.IncludeRB, F.ExcludeRB, AlleAnBtn, AnBtn, AlleAusBtn,
                                                      AusBtn, UseFilterBtn})
        w->setEnabled(line >= 0 && !filter);
    ExtFilterBtn->setEnabled(line >= 0);
    if (line < 0)
        return;
    const TExtensionList& entry = F.Task.Folders[line];
    const bool only = filter ? entry.EFilter.Mode() == fmInclude : entry.InclMode == buInclude;
    const bool showing = F.FShowingLine;
    F.FShowingLine = true;
    if (QRadioButton* b = only ? F.IncludeRB : F.ExcludeRB; !b->isChecked())
        b->setChecked(true);
    F.FShowingLine = showing;
}

std::vector<int> TBackupForm::TSelectionControls::SelectedTypeIndexes(const QTreeWidget* view)
{
    std::vector<int> indexes;
    for (int r = 0; r < view->topLevelItemCount(); ++r)
        if (const QTreeWidgetItem* item = view->topLevelItem(r); item->isSelected())
            indexes.push_back(item->data(0, TypeIndexRole).toInt());
    return indexes;
}

void TBackupForm::TSelectionControls::SelectTypeRow(QTreeWidget* view, int item)
{
    std::vector<int> rows;
    for (int r = 0; r < view->topLevelItemCount(); ++r)
        rows.push_back(view->topLevelItem(r)->data(0, TypeIndexRole).toInt());
    view->clearSelection();
    view->setCurrentItem(nullptr);
    const int row = TypeRowToSelect(rows, item);
    if (row < 0)
        return;
    QTreeWidgetItem* selected = view->topLevelItem(row);
    view->setCurrentItem(selected);
    selected->setSelected(true);
    view->scrollToItem(selected);
}

void TBackupForm::TSelectionControls::MoveSelectedTypes(bool toInclude)
{
    QAbstractButton* button = toInclude ? static_cast<QAbstractButton*>(AnBtn) : AusBtn;
    QTreeWidget* from = toInclude ? lvExclude : lvInclude;
    const int line = F.CurrentLine();
    if (!button->isEnabled() || line < 0)
        return;
    const std::vector<int> indexes = SelectedTypeIndexes(from);
    if (indexes.empty())
        return;
    // the row that the selection of the source list keeps: the first selected row after a move to the
    // backed-up types, the last one after a move away from them
    int row = -1;
    for (int r = 0; r < from->topLevelItemCount(); ++r)
        if (from->topLevelItem(r)->isSelected() && (row < 0 || !toInclude))
            row = r;
    const int moved = ::MoveTypes(Entry(), toInclude, indexes);
    (toInclude ? F.IncludeItem : F.ExcludeItem) = moved;
    (toInclude ? F.ExcludeItem : F.IncludeItem) = -(row + 1);
    TypesMoved();
}

void TBackupForm::TSelectionControls::MoveAllTypes(bool toInclude)
{
    const int line = F.CurrentLine();
    QAbstractButton* button = toInclude ? static_cast<QAbstractButton*>(AlleAnBtn) : AlleAusBtn;
    if (line < 0 || !button->isEnabled())
        return;
    ::MoveAllTypes(Entry(), toInclude);
    F.IncludeItem = F.ExcludeItem = -1;
    TypesMoved();
}

void TBackupForm::TSelectionControls::TypesMoved()
{
    const int line = F.CurrentLine();
    F.ShowFolderLine(line);
    F.ShowSourceSelection(line, true, !F.NoAutoUpdate, false, true);
    F.SetEditStatus(esChanged);
}

void TBackupForm::TSelectionControls::ShowEntryTotals()
{
    const int line = F.CurrentLine();
    if (line < 0) {
        for (QLabel* l : {IncludeSumme, ExcludeSumme, lblDirTotal, lblFilesTotal})
            l->clear();
        return;
    }
    const TExtensionList& entry = F.Task.Folders[line];
    const QString included = QStr(FilesTotalText(entry.ICount, entry.IBytes));
    IncludeSumme->setText(included);
    lblDirTotal->setText(included);
    lblFilesTotal->setText(included);
    ExcludeSumme->setText(QStr(FilesTotalText(entry.ECount, entry.EBytes)));
    F.NoAutoUpdate = AutoUpdateOff(entry);
    for (QPushButton* b : {btnUpdate, btnFilesUpdate, btnTypesUpdate})
        b->setEnabled(F.NoAutoUpdate);
}

void TBackupForm::ExtFilterBtnClick()
{
    const int line = CurrentLine();
    if (line < 0)
        return;
    TExtensionList& entry = Task.Folders[line];
    if (EditTextFilterAt(GetBottomLeftPos(FSel->ExtFilterBtn), _("Filter for file extensions"),
                         _("Backup files"), true, true, entry.EFilter)) {
        ShowSourceSelection(line, true, true, false, true);
        SetEditStatus(esChanged);
    }
    ShowFolderLine(line);
}

void TBackupForm::FilterListeChange()
{
    FSel->TypenListe->clear();
    const int i = FilterListe->currentIndex();
    if (i < 0 || i >= FilterListCount()) {
        FSel->FilterTyp->clear();
        return;
    }
    const TExtensionList& list = FilterList(i);
    const bool exclude = list.InclMode == buExclude;
    const TTypeList& types = exclude ? list.Exclude : list.Include;
    for (int k = 0; k < types.Count(); ++k)
        FSel->TypenListe->addItem(QStr(types.Names(k)));
    FSel->FilterTyp->setText(exclude ? Tr("all except these file types") : Tr("only these file types"));
}

void TBackupForm::TSelectionControls::NeuFilterBtnClick()
{
    const int line = F.CurrentLine();
    if (line < 0)
        return;
    std::string name;
    if (!AskString(GetBottomLeftPos(NeuFilterBtn), StdStr(F.windowTitle()), _("Name of type list:"), name))
        return;
    name = std::string(utf8::Trim(name));
    if (name.empty())
        return;
    for (int i = 0; i < F.FilterListCount(); ++i)
        if (F.FilterListName(i) == name) {
            UpdateTypeList(i);
            F.FilterListe->setCurrentIndex(i);
            return;
        }
    auto list = std::make_unique<TExtensionList>(F.Task.NewPeriod, sdmNormal);
    TakeTypeSelection(*list, Entry());
    F.AddFilterList(name, std::move(list));
    F.FilterListe->setCurrentIndex(F.FilterListCount() - 1);
    F.FilterListeChange();
}

void TBackupForm::TSelectionControls::UpdateTypeList(int index)
{
    if (F.CurrentLine() < 0 || index < 0 || index >= F.FilterListCount())
        return;
    TakeTypeSelection(*F.FilterLists[static_cast<size_t>(index)].second, Entry());
    F.FilterListeChange();
}

void TBackupForm::TSelectionControls::DelFilterClick()
{
    const int i = F.FilterListe->currentIndex();
    if (i >= 0 && i < F.FilterListCount() &&
        ConfirmDialogAt(GetBottomLeftPos(DelFilter),
                        SafeFormat(_("Delete file type list:\r\n\"%s\"?"), {F.FilterListName(i)}))) {
        F.FilterLists.erase(F.FilterLists.begin() + i);
        const QSignalBlocker block(F.FilterListe);
        F.FilterListe->removeItem(i);
        F.FilterListe->setCurrentIndex(i - 1);
    }
    F.FilterListeChange();
}

void TBackupForm::TSelectionControls::UseFilterClick()
{
    const int line = F.CurrentLine();
    const int i = F.FilterListe->currentIndex();
    if (line < 0 || i < 0 || i >= F.FilterListCount())
        return;
    TExtensionList& entry = Entry();
    // the entry keeps its own file-name filter: only the type selection is taken
    TTextFilter nameFilter(true);
    nameFilter.Assign(entry.FFilter);
    entry.CopyFilter(F.FilterList(i));
    entry.FFilter.Assign(nameFilter);
    entry.Reset();
    entry.DoUpdate = true;
    F.SetEditStatus(esChanged);
    F.ShowLineState();
    F.ShowSourceSelection(line);
}

void TBackupForm::TSelectionControls::LoadFilterBtnClick()
{
    std::string file;
    if (!F.FDialogs->ChooseTypeListFile(false, _("Load type list from file"), ActiveTaskDir, file))
        return;
    auto list = std::make_unique<TExtensionList>(F.Task.NewPeriod, sdmNormal);
    std::string name;
    try {
        if (!ReadTypeListFile(file, name, *list)) {
            ErrorDialog(SafeFormat(_("No type list found in \"%s\"!"), {file}));
            return;
        }
    } catch (const std::exception& e) {
        ErrorDialog(e.what());
        return;
    }
    int existing = -1;
    for (int i = 0; i < F.FilterListCount(); ++i)
        if (F.FilterListName(i) == name)
            existing = i;
    if (existing < 0) {
        F.AddFilterList(name, std::move(list));
        F.FilterListe->setCurrentIndex(F.FilterListCount() - 1);
    } else if (ConfirmDialog(_("Overwrite existing type list?"))) {
        TExtensionList& old = *F.FilterLists[static_cast<size_t>(existing)].second;
        old.InclMode = list->InclMode;
        if (list->InclMode == buExclude)
            old.Exclude.SetCommaText(list->Exclude.CommaText());
        else
            old.Include.SetCommaText(list->Include.CommaText());
        F.FilterListe->setCurrentIndex(existing);
    }
    F.FilterListeChange();
}

void TBackupForm::TSelectionControls::SaveFilterBtnClick()
{
    const int i = F.FilterListe->currentIndex();
    if (i < 0 || i >= F.FilterListCount())
        return;
    std::string file = F.FilterListName(i) + ".but";
    if (!F.FDialogs->ChooseTypeListFile(true, _("Save type list to file"), ActiveTaskDir, file))
        return;
    try {
        WriteTypeListFile(file, F.FilterListName(i), F.FilterList(i), ProgVersion);
    } catch (const std::exception& e) {
        ErrorDialog(e.what());
    }
}
