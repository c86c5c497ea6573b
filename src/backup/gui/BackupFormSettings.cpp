// The task editor's page "Task settings": the backup method with its zip archive settings, the backup
// mode and archive-bit options, compression and the types never compressed, encryption, and the
// miscellaneous copy options. The option rules (backup/OptionRules.h) decide which of them apply; this
// half shows the task in the controls, hands every change to the rules and shows their states.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "backup/BackupRun.h"
#include "backup/BuFtpDlg.h"
#include "backup/EditorPages.h"
#include "backup/EngineCodes.h"
#include "backup/OptionRules.h"
#include "backup/TaskEditorChecks.h"
#include "backup/ZipRun.h"
#include "backup/gui/BackupForm.h"
#include "backup/gui/BackupFormPages.h"
#include "backup/gui/ConfirmDeleteDlg.h"
#include "backup/gui/EditorDialogs.h"
#include "backup/gui/TimeCompareDlg.h"
#include "foundation/QvUtilsDest.h"
#include "foundation/QvUtilsTexts.h"
#include "foundation/WinApiUtils.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/PhDlg.h"
#include "foundation/gui/SelectFromListDlg.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "foundation/gui/WinUtils.h"
#include "rtl/Gettext.h"

namespace {

const char* const ZipSizeItems[] = {N_("unlimited"), "10 MiB", "100 MiB", "250 MiB",
                                    "650 MiB",       "2 GiB",  "4 GiB"};

} // namespace

// ------------------------------------------------------------------------------------------------
// Controls

