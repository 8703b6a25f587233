// The time until a program's main window is first shown, for bench/capture_window_shown.sh: a
// library preloaded into the program as it is shipped (LD_PRELOAD), which, once the program has
// made its application object, watches every window. At the first expose event of a window whose
// title begins with VELTRO_SHOWN_TITLE (in any letter case) it writes the wall-clock time in
// nanoseconds since the epoch on standard output and ends the process at once, so that the script
// measures from its start of the process to the window on the screen. Nothing of the program is
// replaced.
#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

class FirstExpose : public QObject {
public:
    explicit FirstExpose(QString title) : m_title(std::move(title)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Expose || !watched->isWindowType())
            return false;
        const auto* window = static_cast<QWindow*>(watched);
        if (!window->isExposed() || !window->title().startsWith(m_title, Qt::CaseInsensitive))
            return false;
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        std::printf("%lld\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        std::fflush(stdout);
        std::_Exit(0); // the rest of the start and the teardown are not part of the showing
    }

private:
    QString m_title;
};

void startProbe() {
    const char* title = std::getenv("VELTRO_SHOWN_TITLE");
    QCoreApplication::instance()->installEventFilter(
        new FirstExpose(QString::fromUtf8(title ? title : "")));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
