#include "mainwindow/gui/BuMainUpdate.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <future>

#include "foundation/FileUtilsOps.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/WinExecute.h"
#include "foundation/XlFileUtils.h"
#include "foundation/gui/GuiUtils.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "foundation/gui/StatWind.h"
#include "foundation/gui/WinUtils.h"
#include "mainwindow/BuMain.h"
#include "mainwindow/gui/UpdateDlg.h"
#include "mainwindow/gui/WebUpdateDlg.h"
#include "rtl/DateTime.h"

namespace {

std::string ExtOf(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

std::string StripExt(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string FolderOf(const std::string& file)
{
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// Waits in short steps, keeping the window alive, until done says so.
void WaitProcessing(const std::function<bool()>& done)
{
    while (!done()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
}

bool OpenThroughDesktop(const std::string& target)
{
    try {
        const TProcessHandle process = StartProcess({"xdg-open", target}, "");
        return WaitForProcess(process, 60000, true) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

std::string AskFileName(const std::string& dir, const std::string& name, const std::string& ext)
{
    QFileDialog dlg(nullptr, TrQ("Save as"), QStr(dir + name));
    dlg.setObjectName(QStringLiteral("SaveUpdateDialog"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    if (!ext.empty()) {
        dlg.setDefaultSuffix(QStr(ext));
        dlg.setNameFilters({TrQ("Applications") + QStringLiteral(" (*.") + QStr(ext) + QLatin1Char(')'),
                            TrQ("all") + QStringLiteral(" (*)")});
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::string();
    return StdStr(dlg.selectedFiles().front());
}

} // namespace

TUpdateHandler::TUpdateHandler(TBuMainForm& program, QObject* parent)
    : QObject(parent),
      // without a settings folder (not chosen yet) nothing is read or written
      FControl(std::make_unique<TUpdateControl>(
          program.SettingsDir().empty() ? std::string() : program.SettingsDir() + "Vastrel.cfg")),
      FProgram(program)
{
    setObjectName(QStringLiteral("UpdateHandler"));
    // the program folder's certificate files: the root certificate that signs the update server's
    SetHttpSSLParams(program.Folders().ProgramDir, "vastrelroot.pem", "vastrel.crt", "vastrel.key", "",
                     FControl->SslParams);
    FControl->LoadUpdateSettings(ProgSettings.StartSettings, Date());
    OpenWithDesktop = OpenThroughDesktop;
    AskSaveFile = AskFileName;
    FEndPoll = new QTimer(this);
    FEndPoll->setInterval(200);
    connect(FEndPoll, &QTimer::timeout, this, [this] {
        GuardSlot([this] {
            if (FControl->UpdateThread && FControl->UpdateThread->Finished() && CanShowUpdate() &&
                !FHandling) {
                FEndPoll->stop();
                UpdateThreadDone();
            }
        });
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            BringUpdateDialogToFront();
    });
}

TUpdateHandler::~TUpdateHandler()
{
    FControl->StopUpdateThread();
}

bool TUpdateHandler::CanShowUpdate() const
{
    TStatusWindow* status = StatusWindow();
    return !(status && status->isVisible()) && !(RunShown && RunShown());
}

bool TUpdateHandler::UpdateWindowShown() const
{
    return TUpdateDialog::Current() != nullptr || CurrentDownload() != nullptr;
}

void TUpdateHandler::CheckUpdateDue()
{
    if (FControl->IsUpdating)
        return;
    if (FControl->CheckUpdateDue(ProgSettings.StartSettings, FProgram.Cmd.UpdateCheck, ProgVersion, Date()))
        FEndPoll->start();
}

void TUpdateHandler::CheckForUpdate()
{
    if (FControl->IsUpdating)
        return;
    TStatusWindow* status = StatusWindow();
    status->Stopped = false;
    status->ShowStatus(DefaultFormPos, _("Software update"), _("Searching for program update"), true, 10);
    FControl->StartManualCheck(ProgSettings.StartSettings, ProgVersion, Date());
    TUpdateThread* thread = FControl->UpdateThread.get();
    WaitProcessing([&] { return thread->Finished() || status->Stopped; });
    if (!thread->Finished()) {
        thread->Cancel();
        WaitProcessing([&] { return thread->Finished(); });
    }
    status->hide();
    UpdateThreadDone();
}

void TUpdateHandler::StopUpdateThread()
{
    FControl->StopUpdateThread();
}

void TUpdateHandler::UpdateThreadDone()
{
    TUpdateThread* thread = FControl->UpdateThread.get();
    if (thread == nullptr) {
        FControl->IsUpdating = false;
        return;
    }
    FHandling = true;
    thread->WaitFor();
    if (TStatusWindow* status = StatusWindow(); status && status->isVisible())
        status->hide();
    const TUpdateThread::TUpdateStatus result = thread->UpdateStatus();
    const bool manual = thread->ShowFault();
    if (result == usAvail) {
        OfferUpdate(thread->Version());
    } else if (manual && result == usNotAvail) {
        InfoDialog(_("There is no new update available!"));
    } else if (manual && result == usNoServer) {
        ErrorDialog(std::string(_("Update server is not available!")) + "\r\n" + thread->ErrorMsg());
    }
    FHandling = false;
    if (FControl->UpdateThread.get() == thread)
        FControl->EndCheck();
}

void TUpdateHandler::OfferUpdate(const std::string& version)
{
    TUpdateSettings& s = FControl->Settings;
    const std::string offer =
        SafeFormat(_("There is an update available to\r\nVastrel Version %s"), {version});
    if (FProgram.IsPortable()) {
        // a portable installation is never installed over: the page with the packages is opened
        if (ConfirmDialog(offer + "\r\n" + _("Download updated portable version as zip file?")))
            OpenWithDesktop(UpdateDownloadPage);
        return;
    }
    const bool automatic = !FControl->UpdateThread->ShowFault();
    const TModalResult answer =
        ShowUpdateDialog(version, automatic, FProgram.Cmd.StartTask, s.CheckHash, s.CleanUpDl);
    if (answer == mrNo) {
        FControl->SaveCheckedVersion(version);
        return;
    }
    if (answer != mrYes)
        return; // "Later"

    // where the package is: read while the window stays alive
    TUpdateThread* thread = FControl->UpdateThread.get();
    std::string url, name;
    auto located = std::async(std::launch::async, [&] { return thread->GetDownloadInfo(url, name, ""); });
    WaitProcessing([&] { return located.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    const bool found = located.get();
    std::string file;
    if (found) {
        const std::string ext = ExtOf(name);
        const std::string dir = !s.DownloadDir.empty()
                                    ? s.DownloadDir
                                    : AddPathDelimiter(FProgram.Folders().DocumentsDir) + "Vastrel/Setup/";
        XlForceDirectories(dir);
        file = AskSaveFile(dir, name, ext);
    }
    if (file.empty()) {
        FControl->SaveCheckedVersion(version);
        return;
    }
    s.DownloadDir = FolderOf(file);
    if (s.CleanUpDl && !ExtOf(file).empty())
        DeleteFiles(s.DownloadDir, StripExt(FControl->VerName) + "*." + ExtOf(file));
    std::string error;
    const THttpProxyParams proxy = TUpdateControl::CopyProxyParams(ProgSettings.StartSettings.ProxySettings);
    if (!DownloadFile(SafeFormat(_("Download Vastrel Version %s"), {version}), url, file, error, s.CheckHash,
                      FControl->SslParams, proxy, DownloadTimeoutMs)) {
        ErrorDialog(SafeFormat(_("Error on downloading update (%s)\r\nfrom \"%s\"\r\nto \"%s\""),
                               {error, url, file}));
        FControl->SaveCheckedVersion(version);
        return;
    }
    if (!ConfirmDialog(
            _("Download was successful!\r\nDo you want to proceed with installation of update right now?"))) {
        FControl->SaveCheckedVersion(version);
        return;
    }
    // the desktop opens the package with its installer; the program ends so that it can be replaced
    if (!OpenWithDesktop(file)) {
        ErrorDialog(_("Execution of update failed!"));
        return;
    }
    FControl->SaveCheckedVersion(version);
    FControl->IsUpdating = false;
    FProgram.SetEndAction(dmNone);
    if (EndProgram)
        EndProgram();
}

void TUpdateHandler::WaitForUpdateEnd(std::function<void()> next)
{
    auto* timer = new QTimer(this);
    timer->setInterval(100);
    auto steps = std::make_shared<int>(0);
    connect(timer, &QTimer::timeout, this, [this, timer, steps, next] {
        GuardSlot([&] {
            if (FControl->IsUpdating && !FHandling) {
                if (++*steps <= UpdateWaitSteps)
                    return;
                StopUpdateThread();
                if (FControl->UpdateThread && !FControl->UpdateThread->Finished())
                    return;
            }
            if (FHandling || UpdateWindowShown())
                return;
            timer->stop();
            timer->deleteLater();
            next();
        });
    });
    timer->start();
}
