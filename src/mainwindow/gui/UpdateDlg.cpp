#include "mainwindow/gui/UpdateDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "foundation/InitProg.h"
#include "rtl/SysUtils.h"

namespace {

TUpdateDialog* CurrentDialog = nullptr;

} // namespace

TUpdateDialog::TUpdateDialog(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("UpdateDialog"));
    setWindowTitle(TrQ("Vastrel update"));
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);
    laVersion = new QLabel(this);
    laVersion->setObjectName(QStringLiteral("laVersion"));
    QFont bold = laVersion->font();
    bold.setBold(true);
    laVersion->setFont(bold);
    laQuestion = new QLabel(TrQ("Download update from Internet?"), this);
    laQuestion->setObjectName(QStringLiteral("laQuestion"));
    cbDelete = new QCheckBox(TrQ("Delete previous downloads"), this);
    cbDelete->setObjectName(QStringLiteral("cbDelete"));
    cbDelete->setToolTip(TrQ("Delete the packages of older versions in the download folder"));
    auto* gbVerify = new QGroupBox(TrQ("Verify download"), this);
    gbVerify->setObjectName(QStringLiteral("rgVerify"));
    rbNone = new QRadioButton(TrQ("No"), gbVerify);
    rbNone->setObjectName(QStringLiteral("rbNone"));
    rbMd5 = new QRadioButton(TrQ("Using MD5"), gbVerify);
    rbMd5->setObjectName(QStringLiteral("rbMd5"));
    rbSha256 = new QRadioButton(TrQ("Using SHA256"), gbVerify);
    rbSha256->setObjectName(QStringLiteral("rbSha256"));
    auto* verify = new QHBoxLayout(gbVerify);
    verify->addWidget(rbNone);
    verify->addWidget(rbMd5);
    verify->addWidget(rbSha256);
    verify->addStretch(1);
    gbVerify->setToolTip(TrQ("Compare the downloaded file with the checksum published beside it"));

    btYes = new QPushButton(TrQ("Yes"), this);
    btYes->setObjectName(QStringLiteral("btYes"));
    btYes->setDefault(true);
    btNo = new QPushButton(TrQ("No"), this);
    btNo->setObjectName(QStringLiteral("btNo"));
    btNo->setToolTip(TrQ("Do not offer this version again"));
    btLater = new QPushButton(TrQ("Later"), this);
    btLater->setObjectName(QStringLiteral("btLater"));
    connect(btYes, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(btNo, &QPushButton::clicked, this, [this] { done(mrNo); });
    connect(btLater, &QPushButton::clicked, this, [this] { done(mrCancel); });
    tmClose = new QTimer(this);
    tmClose->setObjectName(QStringLiteral("tmClose"));
    tmClose->setSingleShot(true);
    tmClose->setInterval(10000);
    connect(tmClose, &QTimer::timeout, this, [this] { done(mrCancel); });

    auto* text = new QVBoxLayout;
    text->addWidget(laVersion);
    text->addSpacing(6);
    text->addWidget(laQuestion);
    text->addSpacing(6);
    text->addWidget(cbDelete);
    text->addWidget(gbVerify);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btYes);
    buttons->addWidget(btNo);
    buttons->addWidget(btLater);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addStretch(1);
    layout->addLayout(buttons);
}

TUpdateDialog::~TUpdateDialog()
{
    if (CurrentDialog == this)
        CurrentDialog = nullptr;
}

TUpdateDialog* TUpdateDialog::Current()
{
    return CurrentDialog;
}

TModalResult TUpdateDialog::Execute(const std::string& AVersion, bool ShowNeg, bool AutoClose,
                                    bool& CleanDownload, int& CheckHash)
{
    laVersion->setText(
        QStr(SafeFormat(_("There is an update available to\r\nVastrel Version %s"), {AVersion}))
            .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    btNo->setVisible(ShowNeg);
    cbDelete->setChecked(CleanDownload);
    (CheckHash == 0 ? rbNone : CheckHash == 1 ? rbMd5 : rbSha256)->setChecked(true);
    if (AutoClose)
        tmClose->start();
    CurrentDialog = this;
    const int result = exec();
    CurrentDialog = nullptr;
    tmClose->stop();
    if (result == mrYes) {
        CleanDownload = cbDelete->isChecked();
        CheckHash = rbNone->isChecked() ? 0 : rbMd5->isChecked() ? 1 : 2;
    }
    // closing through the title bar or Esc is "Later"
    return result == mrYes || result == mrNo ? result : mrCancel;
}

TModalResult ShowUpdateDialog(const std::string& AVersion, bool ShowNeg, bool AutoClose, int& CheckHash,
                              bool& CleanDownload)
{
    auto dlg = std::make_unique<TUpdateDialog>();
    return dlg->Execute(AVersion, ShowNeg, AutoClose, CleanDownload, CheckHash);
}

void BringUpdateDialogToFront()
{
    if (TUpdateDialog* dlg = TUpdateDialog::Current(); dlg != nullptr && dlg->isVisible()) {
        dlg->raise();
        dlg->activateWindow();
    }
}
