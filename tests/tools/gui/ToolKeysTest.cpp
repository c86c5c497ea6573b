// The keys every window of the tools shares: F1 opens the window's help page, F11 shows the hint of
// the focused control.

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "foundation/QvUtilsFolders.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "support/FakeProgram.h"
#include "support/Sandbox.h"
#include "support/gui/GuiTestUtil.h"
#include "tools/gui/CleanupDialog.h"
#include "tools/gui/ConfirmFilesDlg.h"
#include "tools/gui/ExtViewDlg.h"
#include "tools/gui/RestBakDlg.h"
#include "tools/gui/RestoreDlg.h"
#include "tools/gui/VerifyDialog.h"

namespace {

class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::string& value) : FName(name)
    {
        if (const char* old = std::getenv(name))
            FOld = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (FOld)
            ::setenv(FName, FOld->c_str(), 1);
        else
            ::unsetenv(FName);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* FName;
    std::optional<std::string> FOld;
};

struct KeyCase
{
    const char* window;
    std::function<QDialog*()> make;
    const char* focus; // the control that has the focus for F11
    const char* hint;  // what F11 shows
    const char* help;  // the page F1 opens; nullptr: not looked at
};

class ToolKeysTest : public SandboxTest
{
};

TEST_F(ToolKeysTest, F1OpensTheHelpPageAndF11ShowsTheHintOfTheFocusedControl)
{
    const std::string help = sandbox.Path("help");
    std::filesystem::create_directories(help);
    for (const char* page : {"qve-help.html", "qv-restore.html", "qv-verify.html", "qv-clean.html"})
        std::ofstream(help + "/" + page) << "<html/>";
    std::filesystem::create_directories(sandbox.Path("bin"));
    std::filesystem::create_symlink(FakeProgramPath(), sandbox.Path("bin/xdg-open"));
    ScopedEnv helpDir("VASTREL_HELP_DIR", help);
    ScopedEnv path("PATH", sandbox.Path("bin") + ":" + std::getenv("PATH"));
    ScopedEnv record("VASTREL_FAKE_RECORD", sandbox.Path("runs.txt"));

    const KeyCase cases[] = {
        {"restore", [] { return new TRestoreDialog; }, "btSource", "Select backup directory",
         "qv-restore.html"},
        {"security copies, an edit named by its label", [] { return new TRestBakDialog; }, "edtBakSuffix",
         "Filename suffix", "qv-restore.html#bak"},
        {"security copies, a button", [] { return new TRestBakDialog; }, "btnImport",
         "Import settings from backup task", "qv-restore.html#bak"},
        {"verify", [] { return new TVerifyDialog; }, "bbtStart", "Compare all selected files to source",
         "qv-verify.html"},
        {"cleanup", [] { return new TCleanUpDialog; }, "btFtp", "FTP connection", "qv-clean.html"},
        {"external programs", [] { return new TExternalViewerDialog; }, "edCompare",
         "External program for file comparison:", nullptr},
        {"found files", [] { return new TConfirmFiles; }, "btSettings",
         "Settings for file preview and comparison", nullptr},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.window);
        std::filesystem::remove(sandbox.Path("runs.txt"));
        ClearMsgDialogLog();
        std::unique_ptr<QDialog> dlg(c.make());
        dlg->show();
        QWidget* focus = Find<QWidget>(dlg.get(), c.focus);
        focus->show();
        focus->setFocus();
        ASSERT_EQ(dlg->focusWidget(), focus);

        QueueMsgDialogAnswer(mrOk);
        QTest::keyClick(focus, Qt::Key_F11);
        ASSERT_EQ(MsgDialogLog().size(), 1u);
        EXPECT_EQ(MsgDialogLog()[0].Text, c.hint);

        if (!c.help)
            continue;
        QTest::keyClick(focus, Qt::Key_F1);
        const auto runs = ReadFakeRuns(sandbox.Path("runs.txt"));
        ASSERT_EQ(runs.size(), 1u);
        const std::string topic = c.help;
        const size_t hash = topic.find('#');
        const std::string page = help + "/" + topic.substr(0, hash);
        EXPECT_EQ(runs[0].args.at(1), FileUrl(page) + (hash == std::string::npos ? "" : topic.substr(hash)));
    }
}

} // namespace
