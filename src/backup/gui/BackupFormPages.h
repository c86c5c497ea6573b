#pragma once
// The controls of the option list pages of the task editor and the states of the option rules; shared
// by the files that build the editor's destination, settings and option pages.

#include <QAbstractButton>
#include <QObject>
#include <QString>
#include <utility>
#include <vector>

#include "backup/OptionRules.h"
#include "backup/gui/BackupForm.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;
class TRangeEdit;

// Gives a control its object name (the name the tests and the screenshots find it by).
template <typename T> T* Named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Shows a check state; a control already in that state does not run its handlers again.
inline void SetChecked(QAbstractButton* b, bool on)
{
    if (b->isChecked() != on)
        b->setChecked(on);
}

struct TBackupForm::TOptionPageControls : public QObject
{
    explicit TOptionPageControls(QObject* owner) : QObject(owner) {}
    TOptionStates States;
    // 0 task description
    QPlainTextEdit* meDesc = nullptr;
    // 1 task security
    QLineEdit* edTaskPwd = nullptr;
    QLineEdit* edConfPwd = nullptr;
    // 2 log file
    QRadioButton* rbDefLog = nullptr;
    QRadioButton* rbTaskLog = nullptr;
    QLineEdit* edLogname = nullptr;
    QPushButton* btLogPh = nullptr;
    QPushButton* btLogReset = nullptr;
    QCheckBox* cbDelLog = nullptr;
    QLabel* laLogDirCaption = nullptr;
    QLabel* laLogDir = nullptr;
    // 3 log settings
    QRadioButton* rgMode[4] = {};
    QGroupBox* gbLogOptions = nullptr;
    QCheckBox* cbWarning = nullptr;
    QCheckBox* cbPrint = nullptr;
    QCheckBox* cbErrSummary = nullptr;
    QPushButton* bbLogReset = nullptr;
    // 4 file names
    QGroupBox* gbReplMode = nullptr;
    QRadioButton* rbNoRepl = nullptr;
    QRadioButton* rbRepl = nullptr;
    QLineEdit* edReplChar = nullptr;
    QRadioButton* rbChgNot = nullptr;
    QRadioButton* rbChgLower = nullptr;
    QRadioButton* rbChgUpper = nullptr;
    // 5 junctions
    QCheckBox* cbIgnoreJunctions = nullptr;
    QCheckBox* cbJunctions = nullptr;
    QCheckBox* cbFollowJunction = nullptr;
    // 6 copy settings
    QLabel* laBuffer = nullptr;
    TRangeEdit* reBuffer = nullptr;
    QPushButton* btnRestBuf = nullptr;
    QCheckBox* cbUseCache = nullptr;
    // 7 time-out
    TRangeEdit* reTimeout = nullptr;
    TRangeEdit* reTimeoutMax = nullptr;
    // 8 priority
    QRadioButton* rgPriority[5] = {};
    QCheckBox* cbReduceLoad = nullptr;
    // 9 speed
    TRangeEdit* reSpeed = nullptr;
    // 10 .. 14
    QCheckBox* cbTimestamp = nullptr;
    QCheckBox* cbSkipDir = nullptr;
    QCheckBox* cbScanDirs = nullptr;
    QCheckBox* cbNoDisplay = nullptr;
    QCheckBox* cbErrorList = nullptr;
    QCheckBox* cbNoVolume = nullptr;
    // texts of the pages that are re-translated
    std::vector<std::pair<QLabel*, const char*>> Texts;
    bool Loading = false;
};