void TBackupForm::CreateSettingsControls()
{
    auto* grid = new QGridLayout(tsSettings);

    // Backup method: two pages of radio buttons.
    gbMethod = Named(new QGroupBox(tsSettings), "gbMethod");
    gbDestMode = gbMethod;
    auto* methodLayout = new QVBoxLayout(gbMethod);
    auto* pageRow = new QHBoxLayout;
    rbSingle = Named(new QRadioButton(gbMethod), "rbSingle");
    rbZip = Named(new QRadioButton(gbMethod), "rbZip");
    pageRow->addWidget(rbSingle);
    pageRow->addWidget(rbZip);
    pageRow->addStretch(1);
    methodLayout->addLayout(pageRow);
    pcMethod = Named(new QStackedWidget(gbMethod), "pcMethod");
    tsSingle = Named(new QWidget, "tsSingle");
    auto* single = new QVBoxLayout(tsSingle);
    single->setContentsMargins(16, 0, 0, 0);
    rbDrives = Named(new QRadioButton(tsSingle), "rbDrives");
    rbOrigin = Named(new QRadioButton(tsSingle), "rbOrigin");
    rbOneDir = Named(new QRadioButton(tsSingle), "rbOneDir");
    rbRoot = Named(new QRadioButton(tsSingle), "rbRoot");
    for (QRadioButton* b : {rbDrives, rbOrigin, rbOneDir, rbRoot})
        single->addWidget(b);
    single->addStretch(1);
    pcMethod->addWidget(tsSingle);
    tsZip = Named(new QWidget, "tsZip");
    auto* zip = new QVBoxLayout(tsZip);
    zip->setContentsMargins(16, 0, 0, 0);
    rbOneZip = Named(new QRadioButton(tsZip), "rbOneZip");
    rbZipRoot = Named(new QRadioButton(tsZip), "rbZipRoot");
    rbZipDir = Named(new QRadioButton(tsZip), "rbZipDir");
    rbZipOrg = Named(new QRadioButton(tsZip), "rbZipOrg");
    for (QRadioButton* b : {rbOneZip, rbZipRoot, rbZipDir, rbZipOrg})
        zip->addWidget(b);
    zip->addStretch(1);
    pcMethod->addWidget(tsZip);
    methodLayout->addWidget(pcMethod);
    paDriveId = Named(new QLabel(gbMethod), "paDriveId");
    paDriveId->setFocusPolicy(Qt::StrongFocus);
    paDriveId->setFrameShape(QFrame::StyledPanel);
    paDriveId->setCursor(Qt::PointingHandCursor);
    methodLayout->addWidget(paDriveId);

    pnZip = Named(new QWidget(gbMethod), "pnZip");
    auto* zipGrid = new QGridLayout(pnZip);
    zipGrid->setContentsMargins(0, 0, 0, 0);
    auto* laZipName = Named(new QLabel(pnZip), "laZipName");
    ZipNameEdit = Named(new QLineEdit(pnZip), "ZipNameEdit");
    PhZipBtn = Named(new QPushButton(pnZip), "PhZipBtn");
    auto* laZipSize = Named(new QLabel(pnZip), "laZipSize");
    cbZipSize = Named(new QComboBox(pnZip), "cbZipSize");
    cbZipSize->setEditable(true);
    for (size_t i = 0; i < std::size(ZipSizeItems); ++i)
        cbZipSize->addItem(QString());
    laZipName->setBuddy(ZipNameEdit);
    laZipSize->setBuddy(cbZipSize);
    zipGrid->addWidget(laZipName, 0, 0, 1, 2);
    zipGrid->addWidget(ZipNameEdit, 1, 0);
    zipGrid->addWidget(PhZipBtn, 1, 1);
    zipGrid->addWidget(laZipSize, 2, 0, 1, 2);
    zipGrid->addWidget(cbZipSize, 3, 0);
    methodLayout->addWidget(pnZip);
    methodLayout->addStretch(1);
    grid->addWidget(gbMethod, 0, 0);

    // Backup mode and archive bit.
    gbBuMode = Named(new QGroupBox(tsSettings), "gbBuMode");
    auto* modeLayout = new QGridLayout(gbBuMode);
    BuModeCB = Named(new QComboBox(gbBuMode), "BuModeCB");
    for (int i = 0; i < 4; ++i)
        BuModeCB->addItem(QString());
    auto* laArchive = Named(new QLabel(gbBuMode), "laArchive");
    UseArchivCB = Named(new QCheckBox(gbBuMode), "UseArchivCB");
    ResArchivCB = Named(new QCheckBox(gbBuMode), "ResArchivCB");
    cbArchFile = Named(new QCheckBox(gbBuMode), "cbArchFile");
    btnCompare = Named(new QPushButton(gbBuMode), "btnCompare");
    modeLayout->addWidget(BuModeCB, 0, 0, 1, 3);
    modeLayout->addWidget(laArchive, 1, 0);
    modeLayout->addWidget(UseArchivCB, 1, 1);
    modeLayout->addWidget(ResArchivCB, 1, 2);
    modeLayout->addWidget(cbArchFile, 2, 0, 1, 3);
    modeLayout->addWidget(btnCompare, 3, 0, 1, 3, Qt::AlignLeft);
    modeLayout->setColumnStretch(2, 1);
    modeLayout->setRowStretch(4, 1);
    grid->addWidget(gbBuMode, 1, 0);

    // File processing: compression and encryption.
    gbProcess = Named(new QGroupBox(tsSettings), "gbProcess");
    auto* proc = new QVBoxLayout(gbProcess);
    auto* compressRow = new QHBoxLayout;
    cbCompress = Named(new QCheckBox(gbProcess), "cbCompress");
    cbZipCompress = Named(new QCheckBox(gbProcess), "cbZipCompress");
    compressRow->addWidget(cbCompress);
    compressRow->addWidget(cbZipCompress);
    compressRow->addStretch(1);
    proc->addLayout(compressRow);
    auto* typesRow = new QHBoxLayout;
    laNoComp = Named(new QLabel(gbProcess), "laNoComp");
    TypBtn = Named(new QPushButton(gbProcess), "TypBtn");
    typesRow->addWidget(laNoComp, 1);
    typesRow->addWidget(TypBtn);
    proc->addLayout(typesRow);
    NoCompList = Named(new QListWidget(gbProcess), "NoCompList");
    NoCompList->setFlow(QListView::LeftToRight);
    NoCompList->setWrapping(true);
    NoCompList->setMaximumHeight(ScaleToFormDpi(52, this));
    NoCompList->setSelectionMode(QAbstractItemView::NoSelection);
    proc->addWidget(NoCompList);
    pnCrypt = Named(new QWidget(gbProcess), "pnCrypt");
    auto* crypt = new QGridLayout(pnCrypt);
    crypt->setContentsMargins(0, 0, 0, 0);
    cbEncrypt = Named(new QCheckBox(pnCrypt), "cbEncrypt");
    cbFixPwd = Named(new QCheckBox(pnCrypt), "cbFixPwd");
    btnCryptPassword = Named(new QPushButton(pnCrypt), "btnCryptPassword");
    crypt->addWidget(cbEncrypt, 0, 0, 1, 2);
    crypt->addWidget(cbFixPwd, 1, 0);
    crypt->addWidget(btnCryptPassword, 1, 1, Qt::AlignLeft);
    crypt->setColumnStretch(1, 1);
    proc->addWidget(pnCrypt);
    pnZipEnc = Named(new QWidget(gbProcess), "pnZipEnc");
    auto* zipEnc = new QGridLayout(pnZipEnc);
    zipEnc->setContentsMargins(16, 0, 0, 0);
    auto* laKey = Named(new QLabel(pnZipEnc), "laKeyLength");
    rbEnc128 = Named(new QRadioButton(pnZipEnc), "rbEnc128");
    rbEnc256 = Named(new QRadioButton(pnZipEnc), "rbEnc256");
    rbEncAuto = Named(new QRadioButton(pnZipEnc), "rbEncAuto");
    cbEncNames = Named(new QCheckBox(pnZipEnc), "cbEncNames");
    zipEnc->addWidget(laKey, 0, 0, 1, 3);
    zipEnc->addWidget(rbEnc128, 1, 0);
    zipEnc->addWidget(rbEnc256, 1, 1);
    zipEnc->addWidget(rbEncAuto, 1, 2);
    zipEnc->addWidget(cbEncNames, 2, 0, 1, 3);
    proc->addWidget(pnZipEnc);
    proc->addStretch(1);
    grid->addWidget(gbProcess, 0, 1);

    // Miscellaneous copy options.
    gbOther = Named(new QGroupBox(tsSettings), "gbOther");
    auto* other = new QGridLayout(gbOther);
    cbVerify = Named(new QCheckBox(gbOther), "cbVerify");
    cbCreationTime = Named(new QCheckBox(gbOther), "cbCreationTime");
    cbCopyPerms = Named(new QCheckBox(gbOther), "cbCopyPerms");
    cbAltStreams = Named(new QCheckBox(gbOther), "cbAltStreams");
    cbCopySummary = Named(new QCheckBox(gbOther), "cbCopySummary");
    cbDelDir = Named(new QCheckBox(gbOther), "cbDelDir");
    cbUseVss = Named(new QCheckBox(gbOther), "cbUseVss");
    cbSourceDelete = Named(new QCheckBox(gbOther), "cbSourceDelete");
    int row = 0;
    for (QCheckBox* b : {cbVerify, cbCreationTime, cbCopyPerms, cbAltStreams, cbCopySummary, cbDelDir,
                         cbUseVss, cbSourceDelete})
        other->addWidget(b, row++, 0);
    other->setRowStretch(row, 1);
    grid->addWidget(gbOther, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
}

void TBackupForm::TranslateSettingsTexts()
{
    gbMethod->setTitle(TrQ("Backup method"));
    gbMethod->setToolTip(TrQ("How the source directories are arranged at the destination"));
    rbSingle->setText(TrQ("Separate files"));
    rbZip->setText(TrQ("Zip archive(s)"));
    rbDrives->setText(TrQ("Separate directories for drives") + QStringLiteral(" ") + TrQ("(recommended)"));
    rbOrigin->setText(TrQ("Full original directory structure"));
    rbOneDir->setText(TrQ("One directory without full path"));
    rbRoot->setText(TrQ("Separated by root directory"));
    rbOneZip->setText(TrQ("All files into one zip archive"));
    rbZipRoot->setText(TrQ("Separated by root directory"));
    rbZipDir->setText(TrQ("Separated by drive and subdirectory"));
    rbZipOrg->setText(TrQ("Separated by subdirectory"));
    findChild<QLabel*>(QStringLiteral("laZipName"))->setText(TrQ("Name of zip archive:"));
    findChild<QLabel*>(QStringLiteral("laZipSize"))->setText(TrQ("Maximum size:"));
    PhZipBtn->setText(TrQ("Insert placeholder"));
    cbZipSize->setItemText(0, TrQ(ZipSizeItems[0]));
    for (int i = 1; i < cbZipSize->count(); ++i)
        cbZipSize->setItemText(i, QString::fromLatin1(ZipSizeItems[i]));
    gbBuMode->setTitle(TrQ("Backup mode"));
    const char* const modes[4] = {N_("Update"), N_("Full (new)"), N_("Differential"), N_("Incremental")};
    for (int i = 0; i < 4; ++i)
        BuModeCB->setItemText(i, TrQ(modes[i]));
    findChild<QLabel*>(QStringLiteral("laArchive"))->setText(TrQ("Archive bit:"));
    UseArchivCB->setText(TrQ("Use"));
    ResArchivCB->setText(TrQ("Reset"));
    cbArchFile->setText(TrQ("Only files with archive bit set"));
    btnCompare->setText(TrQ("Comparison settings"));
    gbProcess->setTitle(TrQ("File processing"));
    cbCompress->setText(TrQ("Compress files"));
    cbZipCompress->setText(TrQ("as zip"));
    laNoComp->setText(TrQ("No compression for these types:"));
    TypBtn->setText(TrQ("Select"));
    TypBtn->setToolTip(TrQ("Select file types not to be compressed"));
    NoCompList->setToolTip(TrQ("File types not to be compressed"));
    pnCrypt->setToolTip(TrQ("Settings for encryption"));
    cbEncrypt->setText(TrQ("Encrypt files"));
    cbFixPwd->setText(TrQ("Use fixed password"));
    btnCryptPassword->setText(TrQ("Password"));
    btnCryptPassword->setToolTip(TrQ("Enter fixed password for this task"));
    findChild<QLabel*>(QStringLiteral("laKeyLength"))->setText(TrQ("AES encryption key length"));
    rbEnc128->setText(TrQ("128 bit"));
    rbEnc256->setText(TrQ("256 bit"));
    rbEncAuto->setText(TrQ("Automatic"));
    cbEncNames->setText(TrQ("Encrypt filenames"));
    gbOther->setTitle(TrQ("Miscellaneous"));
    cbVerify->setText(TrQ("Verify copied files"));
    cbCreationTime->setText(TrQ("Copy creation time"));
    cbCopyPerms->setText(TrQ("Copy file permissions"));
    cbAltStreams->setText(TrQ("Copy alternate data streams"));
    cbCopySummary->setText(TrQ("Copy document summary"));
    cbDelDir->setText(TrQ("Delete empty directories at destination"));
    cbUseVss->setText(TrQ("Use Volume Shadow Copy service"));
    cbSourceDelete->setText(TrQ("Delete source files after backup"));
}

// ------------------------------------------------------------------------------------------------
// Showing the task and the rules' states

TOptionStates& TBackupForm::States()
{
    return FOpt->States;
}

TOptionFacts TBackupForm::PageFacts()
{
    // the first source's facts come from a worker thread: a share may take long to answer
    TOptionFacts facts;
    facts.DirCount = Task.Folders.Count();
    facts.SourcesOnOneDrive = SourcesOnOneDrive(Task);
    facts.IsAdmin = IsAdministrator();
    if (!Task.Folders.Empty()) {
        const std::string& first = Task.Folders[0].SPath;
        QuerySourceFacts(first);
        facts.SourcePending = !FSourceKnown || FSourcePath != first;
        if (!facts.SourcePending) {
            facts.SourceType = FSourceFacts.Fs;
            facts.VssAvailable = FSourceFacts.VssAvailable;
        }
    }
    Task.SourcePending = facts.SourcePending;
    return facts;
}

void TBackupForm::RunPageRule(TPageRule rule)
{
    TOptionFacts facts = PageFacts();
    TOptionStates& states = States();
    switch (rule) {
    case prNone:
        break;
    case prOptionStates:
        UpdateOptionStates(Task, facts, states);
        break;
    case prMethodPage:
        UpdateMethodPage(Task, facts, states);
        break;
    case prProcessing:
        UpdateProcessingOptions(Task, facts, states);
        break;
    case prDestination:
        ::ShowDestinationPage(Task, facts, states);
        break;
    case prMethod: {
        const std::string problem = CheckMethodForSources(Task, "", "", -1);
        facts.MethodCheckOk = problem.empty();
        if (!facts.MethodCheckOk)
            FDialogs->ShowError(problem);
        ::ApplyBackupMethod(Task, facts, states);
        break;
    }
    }
    ShowPages();
}

void TBackupForm::PageChanged(TPageRule rule)
{
    RunPageRule(rule);
    SetEditStatus(esChanged);
}

void TBackupForm::ApplyBackupMethodClick()
{
    PageChanged(prMethod);
}

int TBackupForm::GetKeyMode(const std::string& ActPwd) const
{
    return ::GetKeyMode(Task.CryptKeyMode, ActPwd);
}

void TBackupForm::ShowTaskPages()
{
    // a destination to query keeps the file system known so far until the answer comes (a task just
    // loaded has none yet: its options that depend on it keep their ticks meanwhile)
    if (Task.BuFtp || Task.BuZiel.empty()) {
        Task.TargetType = fsNotAvail;
        Task.TargetPending = false;
    }
    // a task just loaded has its folders unchecked and its first source's facts not asked yet; the
    // facts known so far may be stale, the share may answer now
    FSourceKnown = false;
    if (Task.SourcePending) {
        CheckLoadedFolders();
    } else {
        ++FFoldersGeneration;
        FFoldersPending = false;
    }
    States() = NormaliseTask(Task, PageFacts());
    ShowPages();
    QueryDestination();
}

void TBackupForm::ShowPages()
{
    const bool was = FShowingPages;
    const bool busy = Task.UpdateBusy;
    FShowingPages = true;
    Task.UpdateBusy = true;
    // destination
    if (BuZiel->currentText() != QStr(Task.BuZiel))
        BuZiel->setEditText(QStr(Task.BuZiel));
    pcDest->setCurrentWidget(Task.BuFtp ? tsFtp : tsWin);
    laFtpServer->setText(Task.BuFtp ? QStr(GetFtpUrl(Task.FtpPar)) : QString());
    // method
    const bool zipMethod = IsZipMethod(Task.DestMode);
    SetChecked(zipMethod ? rbZip : rbSingle, true);
    pcMethod->setCurrentWidget(zipMethod ? tsZip : tsSingle);
    QRadioButton* const methods[8] = {rbDrives, rbOrigin,  rbOneDir, rbRoot,
                                      rbOneZip, rbZipRoot, rbZipDir, rbZipOrg};
    SetChecked(methods[std::clamp(Task.DestMode, 0, 7)], true);
    if (ZipNameEdit->text() != QStr(Task.ZipNameEdit))
        ZipNameEdit->setText(QStr(Task.ZipNameEdit));
    cbZipSize->setEditText(QStr(ZipSizeText(Task.MaxZipSize, _(ZipSizeItems[0]))));
    // backup mode
    BuModeCB->setCurrentIndex(std::clamp(Task.BuModeCB, 0, 3));
    SetChecked(UseArchivCB, Task.UseArchivCB);
    SetChecked(ResArchivCB, Task.ResArchivCB);
    SetChecked(cbArchFile, Task.cbArchFile);
    // processing
    SetChecked(cbCompress, Task.cbCompress);
    SetChecked(cbZipCompress, Task.cbZipCompress);
    NoCompList->clear();
    for (int i = 0; i < Task.AktNoComp.Count(); ++i)
        NoCompList->addItem(QStr(FileTypeDisplayText(Task.AktNoComp[i])));
    SetChecked(cbEncrypt, Task.cbEncrypt);
    SetChecked(cbFixPwd, Task.cbFixPwd);
    SetChecked(Task.CryptKeyMode == ck128   ? rbEnc128
               : Task.CryptKeyMode == ck256 ? rbEnc256
                                            : rbEncAuto,
               true);
    SetChecked(cbEncNames, Task.cbEncNames);
    // miscellaneous
    SetChecked(cbVerify, Task.cbVerify);
    SetChecked(cbCreationTime, Task.cbCreationTime);
    SetChecked(cbCopyPerms, Task.cbCopyPerms);
    SetChecked(cbAltStreams, Task.cbAltStreams);
    SetChecked(cbCopySummary, Task.cbCopySummary);
    SetChecked(cbDelDir, Task.cbDelDir);
    SetChecked(cbUseVss, Task.cbUseVss);
    SetChecked(cbSourceDelete, Task.cbSourceDelete);
    ShowOptionTask();
    ApplyOptionStates();
    ShowDestinationHint();
    UpdateDriveIdTexts();
    Task.UpdateBusy = busy;
    FShowingPages = was;
}

void TBackupForm::ApplyOptionStates()
{
    const TOptionStates& s = States();
    const bool zipMethod = IsZipMethod(Task.DestMode);
    const bool local = !zipMethod && !Task.BuFtp;
    BuModeCB->setEnabled(s.BuModeEnabled);
    UseArchivCB->setEnabled(s.UseArchivEnabled);
    ResArchivCB->setEnabled(s.ResArchivEnabled);
    ResArchivCB->setVisible(s.ResArchivVisible);
    cbArchFile->setVisible(s.ArchFileVisible);
    btnCompare->setVisible(s.CompareBtnVisible);
    cbZipCompress->setVisible(s.ZipCompressVisible);
    cbVerify->setEnabled(s.VerifyEnabled);
    paDriveId->setEnabled(s.DriveIdEnabled);
    paDriveId->setVisible(s.DriveIdVisible);
    cbCopySummary->setEnabled(s.CopySummaryEnabled);
    cbAltStreams->setEnabled(s.AltStreamsEnabled);
    cbCopyPerms->setEnabled(s.CopyPermsEnabled);
    cbSourceDelete->setEnabled(s.SourceDeleteEnabled);
    cbCreationTime->setEnabled(s.CreationTimeEnabled && local);
    cbUseVss->setEnabled(s.UseVssEnabled);
    cbDelDir->setEnabled(s.DelDirEnabled);
    pnCrypt->setEnabled(s.CryptPanelEnabled);
    cbFixPwd->setEnabled(s.FixPwdEnabled);
    btnCryptPassword->setEnabled(s.PwdBtnEnabled);
    cbEncNames->setEnabled(s.EncNamesEnabled);
    pnZipEnc->setVisible(s.ZipEncPanelVisible);
    UpdatePreviewItems();
    pnZip->setVisible(zipMethod);
    ZipNameEdit->setEnabled(s.ZipNameEnabled);
    PhZipBtn->setEnabled(s.ZipPhBtnEnabled);
    cbCompress->setEnabled(s.CompressEnabled);
    for (QWidget* w :
         {static_cast<QWidget*>(laNoComp), static_cast<QWidget*>(TypBtn), static_cast<QWidget*>(NoCompList)})
        w->setVisible(s.NoCompTypesVisible);
    ApplyOptionPageStates();
}

// ------------------------------------------------------------------------------------------------
// Handlers

void TBackupForm::BindSettingsControls()
{
    // A check box whose state is the setting; rule runs after the change.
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
    auto click = [this](QAbstractButton* b, void (TBackupForm::*handler)()) {
        connect(b, &QAbstractButton::clicked, this, [this, handler] {
            GuardSlot([&] {
                if (!PagesBusy())
                    (this->*handler)();
            });
        });
    };

    // method pages and methods
    auto page = [this](QRadioButton* b, bool zip) {
        connect(b, &QRadioButton::toggled, this, [this, zip](bool on) {
            GuardSlot([&] {
                if (!on || PagesBusy())
                    return;
                if (zip)
                    Task.cbCopySummary = false;
                pcMethod->setCurrentWidget(zip ? tsZip : tsSingle);
                int mode;
                if (!zip)
                    mode = rbRoot->isChecked()     ? 3
                           : rbOneDir->isChecked() ? 2
                           : rbOrigin->isChecked() ? 1
                                                   : 0;
                else
                    mode = rbZipRoot->isChecked()  ? 5
                           : rbZipDir->isChecked() ? 6
                           : rbZipOrg->isChecked() ? 7
                                                   : 4;
                Task.DestMode = mode;
                PageChanged(prMethod);
            });
        });
    };
    page(rbSingle, false);
    page(rbZip, true);
    QRadioButton* const methods[8] = {rbDrives, rbOrigin,  rbOneDir, rbRoot,
                                      rbOneZip, rbZipRoot, rbZipDir, rbZipOrg};
    for (int i = 0; i < 8; ++i)
        connect(methods[i], &QRadioButton::toggled, this, [this, i](bool on) {
            GuardSlot([&] {
                if (!on || PagesBusy())
                    return;
                Task.DestMode = i;
                PageChanged(prMethod);
            });
        });

    // zip archive
    connect(ZipNameEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        GuardSlot([&] {
            if (PagesBusy())
                return;
            Task.ZipNameEdit = StdStr(text);
            if (IsZipMethod(Task.DestMode) && Task.DestMode != BackupMethod::ZipPerRoot)
                Task.UserZipName = Task.ZipNameEdit;
            SetEditStatus(esChanged);
        });
    });
    click(PhZipBtn, &TBackupForm::PhZipBtnClick);
    connect(cbZipSize, &QComboBox::activated, this,
            [this](int index) { GuardSlot([&] { ApplyZipSize(cbZipSize->itemText(index)); }); });
    connect(cbZipSize->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { GuardSlot([&] { ApplyZipSize(cbZipSize->currentText()); }); });

    // backup mode and archive bit
    connect(BuModeCB, &QComboBox::activated, this, [this](int item) {
        GuardSlot([&] {
            if (PagesBusy())
                return;
            ApplyBackupModeItem(Task, item);
            PageChanged(prMethodPage);
        });
    });
    connect(UseArchivCB, &QCheckBox::toggled, this, [this](bool on) {
        GuardSlot([&] {
            if (PagesBusy())
                return;
            Task.UseArchivCB = on;
            if (!on)
                Task.ResArchivCB = Task.cbArchFile = false;
            PageChanged(prMethodPage);
        });
    });
    box(ResArchivCB, &TTaskSettings::ResArchivCB, prMethodPage);
    box(cbArchFile, &TTaskSettings::cbArchFile, prMethodPage);
    click(btnCompare, &TBackupForm::DstBtnClick);

    // compression and encryption
    connect(cbCompress, &QCheckBox::toggled, this, [this](bool on) {
        GuardSlot([&] {
            if (PagesBusy())
                return;
            Task.cbCompress = on;
            Task.cbZipCompress = on;
            PageChanged(prProcessing);
        });
    });
    box(cbZipCompress, &TTaskSettings::cbZipCompress, prMethod);
    click(TypBtn, &TBackupForm::TypBtnClick);
    click(cbEncrypt, &TBackupForm::cbEncryptClick);
    click(cbFixPwd, &TBackupForm::cbFixPwdClick);
    click(btnCryptPassword, &TBackupForm::btnCryptPasswordClick);
    auto key = [this](QRadioButton* b, TCryptKeyMode mode) {
        connect(b, &QRadioButton::toggled, this, [this, mode](bool on) {
            GuardSlot([&] {
                if (!on || PagesBusy())
                    return;
                Task.CryptKeyMode = mode;
                SetEditStatus(esChanged);
            });
        });
    };
    key(rbEnc128, ck128);
    key(rbEnc256, ck256);
    key(rbEncAuto, ckAuto);
    box(cbEncNames, &TTaskSettings::cbEncNames, prNone);

    // miscellaneous
    box(cbVerify, &TTaskSettings::cbVerify, prNone);
    box(cbCreationTime, &TTaskSettings::cbCreationTime, prNone);
    box(cbCopyPerms, &TTaskSettings::cbCopyPerms, prNone);
    box(cbAltStreams, &TTaskSettings::cbAltStreams, prNone);
    box(cbDelDir, &TTaskSettings::cbDelDir, prNone);
    connect(cbCopySummary, &QCheckBox::toggled, this, [this](bool on) {
        GuardSlot([&] {
            if (PagesBusy())
                return;
            Task.cbCopySummary = on;
            if (on && IsZipMethod(Task.DestMode)) {
                Task.DestMode = BackupMethod::DriveFolders;
                PageChanged(prMethod);
            }
            PageChanged(prMethodPage);
        });
    });
    connect(cbUseVss, &QCheckBox::toggled, this, [this](bool on) {
        GuardSlot([&] {
            if (PagesBusy())
                return;
            Task.cbUseVss = on;
            Task.UseVss = on;
            PageChanged(prOptionStates);
        });
    });
    click(cbSourceDelete, &TBackupForm::cbSourceDeleteClick);
}

