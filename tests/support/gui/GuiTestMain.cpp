// main() of the GUI test programs: one QApplication on the offscreen platform for all tests.
//   <program> [gtest options]          runs the tests
//   <program> --screenshots <folder>   pictures every registered window (support/gui/Screenshots.h)
//   <program> <command> [argument]     runs a command a test registered (support/gui/GuiTestMain.h)
#include "support/gui/GuiTestMain.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "support/WaitFor.h"
#include "support/gui/Screenshots.h"

namespace {
std::map<std::string, std::function<int(const std::string&)>>& Commands()
{
    static std::map<std::string, std::function<int(const std::string&)>> commands;
    return commands;
}
// A modal dialog that stays open this long is one that the test does not answer (an unexpected
// question or error box inside a dialog the test drives): the test fails with its texts and the dialog
// is rejected, so that the test goes on instead of hanging until ctest's time-out. Modal main windows
// (the backup editor, which may run a backup while open) are left alone.
constexpr int UnansweredModalLimitMs = 30000;

void WatchUnansweredModals(QObject* owner)
{
    auto* timer = new QTimer(owner);
    auto watched = std::make_shared<QPointer<QDialog>>();
    auto since = std::make_shared<QElapsedTimer>();
    QObject::connect(timer, &QTimer::timeout, [watched, since] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (modal != watched->data()) {
            *watched = modal;
            since->start();
            return;
        }
        if (!modal || since->elapsed() < UnansweredModalLimitMs)
            return;
        QString texts = modal->windowTitle();
        for (QLabel* label : modal->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty())
                texts += QStringLiteral(" | ") + label->text();
        ADD_FAILURE() << "a modal window that the test does not answer: " << texts.toStdString();
        *watched = nullptr;
        modal->reject();
    });
    timer->start(500);
}
} // namespace

TGuiTestCommand::TGuiTestCommand(const char* option, std::function<int(const std::string& argument)> run)
{
    Commands()[option] = std::move(run);
}

int main(int argc, char** argv)
{
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("VASTREL_SOURCE_DIR", VASTREL_SOURCE_DIR, 1);
    ::setenv("VASTREL_BINARY_DIR", VASTREL_BINARY_DIR, 1);
    std::setlocale(LC_ALL, "");
    if (argc > 1) {
        auto it = Commands().find(argv[1]);
        if (it != Commands().end())
            return it->second(argc > 2 ? argv[2] : "");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // WaitFor keeps timers and queued calls running while a test on the main thread waits.
    SetWaitForIdle([] {
        if (QThread::currentThread() == QApplication::instance()->thread())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    if (argc > 2 && std::string(argv[1]) == "--screenshots") {
        const int n = TakeScreenshots(argv[2]);
        std::printf("%d screenshots in %s\n", n, argv[2]);
        return n > 0 ? 0 : 1;
    }
    WatchUnansweredModals(&app);
    return RUN_ALL_TESTS();
}
