#pragma once
// The zip archive name of a run started in the task editor, with the questions the editor asks about
// it before the run: whether to write to the archive on a server, whether to replace an archive that
// already exists, or which name to use when the task has none.

#include <functional>
#include <string>

#include "backup/TaskEditor.h"
#include "backup/TaskSettings.h"

enum TZipNameAsk
{
    zaNone,           // no question: the name is used as it is
    zaConfirmFtp,     // "Write to zip archive: …" (one archive on an FTP server)
    zaConfirmReplace, // the archive exists in the destination folder and would be replaced
    zaEnterName       // the task has no archive name: the user enters one
};

struct TZipNamePlan
{
    TZipNameAsk Ask = zaNone;
    std::string ZipName;  // the run's archive name (empty for zaEnterName)
    std::string Title;    // "Backup to zip archive"
    std::string Question; // the text of the question (the prompt for zaEnterName)
};

// What the editor asks before the run of task. makeZipName gives the run's archive name of a text.
TZipNamePlan PlanZipName(const TTaskSettings& task,
                         const std::function<std::string(const std::string&)>& makeZipName);

// Asks the plan's question; true with zipName set when the run may start. inputName asks for one line
// of text (title, prompt, in/out text) and returns false when cancelled.
bool AskZipName(const TTaskSettings& task, const std::function<std::string(const std::string&)>& makeZipName,
                ITaskEditorDialogs& dialogs,
                const std::function<bool(const std::string&, const std::string&, std::string&)>& inputName,
                std::string& zipName);