void TBackupForm::ApplyZipSize(const QString& Text)
{
    if (PagesBusy())
        return;
    const int64_t old = Task.MaxZipSize;
    int64_t size = 0;
    if (!ParseZipSizeText(StdStr(Text), _(ZipSizeItems[0]), size)) {
        Task.MaxZipSize = 0;
        ShowPages();
        FDialogs->ShowError(_("Invalid size value!"));
    } else {
        Task.MaxZipSize = size;
    }
    if (Task.MaxZipSize != old)
        PageChanged(prOptionStates);
    else
        ShowPages();
}

void TBackupForm::PhZipBtnClick()
{
    const std::string ph = SelectPlaceholder(GetBottomRightPos(PhZipBtn), ptTime, "");
    if (ph.empty())
        return;
    ZipNameEdit->insert(QStr(ph));
    Task.ZipNameEdit = Task.UserZipName = StdStr(ZipNameEdit->text());
    ZipNameEdit->setFocus();
    SetEditStatus(esChanged);
}

void TBackupForm::DstBtnClick()
{
    // while a file system is still being asked the automatic choice cannot be shown for sure; the
    // dialog does not wait for a share that may never answer
    const TOptionFacts facts = PageFacts();
    const bool pending = facts.SourcePending || Task.TargetPending || (FDestPending && !Task.BuFtp);
    const bool shown = ShownDstIgnore(Task.DstIgnore, facts.SourceType, Task.TargetType);
    bool ignore = shown;
    int mode = Task.CompareMode;
    int delta = Task.DeltaTime;
    if (!ShowTimeCompareDialogFull(GetTopLeftPos(btnCompare), true, true, HideSizeCompareModes(Task), mode,
                                   delta, ignore))
        return;
    Task.DstIgnore = ChosenDstIgnore(Task.DstIgnore, shown, ignore, pending);
    Task.DeltaTime = delta;
    Task.CompareMode = mode;
    SetEditStatus(esChanged);
}

