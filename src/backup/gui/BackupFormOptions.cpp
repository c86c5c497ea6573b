// The task editor's page "Other options": synchronisation, security copies, external programs, the
// mail report, and the list of small option pages whose edits are written back by "Apply changes".
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "backup/EditorPages.h"
#include "backup/EngineCodes.h"
#include "backup/gui/AddProgramsDlg.h"
#include "backup/gui/BackupForm.h"
#include "backup/gui/BackupFormPages.h"
#include "backup/gui/BuMailDlg.h"
#include "backup/gui/EditorDialogs.h"
#include "foundation/PathUtils.h"
#include "foundation/QvUtilsFolders.h"
#include "foundation/QvUtilsNames.h"
#include "foundation/StringUtils.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/NumberEd.h"
#include "foundation/gui/PhDlg.h"
#include "foundation/gui/WinUtils.h"
#include "rtl/Gettext.h"

namespace {

const char* const OptionEntries[] = {
    N_("Task description"),    N_("Task security"),   N_("Log file"),        N_("Log settings"),
    N_("Filename processing"), N_("Junction points"), N_("Copy settings"),   N_("Copy time out"),
    N_("Copy priority"),       N_("Transfer speed"),  N_("Timestamp file"),  N_("Skip directories"),
    N_("Scan directories"),    N_("Status display"),  N_("Removable media"),
};
constexpr int OptionCount = static_cast<int>(std::size(OptionEntries));

const char* const SyncItems[] = {N_("Off"), N_("All files"), N_("Selected files, retain other"),
                                 N_("Selected files, delete other")};
const char* const LogModes[] = {N_("Off"), N_("Short"), N_("Long"), N_("Verbose")};
const char* const Priorities[] = {N_("Normal"), N_("Very low"), N_("Low"), N_("High"), N_("Very high")};

std::string LogFolder()
{
    return GetLogDir();
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Controls

void TBackupForm::CreateOptionControls()
{
    FOpt = new TOptionPageControls(this);
    auto* grid = new QGridLayout(tsOptions);

    gbSync = Named(new QGroupBox(tsOptions), "gbSync");
    auto* sync = new QGridLayout(gbSync);
    cbSync = Named(new QComboBox(gbSync), "cbSync");
    for (size_t i = 0; i < std::size(SyncItems); ++i)
        cbSync->addItem(QString());
    rbSyncBefore = Named(new QRadioButton(gbSync), "rbSyncBefore");
    rbSyncAfter = Named(new QRadioButton(gbSync), "rbSyncAfter");
    cbSyncRecycle = Named(new QCheckBox(gbSync), "cbSyncRecycle");
    sync->addWidget(cbSync, 0, 0, 1, 2);
    sync->addWidget(rbSyncBefore, 1, 0);
    sync->addWidget(rbSyncAfter, 1, 1);
    sync->addWidget(cbSyncRecycle, 2, 0, 1, 2);
    sync->setRowStretch(3, 1);
    grid->addWidget(gbSync, 0, 0);

    gbSecure = Named(new QGroupBox(tsOptions), "gbSecure");
    auto* secure = new QGridLayout(gbSecure);
    KeepBakCB = Named(new QCheckBox(gbSecure), "KeepBakCB");
    BakNameBtn = Named(new QPushButton(gbSecure), "BakNameBtn");
    KeepSyncCB = Named(new QCheckBox(gbSecure), "KeepSyncCB");
    SyncNameBtn = Named(new QPushButton(gbSecure), "SyncNameBtn");
    secure->addWidget(KeepBakCB, 0, 0);
    secure->addWidget(BakNameBtn, 0, 1);
    secure->addWidget(KeepSyncCB, 1, 0);
    secure->addWidget(SyncNameBtn, 1, 1);
    secure->setColumnStretch(0, 1);
    secure->setRowStretch(2, 1);
    grid->addWidget(gbSecure, 0, 1);

    gbExtProg = Named(new QGroupBox(tsOptions), "gbExtProg");
    auto* ext = new QHBoxLayout(gbExtProg);
    cbPreC = Named(new QCheckBox(gbExtProg), "cbPreC");
    cbPostC = Named(new QCheckBox(gbExtProg), "cbPostC");
    ExtBtn = Named(new QPushButton(gbExtProg), "ExtBtn");
    ext->addWidget(cbPreC);
    ext->addWidget(cbPostC);
    ext->addStretch(1);
    ext->addWidget(ExtBtn);
    grid->addWidget(gbExtProg, 1, 0);

    gbMail = Named(new QGroupBox(tsOptions), "gbMail");
    auto* mail = new QHBoxLayout(gbMail);
    cbMail = Named(new QCheckBox(gbMail), "cbMail");
    MailBtn = Named(new QPushButton(gbMail), "MailBtn");
    mail->addWidget(cbMail);
    mail->addStretch(1);
    mail->addWidget(MailBtn);
    grid->addWidget(gbMail, 1, 1);

    gbMisc = Named(new QGroupBox(tsOptions), "gbMisc");
    auto* misc = new QGridLayout(gbMisc);
    lbOptions = Named(new QListWidget(gbMisc), "lbOptions");
    for (int i = 0; i < OptionCount; ++i)
        lbOptions->addItem(QString());
    lbOptions->setMaximumWidth(ScaleToFormDpi(190, this));
    pcOptions = Named(new QStackedWidget(gbMisc), "pcOptions");
    btnApply = Named(new QPushButton(gbMisc), "btnApply");
    misc->addWidget(lbOptions, 0, 0, 2, 1);
    misc->addWidget(pcOptions, 0, 1);
    misc->addWidget(btnApply, 1, 1, Qt::AlignRight);
    misc->setColumnStretch(1, 1);
    grid->addWidget(gbMisc, 2, 0, 1, 2);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    CreateOptionPages();
}

void TBackupForm::CreateOptionPages()
{
    TOptionPageControls& o = *FOpt;
    auto newPage = [this](const char* name) {
        auto* page = Named(new QWidget, name);
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(4, 0, 0, 0);
        pcOptions->addWidget(page);
        return l;
    };
    auto text = [&o](QWidget* parent, const char* name, const char* msgid) {
        auto* label = Named(new QLabel(parent), name);
        label->setWordWrap(true);
        o.Texts.emplace_back(label, msgid);
        return label;
    };
    // A caption beside a control keeps its line.
    auto caption = [&text](QWidget* parent, const char* name, const char* msgid) {
        QLabel* label = text(parent, name, msgid);
        label->setWordWrap(false);
        return label;
    };
    auto check = [](QWidget* parent, const char* name) { return Named(new QCheckBox(parent), name); };
    // A number edit with its up-down buttons in a box of their own (the box goes into the layout).
    auto range = [](QWidget* parent, const char* name, int64_t lo, int64_t hi, int step = 1) {
        auto* box = new QWidget(parent);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* re = Named(new TRangeEdit(box), name);
        re->SetMinValue(lo);
        re->SetMaxValue(hi);
        re->setMaximumWidth(120);
        auto* ud = new TNumUpDown(box);
        ud->setObjectName(QString::fromLatin1(name).replace(0, 2, QStringLiteral("ud")));
        ud->SetAssociate(re);
        ud->Increment = step;
        row->addWidget(re);
        row->addWidget(ud);
        return re;
    };

    // 0 task description
    auto* l = newPage("tsDesc");
    QWidget* p = l->parentWidget();
    l->addWidget(text(p, "laDesc", N_("Description for backup task:")));
    o.meDesc = Named(new QPlainTextEdit(p), "meDesc");
    l->addWidget(o.meDesc, 1);

    // 1 task security
    l = newPage("tsSecurity");
    p = l->parentWidget();
    l->addWidget(text(p, "laSecurity", N_("Protect the task file from overwriting by unauthorized users")));
    auto* pwdGrid = new QGridLayout;
    o.edTaskPwd = Named(new QLineEdit(p), "edTaskPwd");
    o.edConfPwd = Named(new QLineEdit(p), "edConfPwd");
    o.edTaskPwd->setEchoMode(QLineEdit::Password);
    o.edConfPwd->setEchoMode(QLineEdit::Password);
    pwdGrid->addWidget(caption(p, "laTaskPwd", N_("Password:")), 0, 0);
    pwdGrid->addWidget(o.edTaskPwd, 0, 1);
    pwdGrid->addWidget(caption(p, "laConfPwd", N_("Confirm password:")), 1, 0);
    pwdGrid->addWidget(o.edConfPwd, 1, 1);
    l->addLayout(pwdGrid);
    l->addStretch(1);

    // 2 log file
    l = newPage("tsLogFile");
    p = l->parentWidget();
    o.rbDefLog = Named(new QRadioButton(p), "rbDefLog");
    o.rbTaskLog = Named(new QRadioButton(p), "rbTaskLog");
    l->addWidget(o.rbDefLog);
    l->addWidget(o.rbTaskLog);
    auto* nameRow = new QHBoxLayout;
    o.edLogname = Named(new QLineEdit(p), "edLogname");
    o.btLogPh = Named(new QPushButton(p), "btLogPh");
    o.btLogReset = Named(new QPushButton(p), "btLogReset");
    nameRow->addWidget(o.edLogname, 1);
    nameRow->addWidget(o.btLogPh);
    nameRow->addWidget(o.btLogReset);
    l->addLayout(nameRow);
    o.cbDelLog = check(p, "cbDelLog");
    l->addWidget(o.cbDelLog);
    auto* dirRow = new QHBoxLayout;
    o.laLogDirCaption = caption(p, "laLogDirCaption", N_("Directory:"));
    o.laLogDir = Named(new QLabel(p), "laLogDir");
    dirRow->addWidget(o.laLogDirCaption);
    dirRow->addWidget(o.laLogDir, 1);
    l->addLayout(dirRow);
    l->addStretch(1);

    // 3 log settings
    l = newPage("tsLog");
    p = l->parentWidget();
    l->addWidget(text(p, "laLogSettings", N_("Settings for backup log:")));
    auto* logRow = new QHBoxLayout;
    auto* rgMode = Named(new QGroupBox(p), "rgMode");
    auto* modeLayout = new QVBoxLayout(rgMode);
    for (int i = 0; i < 4; ++i) {
        o.rgMode[i] = new QRadioButton(rgMode);
        o.rgMode[i]->setObjectName(QStringLiteral("rgMode%1").arg(i));
        modeLayout->addWidget(o.rgMode[i]);
    }
    o.gbLogOptions = Named(new QGroupBox(p), "gbLogOptions");
    auto* logOpt = new QVBoxLayout(o.gbLogOptions);
    o.cbWarning = check(o.gbLogOptions, "cbWarning");
    o.cbPrint = check(o.gbLogOptions, "cbPrint");
    o.cbErrSummary = check(o.gbLogOptions, "cbErrSummary");
    for (QCheckBox* b : {o.cbWarning, o.cbPrint, o.cbErrSummary})
        logOpt->addWidget(b);
    logOpt->addStretch(1);
    logRow->addWidget(rgMode);
    logRow->addWidget(o.gbLogOptions, 1);
    l->addLayout(logRow);
    o.bbLogReset = Named(new QPushButton(p), "bbLogReset");
    l->addWidget(o.bbLogReset, 0, Qt::AlignLeft);
    l->addStretch(1);

    // 4 file names
    l = newPage("tsFilenames");
    p = l->parentWidget();
    auto* nameGroups = new QHBoxLayout;
    o.gbReplMode = Named(new QGroupBox(p), "gbReplMode");
    auto* repl = new QGridLayout(o.gbReplMode);
    o.rbNoRepl = Named(new QRadioButton(o.gbReplMode), "rbNoRepl");
    o.rbRepl = Named(new QRadioButton(o.gbReplMode), "rbRepl");
    o.edReplChar = Named(new QLineEdit(o.gbReplMode), "edReplChar");
    o.edReplChar->setMaxLength(1);
    o.edReplChar->setMaximumWidth(40);
    repl->addWidget(o.rbNoRepl, 0, 0, 1, 2);
    repl->addWidget(o.rbRepl, 1, 0);
    repl->addWidget(o.edReplChar, 1, 1);
    // the character stands right beside "Replace with"; spare width goes to the right of it
    repl->setColumnStretch(2, 1);
    repl->setRowStretch(2, 1);
    auto* gbCase = Named(new QGroupBox(p), "gbCase");
    auto* caseLayout = new QVBoxLayout(gbCase);
    o.rbChgNot = Named(new QRadioButton(gbCase), "rbChgNot");
    o.rbChgLower = Named(new QRadioButton(gbCase), "rbChgLower");
    o.rbChgUpper = Named(new QRadioButton(gbCase), "rbChgUpper");
    for (QRadioButton* b : {o.rbChgNot, o.rbChgLower, o.rbChgUpper})
        caseLayout->addWidget(b);
    nameGroups->addWidget(o.gbReplMode);
    nameGroups->addWidget(gbCase);
    l->addLayout(nameGroups);
    l->addStretch(1);

    // 5 junctions
    l = newPage("tsJunction");
    p = l->parentWidget();
    o.cbIgnoreJunctions = check(p, "cbIgnoreJunctions");
    o.cbJunctions = check(p, "cbJunctions");
    o.cbFollowJunction = check(p, "cbFollowJunction");
    for (QCheckBox* b : {o.cbIgnoreJunctions, o.cbJunctions, o.cbFollowJunction})
        l->addWidget(b);
    l->addWidget(text(p, "laJunctions",
                      N_("Junctions are symbolic links and mount points inside the source directories.")));
    l->addStretch(1);

    // 6 copy settings
    l = newPage("tsBuffer");
    p = l->parentWidget();
    auto* bufRow = new QHBoxLayout;
    o.laBuffer = Named(new QLabel(p), "laBuffer");
    o.reBuffer = range(p, "reBuffer", MinBufferKiB, MaxBufferKiB(false));
    o.btnRestBuf = Named(new QPushButton(p), "btnRestBuf");
    bufRow->addWidget(o.laBuffer);
    bufRow->addWidget(o.reBuffer->parentWidget());
    bufRow->addWidget(caption(p, "laKiB", N_("KiB")));
    bufRow->addWidget(o.btnRestBuf);
    bufRow->addStretch(1);
    l->addLayout(bufRow);
    o.cbUseCache = check(p, "cbUseCache");
    cbNoAttributes = check(p, "cbNoAttributes");
    l->addWidget(o.cbUseCache);
    l->addWidget(cbNoAttributes);
    l->addStretch(1);

    // 7 time-out
    l = newPage("tsTimeout");
    p = l->parentWidget();
    auto* toGrid = new QGridLayout;
    o.reTimeout = range(p, "reTimeout", 0, 3600, 10);
    o.reTimeoutMax = range(p, "reTimeoutMax", 1, 1000);
    toGrid->addWidget(caption(p, "laTimeout", N_("Detect timeout while copying files after:")), 0, 0);
    toGrid->addWidget(o.reTimeout->parentWidget(), 0, 1);
    toGrid->addWidget(caption(p, "laTimeoutUnit", N_("s")), 0, 2);
    toGrid->addWidget(text(p, "laTimeoutZero", N_("Set to 0 for no timeout detection.")), 1, 0, 1, 3);
    toGrid->addWidget(caption(p, "laTimeoutMax", N_("Number of timeouts to be allowed:")), 2, 0);
    toGrid->addWidget(o.reTimeoutMax->parentWidget(), 2, 1);
    toGrid->setColumnStretch(3, 1);
    l->addLayout(toGrid);
    l->addStretch(1);

    // 8 priority
    l = newPage("tsPriority");
    p = l->parentWidget();
    auto* rgPriority = Named(new QGroupBox(p), "rgPriority");
    auto* prio = new QGridLayout(rgPriority);
    for (int i = 0; i < 5; ++i) {
        o.rgPriority[i] = new QRadioButton(rgPriority);
        o.rgPriority[i]->setObjectName(QStringLiteral("rgPriority%1").arg(i));
        prio->addWidget(o.rgPriority[i], i % 3, i / 3);
    }
    l->addWidget(rgPriority);
    o.cbReduceLoad = check(p, "cbReduceLoad");
    l->addWidget(o.cbReduceLoad);
    l->addStretch(1);

    // 9 speed
    l = newPage("tsSpeed");
    p = l->parentWidget();
    l->addWidget(text(p, "laSpeed", N_("Limit maximum transfer speed during backup to:")));
    auto* speedRow = new QHBoxLayout;
    o.reSpeed = range(p, "reSpeed", 0, 500000);
    speedRow->addWidget(o.reSpeed->parentWidget());
    speedRow->addWidget(caption(p, "laSpeedUnit", N_("kByte/s")));
    speedRow->addStretch(1);
    l->addLayout(speedRow);
    l->addWidget(text(p, "laSpeedZero", N_("Set to 0 to use the maximum available speed.")));
    l->addStretch(1);

    // 10 .. 14: a box and its explanation each
    auto boxPage = [&](const char* page, QCheckBox*& box, const char* name, const char* labelName,
                       const char* explanation) {
        QVBoxLayout* pl = newPage(page);
        QWidget* pp = pl->parentWidget();
        box = check(pp, name);
        pl->addWidget(box);
        if (explanation)
            pl->addWidget(text(pp, labelName, explanation));
        pl->addStretch(1);
        return pl;
    };
    boxPage(
        "tsTimestamp", o.cbTimestamp, "cbTimestamp", "laTimestamp",
        N_("By default, a timestamp file in the destination directory will only be created at alternating "
           "schedules."));
    boxPage("tsSkip", o.cbSkipDir, "cbSkipDir", "laSkip",
            N_("Source directories on drives that are not connected are skipped without an error."));
    boxPage("tsScanDirs", o.cbScanDirs, "cbScanDirs", "laScan",
            N_("The statistics of all source directories are updated before each backup."));
    QVBoxLayout* display = boxPage("tsDisplay", o.cbNoDisplay, "cbNoDisplay", "laDisplay", nullptr);
    o.cbErrorList = check(display->parentWidget(), "cbErrorList");
    display->insertWidget(1, o.cbErrorList);
    display->insertWidget(2, text(display->parentWidget(), "laDisplay",
                                  N_("The computer does not go to sleep while a backup runs.")));
    boxPage("tsMedia", o.cbNoVolume, "cbNoVolume", "laMedia",
            N_("Source directories on removable drives are found by their drive path, not by the name of "
               "their volume."));
}

void TBackupForm::TranslateOptionTexts()
{
    TOptionPageControls& o = *FOpt;
    gbSync->setTitle(TrQ("Synchronize backup directory"));
    for (int i = 0; i < cbSync->count(); ++i)
        cbSync->setItemText(i, TrQ(SyncItems[i]));
    rbSyncBefore->setText(TrQ("Before backup"));
    rbSyncAfter->setText(TrQ("After backup"));
    cbSyncRecycle->setText(TrQ("Use Recycle Bin"));
    gbSecure->setTitle(TrQ("Security backup of old file versions"));
    KeepBakCB->setText(TrQ("During backup"));
    KeepSyncCB->setText(TrQ("During synchronization"));
    BakNameBtn->setText(TrQ("Settings"));
    SyncNameBtn->setText(TrQ("Settings"));
    gbExtProg->setTitle(TrQ("External programs"));
    cbPreC->setText(TrQ("Before backup"));
    cbPostC->setText(TrQ("After backup"));
    ExtBtn->setText(TrQ("Settings"));
    gbMail->setTitle(TrQ("Mail settings"));
    cbMail->setText(TrQ("Send mail after backup"));
    MailBtn->setText(TrQ("Edit"));
    gbMisc->setTitle(TrQ("Miscellaneous"));
    for (int i = 0; i < OptionCount; ++i)
        lbOptions->item(i)->setText(TrQ(OptionEntries[i]));
    btnApply->setText(TrQ("Apply changes"));
    for (const auto& [label, msgid] : o.Texts)
        label->setText(TrQ(msgid));
    o.rbDefLog->setText(TrQ("Use default log file"));
    o.rbTaskLog->setText(TrQ("Use following log file for current task"));
    o.edLogname->setToolTip(TrQ("Name of log file"));
    o.btLogPh->setText(TrQ("Insert placeholder"));
    o.btLogReset->setText(TrQ("Set to name of task"));
    o.cbDelLog->setText(TrQ("Delete previous log entries"));
    findChild<QGroupBox*>(QStringLiteral("rgMode"))->setTitle(TrQ("Mode:"));
    for (int i = 0; i < 4; ++i)
        o.rgMode[i]->setText(TrQ(LogModes[i]));
    o.gbLogOptions->setTitle(TrQ("Options:"));
    o.cbPrint->setText(TrQ("Print automatically after backup"));
    o.cbErrSummary->setText(TrQ("Error summary"));
    o.bbLogReset->setText(TrQ("Set values to global preferences"));
    o.gbReplMode->setTitle(TrQ("Illegal characters in filenames"));
    o.rbNoRepl->setText(TrQ("Do not replace"));
    o.rbRepl->setText(TrQ("Replace with"));
    findChild<QGroupBox*>(QStringLiteral("gbCase"))->setTitle(TrQ("Change filenames on backup"));
    o.rbChgNot->setText(TrQ("No"));
    o.rbChgLower->setText(TrQ("To lower case"));
    o.rbChgUpper->setText(TrQ("To UPPER CASE"));
    o.cbIgnoreJunctions->setText(TrQ("Ignore junctions"));
    o.cbJunctions->setText(TrQ("Include files from junctions"));
    o.cbFollowJunction->setText(TrQ("Use junction paths"));
    o.btnRestBuf->setText(TrQ("Reset to default value"));
    o.cbUseCache->setText(TrQ("Use Windows write cache"));
    cbNoAttributes->setText(TrQ("Do not copy file attributes"));
    findChild<QGroupBox*>(QStringLiteral("rgPriority"))->setTitle(TrQ("Process priority for file copying:"));
    for (int i = 0; i < 5; ++i)
        o.rgPriority[i]->setText(TrQ(Priorities[i]));
    o.cbReduceLoad->setText(TrQ("Reduce CPU usage"));
    o.cbTimestamp->setText(TrQ("Create timestamp file in destination directory at all backup modes"));
    o.cbSkipDir->setText(TrQ("Skip directories on unavailable drives"));
    o.cbScanDirs->setText(TrQ("Scan directories before backup"));
    o.cbNoDisplay->setText(TrQ("Allow the display to be switched off during backup"));
    o.cbErrorList->setText(TrQ("Show list of errors during backup"));
    o.cbNoVolume->setText(TrQ("Do not use volume names for source directories"));
    // captions that depend on the shown values; the edits on the page stay
    o.laBuffer->setText(Task.BuFtp ? TrQ("Size of FTP buffer:") : TrQ("Size of Windows buffer:"));
    o.cbWarning->setText(o.rgMode[1]->isChecked() ? TrQ("Show warnings and detailed error messages")
                                                  : TrQ("Show skipped files in log"));
}

// ------------------------------------------------------------------------------------------------
// Showing the task

void TBackupForm::ShowOptionTask()
{
    cbSync->setCurrentIndex(std::clamp(Task.SyncMode, 0, 3));
    SetChecked(Task.SyncBefore ? rbSyncBefore : rbSyncAfter, true);
    SetChecked(cbSyncRecycle, Task.cbSyncRecycle);
    SetChecked(KeepBakCB, Task.KeepBakCB);
    SetChecked(KeepSyncCB, Task.KeepSyncCB);
    Task.cbPreC = (Task.BuPreCmd.Wait & ProgActive) != 0;
    Task.cbPostC = (Task.BuPostCmd.Wait & ProgActive) != 0;
    SetChecked(cbPreC, Task.cbPreC);
    SetChecked(cbPostC, Task.cbPostC);
    cbPreC->setToolTip(Task.cbPreC ? QStr(Task.BuPreCmd.Command) : QString());
    cbPostC->setToolTip(Task.cbPostC ? QStr(Task.BuPostCmd.Command) : QString());
    Task.cbMail = Task.MailMode != mmNone;
    SetChecked(cbMail, Task.cbMail);
    SetChecked(cbNoAttributes, Task.cbNoAttributes);
}

void TBackupForm::ApplyOptionPageStates()
{
    const TOptionStates& s = States();
    const bool local = !IsZipMethod(Task.DestMode) && !Task.BuFtp;
    const bool group = s.SyncGroupEnabled;
    cbSync->setEnabled(group);
    rbSyncBefore->setEnabled(group && s.SyncBeforeAfterEnabled);
    rbSyncAfter->setEnabled(group && s.SyncBeforeAfterEnabled);
    cbSyncRecycle->setEnabled(group && s.SyncRecycleEnabled);
    KeepBakCB->setEnabled(s.KeepBakEnabled);
    KeepSyncCB->setEnabled(s.KeepSyncEnabled);
    BakNameBtn->setEnabled(s.BakNameBtnEnabled);
    SyncNameBtn->setEnabled(s.SyncNameBtnEnabled);
    FOpt->gbReplMode->setVisible(s.ReplModeVisible);
    cbNoAttributes->setVisible(s.NoAttributesVisible && local);
    if (pcOptions->currentIndex() == 5)
        FOpt->cbFollowJunction->setEnabled(s.FollowJunctionEnabled && FOpt->cbJunctions->isChecked() &&
                                           FOpt->cbJunctions->isEnabled());
}

// ------------------------------------------------------------------------------------------------
// Synchronisation, security copies, programs, mail

void TBackupForm::BindOptionControls()
{
    auto click = [this](QAbstractButton* b, void (TBackupForm::*handler)()) {
        connect(b, &QAbstractButton::clicked, this, [this, handler] {
            GuardSlot([&] {
                if (!PagesBusy())
                    (this->*handler)();
            });
        });
    };
    auto box = [this](QCheckBox* b, bool TTaskSettings::*field, TPageRule rule) {
        connect(b, &QCheckBox::toggled, this, [this, field, rule](bool on) {
            GuardSlot([&] {
                if (PagesBusy())
                    return;
                Task.*field = on;
                PageChanged(rule);
            });
        });
    };
    connect(cbSync, &QComboBox::activated, this, [this](int item) {
        GuardSlot([&] {
            if (!PagesBusy())
                cbSyncChange(item);
        });
    });
    connect(rbSyncBefore, &QRadioButton::toggled, this, [this](bool on) {
        GuardSlot([&] {
            if (PagesBusy())
                return;
            Task.SyncBefore = on;
            SetEditStatus(esChanged);
        });
    });
    box(cbSyncRecycle, &TTaskSettings::cbSyncRecycle, prNone);
    box(KeepBakCB, &TTaskSettings::KeepBakCB, prOptionStates);
    box(KeepSyncCB, &TTaskSettings::KeepSyncCB, prOptionStates);
    click(BakNameBtn, &TBackupForm::BakNameBtnClick);
    click(SyncNameBtn, &TBackupForm::SyncNameBtnClick);
    box(cbNoAttributes, &TTaskSettings::cbNoAttributes, prNone);
    auto program = [this](QCheckBox* b, bool pre) {
        connect(b, &QCheckBox::clicked, this, [this, pre](bool on) {
            GuardSlot([&] {
                if (PagesBusy())
                    return;
                TExternalProg& prog = pre ? Task.BuPreCmd : Task.BuPostCmd;
                if (on) {
                    prog.Wait |= ProgActive;
                    if (prog.Command.empty()) {
                        ExternalProgramsDialog(pre, !pre);
                        return;
                    }
                } else {
                    prog.Wait &= 0x1FFF;
                }
                ShowPages();
                SetEditStatus(esChanged);
            });
        });
    };
    program(cbPreC, true);
    program(cbPostC, false);
    connect(ExtBtn, &QPushButton::clicked, this,
            [this] { GuardSlot([this] { ExternalProgramsDialog(false, false); }); });
    click(cbMail, &TBackupForm::cbMailClick);
    click(MailBtn, &TBackupForm::MailBtnClick);
    BindOptionPages();
}

void TBackupForm::cbSyncChange(int item)
{
    ChooseSyncMode(
        Task, item, [this](const std::string& text) { return FDialogs->AskYesNo(text); }, SyncWarning());
    ShowTaskCaption();
    PageChanged(prOptionStates);
}

void TBackupForm::SetSyncMode(int Mode)
{
    ::SetSyncMode(Task, Mode, SyncWarning());
}

std::function<bool(const std::string&)> TBackupForm::SyncWarning()
{
    // The warning before synchronisation is switched on is shown only on its own page.
    return [this](const std::string& text) {
        return pcMain->currentWidget() != tsOptions || FDialogs->AskYesNo(text);
    };
}

void TBackupForm::ExternalProgramsDialog(bool firstPre, bool firstPost)
{
    TExternalProg pre = Task.BuPreCmd;
    TExternalProg post = Task.BuPostCmd;
    int enc = Task.CmdEnc;
    if (EditExternalPrograms(GetParentDir(Task.ActTaskName), pre, post, enc)) {
        Task.BuPreCmd = pre;
        Task.BuPostCmd = post;
        Task.CmdEnc = enc;
        SetEditStatus(esChanged);
    } else if (firstPre || firstPost) {
        // Cancelled on a first switch-on: the program stays off.
        (firstPre ? Task.BuPreCmd : Task.BuPostCmd).Wait &= 0x1FFF;
    }
    ShowPages();
}

void TBackupForm::cbMailClick()
{
    if (cbMail->isChecked()) {
        if (Task.MailMode == mmNone) {
            TMailMode mode = mmAlways;
            TMailData mailData = Task.MailData;
            if (ShowMailDialog(Mailer, StdStr(laTask->text()), mailData, mode) && mode != mmNone) {
                Task.MailData = mailData;
                Task.MailMode = mode;
                SetEditStatus(esChanged);
            }
        }
    } else {
        Task.MailMode = mmNone;
        SetEditStatus(esChanged);
    }
    ShowPages();
}

void TBackupForm::MailBtnClick()
{
    if (!cbMail->isChecked()) {
        cbMail->click();
        return;
    }
    TMailMode mode = Task.MailMode;
    TMailData mailData = Task.MailData;
    if (!ShowMailDialog(Mailer, StdStr(laTask->text()), mailData, mode))
        return;
    Task.MailData = mailData;
    Task.MailMode = mode;
    ShowPages();
    SetEditStatus(esChanged);
}

// ------------------------------------------------------------------------------------------------
// Option list pages

void TBackupForm::BindOptionPages()
{
    TOptionPageControls& o = *FOpt;
    connect(lbOptions, &QListWidget::currentRowChanged, this, [this](int row) {
        GuardSlot([&] {
            if (!FOpt->Loading && row >= 0)
                ShowOptionPage(row);
        });
    });
    auto changed = [this] {
        if (!FOpt->Loading)
            btnApply->setEnabled(true);
    };
    for (QCheckBox* b : {o.cbWarning, o.cbPrint, o.cbErrSummary, o.cbFollowJunction, o.cbDelLog,
                         o.cbTimestamp, o.cbReduceLoad, o.cbSkipDir, o.cbNoDisplay, o.cbErrorList,
                         o.cbScanDirs, o.cbNoVolume, o.cbUseCache})
        connect(b, &QCheckBox::toggled, this, changed);
    for (QRadioButton* b : {o.rbChgNot, o.rbChgLower, o.rbChgUpper, o.rgPriority[0], o.rgPriority[1],
                            o.rgPriority[2], o.rgPriority[3], o.rgPriority[4]})
        connect(b, &QRadioButton::toggled, this, changed);
    for (QLineEdit* e :
         {static_cast<QLineEdit*>(o.reBuffer), static_cast<QLineEdit*>(o.reTimeoutMax),
          static_cast<QLineEdit*>(o.reSpeed), o.edLogname, o.edTaskPwd, o.edConfPwd, o.edReplChar})
        connect(e, &QLineEdit::textChanged, this, changed);
    connect(o.meDesc, &QPlainTextEdit::textChanged, this, changed);
    connect(o.reTimeout, &QLineEdit::textChanged, this, [this, changed] {
        GuardSlot([&] {
            const bool on = FOpt->reTimeout->Value() != 0;
            FOpt->reTimeoutMax->parentWidget()->setEnabled(on);
            changed();
        });
    });
    for (int i = 0; i < 4; ++i)
        connect(o.rgMode[i], &QRadioButton::clicked, this, [this, i, changed] {
            GuardSlot([&] {
                const int keep = (FOpt->cbPrint->isChecked() ? LogPrint : 0) |
                                 (FOpt->cbErrSummary->isChecked() ? LogErrorSummary : 0);
                ShowLogOptions(i | keep);
                changed();
            });
        });
    connect(o.bbLogReset, &QPushButton::clicked, this, [this, changed] {
        GuardSlot([&] {
            ShowLogOptions(ProgSettings.LogSettings.LogMode);
            changed();
        });
    });
    connect(o.rbNoRepl, &QRadioButton::toggled, this, [this, changed](bool on) {
        FOpt->edReplChar->setEnabled(!on);
        changed();
    });
    connect(o.rbDefLog, &QRadioButton::clicked, this, [this, changed] {
        FOpt->edLogname->clear();
        FOpt->edLogname->setEnabled(false);
        FOpt->btLogPh->setEnabled(false);
        FOpt->cbDelLog->setEnabled(false);
        FOpt->cbDelLog->setChecked(false);
        changed();
    });
    connect(o.rbTaskLog, &QRadioButton::clicked, this, [this, changed] {
        FOpt->edLogname->setEnabled(true);
        FOpt->btLogPh->setEnabled(true);
        FOpt->cbDelLog->setEnabled(true);
        if (FOpt->edLogname->text().isEmpty())
            FOpt->edLogname->setText(QStringLiteral("%taskname%.log"));
        changed();
    });
    connect(o.btLogReset, &QPushButton::clicked, this, [this, changed] {
        FOpt->rbTaskLog->click();
        FOpt->edLogname->setText(QStringLiteral("%taskname%.log"));
        FOpt->edLogname->setFocus();
        changed();
    });
    connect(o.btLogPh, &QPushButton::clicked, this, [this, changed] {
        GuardSlot([&] {
            const std::string ph =
                SelectPlaceholder(GetBottomRightPos(FOpt->btLogPh), Task.BuFtp ? ptOtherLog : ptBuLog, "");
            if (ph.empty())
                return;
            FOpt->edLogname->insert(QStr(ph));
            FOpt->edLogname->setFocus();
            changed();
        });
    });
    connect(o.btnRestBuf, &QPushButton::clicked, this, [this, changed] {
        GuardSlot([&] {
            FOpt->reBuffer->SetMaxValue(MaxBufferKiB(Task.BuFtp));
            const int def =
                Task.BuFtp ? ProgSettings.CopySettings.FTPBufferSize : ProgSettings.CopySettings.BufferSize;
            FOpt->reBuffer->SetValue(ShownBufferKiB(def, Task.BuFtp));
            changed();
        });
    });
    connect(o.cbIgnoreJunctions, &QCheckBox::clicked, this, [this, changed](bool on) {
        FOpt->cbJunctions->setEnabled(!on);
        FOpt->cbJunctions->setChecked(false);
        FOpt->cbFollowJunction->setChecked(false);
        FOpt->cbFollowJunction->setEnabled(false);
        changed();
    });
    connect(o.cbJunctions, &QCheckBox::clicked, this, [this, changed](bool on) {
        FOpt->cbFollowJunction->setEnabled(
            on && !Task.BuFtp &&
            (Task.DestMode == BackupMethod::DriveFolders || Task.DestMode == BackupMethod::ZipDriveFolders));
        if (!FOpt->cbFollowJunction->isEnabled())
            FOpt->cbFollowJunction->setChecked(false);
        changed();
    });
    connect(btnApply, &QPushButton::clicked, this, [this] { GuardSlot([this] { btnApplyClick(); }); });
}

void TBackupForm::ShowOptionPage(int Index)
{
    if (Index < 1 || Index >= OptionCount)
        Index = 0;
    FOptionIndex = Index;
    FOpt->Loading = true;
    lbOptions->setCurrentRow(Index);
    pcOptions->setCurrentIndex(Index);
    LoadOptionPage(Index);
    FOpt->Loading = false;
    btnApply->setEnabled(false);
}

void TBackupForm::ShowLogOptions(int tpm)
{
    TOptionPageControls& o = *FOpt;
    const int level = tpm & LogModeMask;
    o.rgMode[level]->setChecked(true);
    o.cbPrint->setChecked(tpm & LogPrint);
    o.gbLogOptions->setVisible(level > 0);
    o.cbWarning->setVisible(level != 3);
    o.cbWarning->setText(level == 1 ? TrQ("Show warnings and detailed error messages")
                                    : TrQ("Show skipped files in log"));
    o.cbWarning->setChecked(level != 3 && (tpm & LogWarnings));
    o.cbErrSummary->setVisible(level >= 2);
    o.cbErrSummary->setChecked(level >= 2 && (tpm & LogErrorSummary));
}

void TBackupForm::LoadOptionPage(int Index)
{
    TOptionPageControls& o = *FOpt;
    const bool was = o.Loading;
    o.Loading = true;
    switch (Index) {
    case 1:
        o.edTaskPwd->setText(QStr(Task.TaskPwd));
        o.edConfPwd->setText(QStr(Task.TaskPwd));
        break;
    case 2: {
        const bool own = !Task.TaskLogName.empty();
        (own ? o.rbTaskLog : o.rbDefLog)->setChecked(true);
        o.edLogname->setText(QStr(Task.TaskLogName));
        o.edLogname->setEnabled(own);
        o.btLogPh->setEnabled(own);
        o.cbDelLog->setEnabled(own);
        o.cbDelLog->setChecked(own && (Task.TaskProtMode & LogDeletePrevious));
        std::string dir = LogFolder();
        if (own && IsAbsolutePath(ExpandLogPlaceholders(Task.TaskLogName, Task.BuFtp ? "" : Task.BuZiel)))
            dir.clear();
        o.laLogDirCaption->setVisible(!dir.empty());
        o.laLogDir->setVisible(!dir.empty());
        const QString full = QStr(dir);
        // The folder is shortened to the page width once the page has its size.
        const int width = pcOptions->isVisible()
                              ? std::max(40, pcOptions->width() - o.laLogDirCaption->sizeHint().width() - 20)
                              : QWIDGETSIZE_MAX;
        const QString shown = o.laLogDir->fontMetrics().elidedText(full, Qt::ElideMiddle, width);
        o.laLogDir->setText(shown);
        o.laLogDir->setToolTip(shown != full ? full : QString());
        break;
    }
    case 3:
        ShowLogOptions(Task.TaskProtMode);
        break;
    case 4: {
        const int caseMode =
            Task.BuFtp ? static_cast<int>(Task.FtpPar.CaseMode) : static_cast<int>(Task.FnMode);
        (caseMode == 1 ? o.rbChgLower : caseMode == 2 ? o.rbChgUpper : o.rbChgNot)->setChecked(true);
        (Task.ReplMode == cpNot ? o.rbNoRepl : o.rbRepl)->setChecked(true);
        std::string ch;
        utf8::Append(ch, static_cast<char32_t>(Task.ReplChar));
        o.edReplChar->setText(QStr(ch));
        o.edReplChar->setEnabled(Task.ReplMode != cpNot);
        break;
    }
    case 5: {
        o.cbIgnoreJunctions->setChecked(Task.IgnoreJunctions);
        o.cbJunctions->setEnabled(!Task.IgnoreJunctions);
        o.cbJunctions->setChecked(Task.UseJunctions);
        const bool follow =
            Task.UseJunctions && !Task.BuFtp &&
            (Task.DestMode == BackupMethod::DriveFolders || Task.DestMode == BackupMethod::ZipDriveFolders);
        o.cbFollowJunction->setEnabled(follow);
        o.cbFollowJunction->setChecked(follow && Task.FollowJunctions);
        break;
    }
    case 6:
        o.laBuffer->setText(Task.BuFtp ? TrQ("Size of FTP buffer:") : TrQ("Size of Windows buffer:"));
        o.reBuffer->SetMaxValue(MaxBufferKiB(Task.BuFtp));
        o.reBuffer->SetValue(ShownBufferKiB(Task.TaskBufferSize, Task.BuFtp));
        o.cbUseCache->setVisible(!Task.BuFtp);
        o.cbUseCache->setChecked(!Task.NoWriteCache);
        SetChecked(cbNoAttributes, Task.cbNoAttributes);
        break;
    case 7:
        o.reTimeout->SetValue(Task.CopyTimeout);
        o.reTimeoutMax->SetValue(Task.TimeOutMax);
        o.reTimeoutMax->parentWidget()->setEnabled(Task.CopyTimeout != 0);
        break;
    case 8:
        o.rgPriority[PriorityIndex(Task.TaskPriority)]->setChecked(true);
        o.cbReduceLoad->setChecked(!Task.FullSpeed);
        break;
    case 9:
        o.reSpeed->SetValue(Task.MaxRate);
        break;
    case 10:
        o.cbTimestamp->setChecked(Task.WriteTsFile);
        break;
    case 11:
        o.cbSkipDir->setChecked(Task.SkipDir);
        break;
    case 12:
        o.cbScanDirs->setChecked(Task.ScanDirs);
        break;
    case 13:
        o.cbNoDisplay->setChecked(Task.DisplayOff);
        o.cbErrorList->setChecked(Task.ShowErrors);
        break;
    case 14:
        o.cbNoVolume->setChecked(Task.NoVolCheck);
        break;
    default: {
        TStringList lines;
        lines.SetCommaText(Task.TaskNote);
        QStringList text;
        for (int i = 0; i < lines.Count(); ++i)
            text << QStr(lines[i]);
        o.meDesc->setPlainText(text.join(QLatin1Char('\n')));
        break;
    }
    }
    o.Loading = was;
}

void TBackupForm::btnApplyClick()
{
    TOptionPageControls& o = *FOpt;
    switch (FOptionIndex) {
    case 1: {
        const std::string pwd = StdStr(o.edTaskPwd->text());
        switch (TaskPasswordChange(Task.TaskPwd, pwd, StdStr(o.edConfPwd->text()))) {
        case tpcMismatch:
            FDialogs->ShowError(_("Passwords do not match!"));
            o.edTaskPwd->setFocus();
            return;
        case tpcAskCurrent: {
            std::string typed;
            if (!FDialogs->AskPassword(_("Password protection of task file"),
                                       _("Type the current password to confirm the change!"), typed) ||
                typed != Task.TaskPwd) {
                FDialogs->ShowError(_("Unauthorized attempt to change the password!"));
                return;
            }
            Task.TaskPwd = pwd;
            break;
        }
        case tpcStore:
            Task.TaskPwd = pwd;
            break;
        case tpcUnchanged:
            break;
        }
        break;
    }
    case 2:
        if (o.rbDefLog->isChecked()) {
            Task.TaskLogName.clear();
            Task.TaskProtMode &= ~LogDeletePrevious;
        } else {
            const std::string name(utf8::Trim(StdStr(o.edLogname->text())));
            if (name.empty()) {
                FDialogs->ShowError(_("Please enter the name of the log file!"));
                o.edLogname->setFocus();
                return;
            }
            Task.TaskLogName = TaskLogNameToStore(name, LogFolder());
            Task.TaskProtMode = o.cbDelLog->isChecked() ? Task.TaskProtMode | LogDeletePrevious
                                                        : Task.TaskProtMode & ~LogDeletePrevious;
        }
        break;
    case 3: {
        int level = 0;
        for (int i = 0; i < 4; ++i)
            if (o.rgMode[i]->isChecked())
                level = i;
        Task.TaskProtMode = ApplyLogSettings(Task.TaskProtMode, level, o.cbWarning->isChecked(),
                                             o.cbPrint->isChecked(), o.cbErrSummary->isChecked());
        RunPageRule(prMethodPage);
        UpdateTaskControls();
        break;
    }
    case 4: {
        const int caseMode = o.rbChgLower->isChecked() ? 1 : o.rbChgUpper->isChecked() ? 2 : 0;
        if (Task.BuFtp) {
            // the server's names are set in the FTP settings; the replacement group is not shown
            Task.FtpPar.CaseMode = static_cast<TTextChange>(caseMode);
            break;
        }
        if (o.rbRepl->isChecked()) {
            const std::string ch = StdStr(o.edReplChar->text());
            if (ch.empty()) {
                FDialogs->ShowError(_("Please enter the character that replaces illegal characters!"));
                o.edReplChar->setFocus();
                return;
            }
            // a replacement that is itself illegal would make names the destination cannot take
            if (!IsValidFileName(ch)) {
                FDialogs->ShowError(
                    SafeFormat(_("\"%s\" contains invalid characters (%s)!"), {ch, "* ? < > : \" / \\ |"}));
                o.edReplChar->setFocus();
                return;
            }
            char32_t cp = 0;
            utf8::Decode(ch, 0, cp);
            Task.ReplChar = static_cast<int>(cp);
        }
        Task.FnMode = static_cast<TTextChange>(caseMode);
        Task.ReplMode = o.rbNoRepl->isChecked() ? cpNot : cpSimple;
        break;
    }
    case 5:
        Task.IgnoreJunctions = o.cbIgnoreJunctions->isChecked();
        Task.UseJunctions = !Task.IgnoreJunctions && o.cbJunctions->isChecked();
        Task.FollowJunctions = o.cbFollowJunction->isEnabled() && o.cbFollowJunction->isChecked();
        // the sub-folder tree of the current source shows the junctions as the task now treats them
        ShowCurrentSelection(false, false, true);
        break;
    case 6:
        if (!o.reBuffer->CheckRange())
            return;
        Task.TaskBufferSize = static_cast<int>(o.reBuffer->Value() * 1024);
        Task.NoWriteCache = !o.cbUseCache->isChecked();
        break;
    case 7:
        if (!o.reTimeout->CheckRange() || !o.reTimeoutMax->CheckRange())
            return;
        Task.CopyTimeout = static_cast<int>(o.reTimeout->Value());
        Task.TimeOutMax = static_cast<int>(o.reTimeoutMax->Value());
        break;
    case 8:
        for (int i = 0; i < 5; ++i)
            if (o.rgPriority[i]->isChecked())
                Task.TaskPriority = PriorityOfIndex(i);
        Task.FullSpeed = !o.cbReduceLoad->isChecked();
        break;
    case 9:
        if (!o.reSpeed->CheckRange())
            return;
        Task.MaxRate = static_cast<int>(o.reSpeed->Value());
        break;
    case 10:
        Task.WriteTsFile = o.cbTimestamp->isChecked();
        break;
    case 11:
        Task.SkipDir = o.cbSkipDir->isChecked();
        break;
    case 12:
        Task.ScanDirs = o.cbScanDirs->isChecked();
        break;
    case 13:
        Task.DisplayOff = o.cbNoDisplay->isChecked();
        if (o.cbErrorList->isChecked() && !Task.ShowErrors)
            Task.TaskProtMode |= LogErrorSummary;
        Task.ShowErrors = o.cbErrorList->isChecked();
        break;
    case 14:
        Task.NoVolCheck = o.cbNoVolume->isChecked();
        break;
    default: {
        TStringList lines;
        for (const QString& line : o.meDesc->toPlainText().split(QLatin1Char('\n')))
            lines.Add(StdStr(line));
        Task.TaskNote = lines.CommaText();
        ShowTaskCaption();
        break;
    }
    }
    SetEditStatus(esChanged);
    btnApply->setEnabled(false);
}
