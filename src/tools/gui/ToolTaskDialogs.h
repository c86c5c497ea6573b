#pragma once
// How the program reaches the tools' editors: a new restore, verify or cleanup task or a task file
// opened in its editor, whose "Start" runs it with the program's services. Each routine shows its
// editor modally and returns the task file in use when it closes ("" when there is none).

#include <functional>
#include <string>

#include "backup/EngineInterfaces.h"
#include "backup/TaskLog.h"
#include "backup/VerifyTarget.h"
#include "tools/ConfirmFiles.h"

class QWidget;

// What the editors need of the program.
struct TToolDialogHost
{
    IRunHost& Host;
    IInteraction& Interaction;
    IProgressSink& Progress;
    TRunControl& Control;
    TTaskLog& Log;
    IConfirmFiles& Confirm;
    // Runs work off the window's thread while the window keeps serving events (questions of the run
    // and the progress view); returns its result. Unset: the work runs where it is called.
    std::function<TBuResult(std::function<TBuResult()>)> Run;
    // The settings file that keeps the editors' state ("" keeps none).
    std::string SettingsFile;
};

// buTask: the backup task the new restore task is preset from ("" or a missing file: defaults).
std::string NewRestoreTask(const std::string& buTask, TToolDialogHost& host, QWidget* parent = nullptr);
std::string EditRestoreTask(const std::string& fileName, TToolDialogHost& host, QWidget* parent = nullptr);
std::string NewVerifyTask(TToolDialogHost& host, QWidget* parent = nullptr);
std::string EditVerifyTask(const std::string& fileName, TToolDialogHost& host, QWidget* parent = nullptr);
std::string NewCleanupTask(TToolDialogHost& host, QWidget* parent = nullptr);
std::string EditCleanupTask(const std::string& fileName, TToolDialogHost& host, QWidget* parent = nullptr);
// The verify editor preset to verify the backup of a backup task (the task editor's "Verify backup
// ..."): VerifyBackupDir for a folder or zip backup, VerifyBackupFtp for one on an FTP server.
std::string VerifyBackupDir(const TVerifyBackupRequest& request, TToolDialogHost& host,
                            QWidget* parent = nullptr);
std::string VerifyBackupFtp(const TVerifyBackupRequest& request, TToolDialogHost& host,
                            QWidget* parent = nullptr);

// Put an open restore, verify or cleanup editor at its default position (50, 50); nothing happens
// when none is open.
void ResetRestorePosition();
void ResetVerifyPosition();
void ResetCleanupPosition();