void TBackupForm::TypBtnClick()
{
    // the list editor shows the entries as the list on the page does
    TStringList list;
    for (int i = 0; i < Task.AktNoComp.Count(); ++i)
        list.Add(FileTypeDisplayText(Task.AktNoComp[i]));
    TStringList defaults;
    defaults.SetCommaText(ProgSettings.CopySettings.NoCompress);
    for (int i = 0; i < defaults.Count(); ++i)
        defaults.SetString(i, FileTypeDisplayText(defaults[i]));
    std::string text;
    if (!SelectFromList(GetTopRightPosOfs(TypBtn, QPoint(20, 0)), _("File types not to be compressed"),
                        _("Type"), "",
                        SelectOption(soEdit) | SelectOption(soMulti) | SelectOption(soNoConfirm), 2, tcLower,
                        defaults.CommaText(), list, text))
        return;
    TStringList types = TTaskSettings::MakeTypeList();
    bool empty = false;
    for (int i = 0; i < list.Count(); ++i) {
        if (list[i].empty() || FileTypeEntryOfText(list[i]) == "<ohne>")
            empty = true;
        else
            types.Add(list[i]);
    }
    if (empty)
        types.Add("<ohne>");
    Task.AktNoComp = types;
    ShowPages();
    SetEditStatus(esChanged);
}

