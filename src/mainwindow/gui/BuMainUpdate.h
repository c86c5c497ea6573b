#pragma once
// The main window's side of the update check: the weekly check and the one the user asks for, the
// status window while the user waits, and what a found update leads to - the offer, the download of
// the package and handing it to the desktop, which opens it with its package installer.

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "mainwindow/UpdateCheck.h"

class QTimer;
class TBuMainForm;

class TUpdateHandler : public QObject
{
public:
    // Reads the update settings of the program's configuration file.
    TUpdateHandler(TBuMainForm& program, QObject* parent = nullptr);
    ~TUpdateHandler() override;

    TUpdateControl& Control() { return *FControl; }

    // The manual check ("Check for update ..."): waits with the status window, then reports.
    void CheckForUpdate();
    // The weekly check, when it is due; its outcome is shown only when a newer version exists, and
    // not while a backup shows its progress.
    void CheckUpdateDue();
    // Asks a running check to end.
    void StopUpdateThread();
    bool IsUpdating() const { return FControl->IsUpdating; }
    // False while the status window or a run's progress is shown.
    bool CanShowUpdate() const;
    // The end of a check, on the window's thread.
    void UpdateThreadDone();
    // True while the offer or the download window is shown.
    bool UpdateWindowShown() const;
    // Waits (without blocking the window) for a running check, at most UpdateWaitSteps steps of 100 ms
    // before it is stopped, and for the offer and the download window to close; then runs next.
    void WaitForUpdateEnd(std::function<void()> next);
    int UpdateWaitSteps = 101;

    // What the handler needs from the window and the desktop; tests replace them.
    // True while a run shows its progress.
    std::function<bool()> RunShown;
    // Ends the program so that the package can replace it.
    std::function<void()> EndProgram;
    // Hands a file or web address to the desktop's opener; false when that failed.
    std::function<bool(const std::string& target)> OpenWithDesktop;
    // Asks where the package goes (start folder, proposed name, extension); empty when cancelled.
    std::function<std::string(const std::string& dir, const std::string& name, const std::string& ext)>
        AskSaveFile;
    // Milliseconds without a byte after which a download fails.
    int DownloadTimeoutMs = 30000;

private:
    void OfferUpdate(const std::string& version);
    std::unique_ptr<TUpdateControl> FControl;
    TBuMainForm& FProgram;
    QTimer* FEndPoll;
    bool FHandling = false;
};
