#include "mainwindow/gui/StartDlg.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/XlFileUtils.h"
#include "rtl/Gettext.h"
#include "rtl/SysUtils.h"

namespace {

// The captions of the indicator pictures; their hints say more.
const char* const PictureTexts[spCount] = {"",
                                           N_("Security copies"),
                                           N_("Mail report"),
                                           N_("Task Scheduler"),
                                           N_("Time schedule"),
                                           N_("External programs")};
const char* const PictureNames[spCount] = {"imMode",      "imSecCopies", "imMail",
                                           "imTaskSched", "imTimeSched", "imExtPrograms"};

} // namespace

TStartDialog::TStartDialog(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("StartDialog"));
    auto* layout = new QVBoxLayout(this);
    laTaskName = new QLabel(this);
    laTaskName->setObjectName(QStringLiteral("laTaskName"));
    QFont bold = laTaskName->font();
    bold.setBold(true);
    laTaskName->setFont(bold);
    laTaskName->setMinimumWidth(200);
    layout->addWidget(laTaskName);

    FPictureGrid = new QGridLayout;
    for (int i = 0; i < spCount; ++i) {
        auto* p = new QLabel(this);
        p->setObjectName(QString::fromLatin1(PictureNames[i]));
        p->setFrameShape(QFrame::Box);
        p->setMargin(2);
        p->setIndent(4);
        p->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        p->setAlignment(Qt::AlignCenter);
        p->setText(i == spMode ? QString() : TrQ(PictureTexts[i]));
        p->hide();
        FPictures[i] = p;
    }
    FPictures[spSecCopies]->setToolTip(TrQ("Security copies"));
    FPictures[spMail]->setToolTip(TrQ("Mail report"));
    FPictures[spExtPrograms]->setToolTip(TrQ("External programs"));
    layout->addLayout(FPictureGrid);

    auto* destRow = new QHBoxLayout;
    auto* destLabel = new QLabel(TrQ("Destination:"), this);
    edDestination = new QLineEdit(this);
    edDestination->setObjectName(QStringLiteral("edDestination"));
    edDestination->setReadOnly(true);
    destLabel->setBuddy(edDestination);
    destRow->addWidget(destLabel);
    destRow->addWidget(edDestination, 1);
    layout->addLayout(destRow);
    laMethod = new QLabel(this);
    laMethod->setObjectName(QStringLiteral("laMethod"));
    laBackupMode = new QLabel(this);
    laBackupMode->setObjectName(QStringLiteral("laBackupMode"));
    laLastBackup = new QLabel(this);
    laLastBackup->setObjectName(QStringLiteral("laLastBackup"));
    layout->addWidget(laMethod);
    layout->addWidget(laBackupMode);
    layout->addWidget(laLastBackup);
    meNote = new QPlainTextEdit(this);
    meNote->setObjectName(QStringLiteral("meNote"));
    meNote->setReadOnly(true);
    meNote->hide();
    layout->addWidget(meNote);

    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](const char* name, const char* text, TModalResult result) {
        auto* b = new QPushButton(TrQ(text), this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        buttons->addWidget(b);
        return b;
    };
    buttons->addStretch(1);
    bbStart = button("bbStart", "Start backup", mrOk);
    bbEdit = button("bbEdit", "Edit", mrYes);
    bbControlPanel = button("bbControlPanel", "Control Panel", mrNo);
    bbCancel = button("bbCancel", "Cancel", mrCancel);
    bbStart->setDefault(true);
    layout->addLayout(buttons);
}

void TStartDialog::ElideTaskName()
{
    const QFontMetrics fm(laTaskName->font());
    laTaskName->setText(fm.elidedText(QStr(FTaskName), Qt::ElideMiddle, laTaskName->width()));
}

void TStartDialog::resizeEvent(QResizeEvent* event)
{
    TDialogBase::resizeEvent(event);
    ElideTaskName();
}

void TStartDialog::Show(const std::string& title, const std::string& taskName, const TStartTaskInfo& info)
{
    setWindowTitle(QStr(title));
    FTaskName = taskName;
    laTaskName->setToolTip(QStr(taskName));
    ElideTaskName();
    // the shown pictures side by side, three to a row
    for (QLabel* p : FPictures)
        FPictureGrid->removeWidget(p);
    int placed = 0;
    for (int i = 0; i < spCount; ++i) {
        FPictures[i]->setVisible(info.Shown[i]);
        if (info.Shown[i]) {
            FPictureGrid->addWidget(FPictures[i], placed / 3, placed % 3);
            ++placed;
        }
    }
    FPictureGrid->setColumnStretch(3, 1);
    FPictures[spMode]->setText(QStr(info.ModeHint));
    FPictures[spMode]->setToolTip(QStr(info.ModeHint));
    FPictures[spTaskSched]->setToolTip(TrQ("Task Scheduler"));
    FPictures[spTaskSched]->setProperty("schedIndex", info.SchedIndex);
    // an inactive slot shows its picture dimmed
    FPictures[spTimeSchedule]->setEnabled(info.SchedulePicture == 4);
    FPictures[spTimeSchedule]->setToolTip(QStr(info.ScheduleHint));
    edDestination->setText(QStr(info.Destination));
    edDestination->setCursorPosition(0);
    edDestination->setToolTip(QStr(info.DestinationHint));
    edDestination->setPlaceholderText(TrQ("Destination:") + QStringLiteral(" ") + QStr(info.Destination));
    edDestination->setAccessibleName(TrQ("Destination:") + QStringLiteral(" ") + QStr(info.Destination));
    laMethod->setText(QStr(info.MethodText));
    laBackupMode->setText(QStr(info.BackupModeText));
    laLastBackup->setText(QStr(info.LastBackupText));
    laLastBackup->setVisible(!info.LastBackupText.empty());
    QStringList lines;
    for (const auto& l : info.NoteLines)
        lines << QStr(l);
    meNote->setPlainText(lines.join(QLatin1Char('\n')));
    meNote->setVisible(!lines.isEmpty());
    if (!lines.isEmpty()) {
        // the note shows all its lines (up to ten, more scroll)
        const QFontMetrics fm(meNote->font());
        const int shown = std::min(static_cast<int>(lines.size()), 10);
        meNote->setFixedHeight(shown * fm.lineSpacing() + 2 * meNote->frameWidth() +
                               static_cast<int>(meNote->document()->documentMargin() * 2) + 4);
    }
    setMinimumWidth(480);
    adjustSize();
}

TModalResult TStartDialog::Execute(const std::string& title, const std::string& taskName,
                                   const TStartTaskInfo& info)
{
    if (!info.Exists) {
        ErrorDialog("Vastrel\r\n" + SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {taskName}));
        return mrCancel;
    }
    Show(title, taskName, info);
    const int result = exec();
    return result == QDialog::Rejected ? mrCancel : result;
}

TModalResult ShowStartDialog(const std::string& title, const std::string& taskName, const TAutoTask* slot,
                             int schedIndex)
{
    if (!GuiAvailable())
        return mrCancel;
    TStartDialog dlg;
    return dlg.Execute(title, taskName, ReadStartTaskInfo(taskName, slot, schedIndex));
}