void TBackupForm::cbSourceDeleteClick()
{
    if (FInSourceDelete)
        return;
    FInSourceDelete = true;
    const bool changed = ChooseSourceDelete(
        Task, cbSourceDelete->isChecked(),
        [this](int& delDirs) { return ShowConfirmDeleteDialog(StdStr(windowTitle()), delDirs); },
        [this](const std::string& text) { return FDialogs->AskYesNo(text); });
    FInSourceDelete = false;
    if (changed) {
        ShowTaskCaption();
        PageChanged(prOptionStates);
    } else {
        ShowPages();
    }
}

void TBackupForm::cbEncryptClick()
{
    const bool on = cbEncrypt->isChecked();
    if (!on && !Task.CryptPwd.empty()) {
        if (!FDialogs->AskYesNo(_("Do you really want to disable the encryption?"))) {
            ShowPages();
            return;
        }
        Task.CryptPwd.clear();
    }
    Task.cbEncrypt = on;
    TOptionStates& states = States();
    UpdateEncryptionControls(Task, states);
    if (on && Task.BuFtp && Task.cbCompress && Task.CompareMode > 1)
        Task.CompareMode = 0;
    Task.EncChg = Task.cbZipCompress && (on != (Task.LastCrypt != 0));
    PageChanged(prProcessing);
}

