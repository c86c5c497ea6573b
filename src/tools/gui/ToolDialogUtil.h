#pragma once
// Small pieces the tools' editors share.

#include <QDate>
#include <QPoint>
#include <QString>
#include <exception>
#include <string>

#include "foundation/BuConsts.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "rtl/DateTime.h"
#include "rtl/Gettext.h"
#include "rtl/SysUtils.h"

class QBoxLayout;
class QPushButton;
class QRadioButton;
class QWidget;

inline QDate ToQDate(TDateTime t)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(t, y, m, d);
    return QDate(y, m, d);
}

inline TDateTime FromQDate(const QDate& q)
{
    TDateTime t = 0;
    if (!TryEncodeDate(q.year(), q.month(), q.day(), t))
        t = Date();
    return t;
}

QRadioButton* NamedRadio(QWidget* parent, const char* name, const char* caption);
QPushButton* NamedButton(QWidget* parent, const char* name, const char* caption, const char* hint = nullptr);

// The task file of a tool's editor (verify, cleanup). TDialog has Settings, LoadedTask, EditStatus,
// Apply(), ShowSettings(), SetEditStatus() and a static ChooseSaveFile; jobName is its task file and saved
// its own settings, kept while a task is loaded to come back when the editor closes.
template <class TDialog, class TSettings> struct TToolTaskFile
{
    TDialog& Dialog;
    std::string& JobName;
    TSettings& Saved;

    // Loads a task file over the current settings; false after saying why it cannot be read.
    template <class TLoad> bool Load(const std::string& fileName, TLoad load)
    {
        Dialog.Apply();
        if (!Dialog.LoadedTask)
            Saved = Dialog.Settings;
        TSettings s = Dialog.Settings;
        try {
            load(fileName, s);
        } catch (const std::exception& e) {
            ErrorDialog(e.what());
            return false;
        }
        Dialog.Settings = s;
        JobName = fileName;
        Dialog.LoadedTask = true;
        Dialog.ShowSettings();
        Dialog.SetEditStatus(esSaved);
        return true;
    }

    template <class TSave> bool Save(const std::string& fileName, TSave save)
    {
        Dialog.Apply();
        JobName = fileName;
        bool ok = true;
        try {
            save(fileName, Dialog.Settings);
        } catch (const std::exception&) {
            ErrorDialog(SafeFormat(_("Error saving task \"%s\"!"), {fileName}));
            ok = false;
        }
        // the editor's own settings come back when it closes, as after loading a task
        if (!Dialog.LoadedTask)
            Saved = Dialog.Settings;
        Dialog.SetEditStatus(esSaved);
        Dialog.LoadedTask = true;
        return ok;
    }

    // Saves under the task's name, or asks for one (title: the chooser's caption).
    void SaveUnderName(const std::string& title)
    {
        if (JobName.empty()) {
            const std::string file = TDialog::ChooseSaveFile(title, "");
            if (!file.empty())
                Dialog.SaveTask(file);
        } else {
            Dialog.SaveTask(JobName);
        }
    }

    // Before the editor closes with changes: 0 go on, 1 go on without a task name, 2 stop (Cancel).
    int AskSave(const std::string& title)
    {
        if (Dialog.EditStatus != esChanged)
            return 0;
        const std::string question =
            JobName.empty() ? title + "?" : SafeFormat(_("Save changed task to \"%s\"?"), {JobName});
        const TModalResult answer = ConfirmYesNoDialogAt(QPoint(-1, -1), question);
        if (answer == mrCancel)
            return 2;
        if (answer == mrYes) {
            SaveUnderName(title);
            return 0;
        }
        if (JobName.empty())
            return 1;
        Dialog.SetEditStatus(esSaved);
        return 0;
    }
};
