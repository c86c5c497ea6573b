// The task editor's destination: the destination box with its file system and hint, the page of a
// folder or an FTP destination, the share account, the drive identifier of the per-drive methods, and
// the security copies of replaced and synchronised files.
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <functional>

#include "backup/EngineCodes.h"
#include "backup/OptionRules.h"
#include "backup/gui/AccountDlg.h"
#include "backup/gui/BackupForm.h"
#include "backup/gui/BackupFormPages.h"
#include "backup/gui/SuffixDlg.h"
#include "backup/gui/SyncSuffixDlg.h"
#include "backup/gui/WorkerAnswers.h"
#include "foundation/QvUtilsDest.h"
#include "foundation/WinDevUtils.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/TextDlg.h"
#include "foundation/gui/WinUtils.h"
#include "rtl/Gettext.h"

namespace {

// Runs an action when a label is clicked with the left button.
class TClickFilter : public QObject
{
public:
    TClickFilter(QObject* owner, std::function<void()> action) : QObject(owner), FAction(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            GuardSlot([this] { FAction(); });
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> FAction;
};

// Keeps the caret position of the destination box: entering clears it, leaving records it when none
// is recorded, every key release records it.
class TCaretMemory : public QObject
{
public:
    TCaretMemory(QLineEdit* edit, int& tag) : QObject(edit), FTag(tag) { edit->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // nothing once the edit is being destroyed
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
            switch (event->type()) {
            case QEvent::FocusIn:
            case QEvent::Enter:
                FTag = 0;
                break;
            case QEvent::FocusOut:
            case QEvent::Leave:
                if (FTag == 0)
                    FTag = edit->cursorPosition();
                break;
            case QEvent::KeyRelease:
                FTag = edit->cursorPosition();
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int& FTag;
};

// Receives the answers of the destination queries; when it goes with the editor, an answer that
// comes later (a share that hung) is dropped.
class TDestReceiver : public QObject
{
public:
    explicit TDestReceiver(TBackupForm* form) : QObject(form) {}
    TWorkerAnswers Answers{this};
};

TBackupForm::TDestinationFacts QueryDisk(const std::string& path)
{
    TBackupForm::TDestinationFacts facts;
    facts.Fs = GetFileSystem(path);
    GetDestinationText(path, facts.Text);
    if (facts.Fs != fsRemote)
        facts.Volume = GetVolumeName(path);
    return facts;
}

} // namespace

void TBackupForm::SetDestinationProbe(TDestinationProbe probe)
{
    FDestProbe = std::move(probe);
}

void TBackupForm::QueryDestination()
{
    if (Task.BuFtp)
        return;
    const std::string path = Task.BuZiel;
    if (path.empty()) {
        ++FDestGeneration;
        FDestPending = false;
        FDestPath.clear();
        FDestFacts = TDestinationFacts();
        Task.TargetType = fsNotAvail;
        Task.TargetPending = false;
        return;
    }
    if (FDestPending && path == FDestPath)
        return; // already asked: a share that hangs holds one thread, not one per page change
    const int generation = ++FDestGeneration;
    FDestPending = true;
    FDestPath = path;
    FDestFacts = TDestinationFacts();
    if (!FDestReceiver)
        FDestReceiver = new TDestReceiver(this);
    const TDestinationProbe probe = FDestProbe ? FDestProbe : TDestinationProbe(QueryDisk);
    static_cast<TDestReceiver*>(FDestReceiver)
        ->Answers.Run(
            [probe, path] {
                try {
                    return probe(path);
                } catch (...) {
                    return TDestinationFacts(); // a destination that cannot be queried is not available
                }
            },
            [this, generation, path](const TDestinationFacts& facts) {
                GuardSlot([&] { DestinationAnswered(generation, path, facts); });
            });
}

void TBackupForm::DestinationAnswered(int Generation, const std::string& Path, const TDestinationFacts& Facts)
{
    if (Generation != FDestGeneration)
        return; // a later query is under way
    FDestPending = false;
    if (Task.BuFtp || Task.BuZiel != Path) {
        FDestPath.clear(); // the destination changed meanwhile: the answer is not for it
        return;
    }
    FDestFacts = Facts;
    if (Task.TargetType != Facts.Fs || Task.TargetPending) {
        Task.TargetType = Facts.Fs;
        Task.TargetPending = false;
        RunPageRule(prDestination);
    } else {
        ShowDestinationHint();
    }
}

void TBackupForm::InsertDestinationPlaceholder(const std::string& Placeholder)
{
    QLineEdit* edit = BuZiel->lineEdit();
    edit->setCursorPosition(BuZielTag == 0 ? static_cast<int>(edit->text().size()) : BuZielTag);
    edit->insert(QStr(Placeholder));
    BuZielTag = 0;
    BuZiel->setFocus();
}

void TBackupForm::CreateDestControls(QWidget* parent, QBoxLayout* layout)
{
    DestPanel = Named(new QWidget(parent), "DestPanel");
    auto* destLayout = new QHBoxLayout(DestPanel);
    destLayout->setContentsMargins(0, 0, 0, 0);
    pcDest = Named(new QTabWidget(DestPanel), "pcDest");
    tsWin = Named(new QWidget, "tsWin");
    auto* winLayout = new QHBoxLayout(tsWin);
    BuZiel = Named(new QComboBox(tsWin), "BuZiel");
    BuZiel->setEditable(true);
    BuZiel->setInsertPolicy(QComboBox::NoInsert);
    BuZiel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    btnDir = Named(new QPushButton(tsWin), "btnDir");
    btnAccount = Named(new QPushButton(tsWin), "btnAccount");
    winLayout->addWidget(BuZiel, 1);
    winLayout->addWidget(btnDir);
    winLayout->addWidget(btnAccount);
    pcDest->addTab(tsWin, QString());
    tsFtp = Named(new QWidget, "tsFtp");
    auto* ftpLayout = new QHBoxLayout(tsFtp);
    laFtpServer = Named(new QLabel(tsFtp), "laFtpServer");
    laFtpServer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ftpLayout->addWidget(laFtpServer, 1);
    pcDest->addTab(tsFtp, QString());
    destLayout->addWidget(pcDest, 1);
    layout->addWidget(DestPanel);
}

void TBackupForm::TranslateDestTexts()
{
    pcDest->setTabText(0, TrQ("Destination folder"));
    pcDest->setTabText(1, TrQ("FTP server destination"));
    btnDir->setText(TrQ("Select backup destination directory"));
    btnDir->setToolTip(btnDir->text());
    btnAccount->setText(TrQ("Account"));
    btnAccount->setToolTip(TrQ("Connect to network resource using different credentials"));
    BuZiel->setToolTip(TrQ("Backup destination directory"));
}

void TBackupForm::BindDestControls()
{
    connect(BuZiel, &QComboBox::editTextChanged, this, [this](const QString& text) {
        GuardSlot([&] {
            Task.BuZiel = StdStr(text);
            if (!PagesBusy())
                SetEditStatus(esChanged);
        });
    });
    // A destination picked from the list: its file system counts at once.
    connect(BuZiel, &QComboBox::activated, this, [this](int index) {
        GuardSlot([&] {
            if (PagesBusy() || index < 0)
                return;
            Task.BuZiel = StdStr(BuZiel->itemText(index));
            QueryDestination();
            PageChanged(prDestination);
        });
    });
    // A typed destination counts when the page changes.
    connect(pcMain, &QTabWidget::currentChanged, this, [this](int) {
        GuardSlot([&] {
            if (Task.UpdateBusy)
                return;
            QueryDestination();
            RunPageRule(prDestination);
            if (pcMain->currentWidget() == tsOptions)
                ShowOptionPage(FOptionIndex);
        });
    });
    new TCaretMemory(BuZiel->lineEdit(), BuZielTag);
    connect(btnAccount, &QPushButton::clicked, this, [this] { GuardSlot([this] { btnAccountClick(); }); });
    paDriveId->installEventFilter(new TClickFilter(this, [this] { paDriveIdClick(); }));
    paTaskLog->installEventFilter(new TClickFilter(this, [this] {
        pcMain->setCurrentWidget(tsOptions);
        ShowOptionPage(3);
    }));
    paTaskLog->setCursor(Qt::PointingHandCursor);
}

void TBackupForm::ShowDestinationHint()
{
    if (Task.BuFtp) {
        pcDest->setToolTip(TrQ("FTP server destination"));
        return;
    }
    std::string text;
    // the hint of the last answer, when it is for the shown destination
    if (!Task.BuZiel.empty() && !FDestPending && FDestPath == Task.BuZiel) {
        text = FDestFacts.Text;
        if (!FDestFacts.Volume.empty())
            text = _("Destination volume: ") + FDestFacts.Volume + "\n" + text;
    }
    BuZiel->setToolTip(QStr(text.empty() ? _("Backup destination directory") : text));
    pcDest->setToolTip(QString());
}

void TBackupForm::paDriveIdClick()
{
    std::string id = Task.DriveId;
    if (!AskText(GetBottomRightPos(paDriveId), _("Drive identifier"),
                 _("Use ? as placeholder for drive letter"), id))
        return;
    if (id.find('?') == std::string::npos)
        id += '?';
    Task.DriveId = id;
    UpdateDriveIdTexts();
    SetEditStatus(esChanged);
}

void TBackupForm::btnAccountClick()
{
    std::string user = Task.UserAccount;
    std::string pwd = Task.UserPwd;
    if (!ShowAccountDialog(_("Data backup"), _("User account for connection to") + "\r\n" + Task.BuZiel, user,
                           pwd, false, false, 0))
        return;
    Task.UserAccount = user;
    Task.UserPwd = pwd;
    SetEditStatus(esChanged);
}

void TBackupForm::BakNameBtnClick()
{
    const TBakOptions options = Task.BuFtp                              ? boFTP
                                : Task.DestMode == BackupMethod::ZipAll ? boZip
                                                                        : boDefault;
    TSecSettings sec = Task.BakSec;
    if (!ShowSuffixDialog(options, Task.DestMode == BackupMethod::DriveFolders, sec))
        return;
    Task.BakSec = sec;
    SetEditStatus(esChanged);
}

void TBackupForm::SyncNameBtnClick()
{
    TSecSettings sec = Task.SyncSec;
    if (!ShowSyncSuffixDialog(Task.BuFtp, Task.DestMode == BackupMethod::DriveFolders, sec))
        return;
    Task.SyncSec = sec;
    SetEditStatus(esChanged);
}