void TBackupForm::cbFixPwdClick()
{
    const bool on = cbFixPwd->isChecked();
    if (!Task.CryptPwd.empty()) {
        std::string typed;
        const bool ok = FDialogs->AskPassword(_("Use fixed password"),
                                              _("Do you really want to remove the password?") + "\r\n" +
                                                  _("Type the current password to confirm the change!"),
                                              typed);
        if (ok && typed != Task.CryptPwd)
            FDialogs->ShowError(_("The entered password is invalid!"));
        if (!ok || typed != Task.CryptPwd) {
            ShowPages();
            return;
        }
    }
    std::string pwd;
    if (on && !FDialogs->AskNewPassword(_("File encryption"), ProgSettings.OtherSettings.MinPwdLength, pwd)) {
        Task.cbFixPwd = false;
        ShowPages();
        return;
    }
    Task.CryptPwd = on ? pwd : std::string();
    Task.cbFixPwd = on;
    PageChanged(prMethodPage);
}

void TBackupForm::btnCryptPasswordClick()
{
    std::string typed;
    if (!FDialogs->AskPassword(_("Use fixed password"),
                               _("Do you really want to change the password?") + "\r\n" +
                                   _("Type the current password to confirm the change!"),
                               typed))
        return;
    if (typed != Task.CryptPwd) {
        FDialogs->ShowError(_("The entered password is invalid!"));
        return;
    }
    std::string pwd;
    if (!FDialogs->AskNewPassword(_("File encryption"), ProgSettings.OtherSettings.MinPwdLength, pwd))
        return;
    Task.CryptPwd = pwd;
    SetEditStatus(esChanged);
}
