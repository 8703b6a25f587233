// The time until a main window is first shown, for bench/window_shown.sh: started as
//   window_shown_bench bare
//   window_shown_bench analysis [<project database>]
//   window_shown_bench complete [<project database>]
// it makes the application as the suite's programs do and shows a bare QMainWindow, or the
// analysis program's main window (frmOmnira, as MirlAnalysis opens and shows it, the part of its
// start-up that runs under the shown window queued behind the first exposure), on the whole
// screen. It writes the wall-clock time in nanoseconds since the epoch on standard output and ends
// at once: at the window's first expose event (bare, analysis), or once the start-up under the
// shown window has ended and the window has drawn what it made (complete), so that the script
// measures from its start of the process to the window on the screen. Run from the program
// folder's copy (bin/), as MirlAnalysis is.
#include "analysis/main/frmOmnira.h"
#include "platform/program/ProgramCommandLine.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace {

// Writes the time and ends the process: the window's teardown is not part of its showing.
[[noreturn]] void writeTimeAndEnd() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::printf("%lld\n", static_cast<long long>(
                              std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    std::fflush(stdout);
    std::_Exit(0);
}

// Ends the process at the first expose event of the window it watches.
class FirstExpose : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
            writeTimeAndEnd();
        return false;
    }
};

// Shows the window as the program does, rest() under it; the first expose ends the process before
// rest() runs unless the time is taken at the end of rest() (complete).
int show(QWidget& window, const std::function<void()>& rest, bool complete) {
    FirstExpose watcher;
    window.winId(); // makes the native window, whose events the watcher sees
    if (!complete)
        window.windowHandle()->installEventFilter(&watcher);
    program::showOnWholeScreenThen(window, [&] {
        rest();
        QApplication::processEvents(); // draws what the start-up made
        writeTimeAndEnd();
    });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode != "bare" && mode != "analysis" && mode != "complete") {
        std::fprintf(stderr,
                     "Usage: window_shown_bench bare|analysis|complete [<project database>]\n");
        return 2;
    }
    const std::string project = argc > 2 ? argv[2] : "";
    int qtArgc = 1;
    return program::runWindowedApplication(qtArgc, argv, "MirlAnalysis", [&] {
        if (mode == "bare") {
            QMainWindow window;
            window.setWindowTitle("bare");
            return show(
                window, [] {}, false);
        }
        const auto window = frmOmnira::Open({program::executableFolder(), project});
        return window ? show(
                            *window, [&window] { window->LoadShown(); }, mode == "complete")
                      : 1;
    });
}
