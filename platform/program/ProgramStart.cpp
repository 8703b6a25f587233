#include "platform/program/ProgramStart.h"

#include "platform/uiqt/QtMessageService.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <exception>
#include <iostream>
#include <memory>
#include <utility>

namespace program {

namespace {

// Runs a step once, from the event loop, after the window's first exposure (whose drawing Qt does
// as it handles the exposure), or two seconds on without one. Lives with the window.
class AfterFirstExposure : public QObject {
public:
    AfterFirstExposure(QWindow& window, std::function<void()> rest)
        : QObject(&window), m_window(window), m_rest(std::move(rest)) {
        window.installEventFilter(this);
        // Without an exposure (a window manager that keeps the window hidden) the rest runs all
        // the same.
        QTimer::singleShot(std::chrono::seconds(2), this, [this] { queue(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window && event->type() == QEvent::Expose && m_window.isExposed())
            queue();
        return false;
    }

private:
    void queue() {
        if (m_queued)
            return;
        m_queued = true;
        m_window.removeEventFilter(this);
        QMetaObject::invokeMethod(
            this,
            [this] {
                const std::function<void()> rest = std::move(m_rest);
                deleteLater();
                rest();
            },
            Qt::QueuedConnection);
    }

    QWindow& m_window;
    std::function<void()> m_rest;
    bool m_queued = false;
};

} // namespace

WindowedApplication::WindowedApplication(int& argc, char** argv, const char* name)
    : forms::Application(argc, argv) {
    setApplicationName(name);
    ui::setService(std::make_shared<ui::QtMessageService>());
}

int runWindowedApplication(int& argc, char** argv, const char* name,
                           const std::function<int()>& run) {
    const WindowedApplication app(argc, argv, name);
    try {
        return run();
    } catch (const std::exception& e) {
        std::cerr << name << ": " << e.what() << "\n";
        return 1;
    }
}

std::filesystem::path executableFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

void showOnWholeScreen(QWidget& window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
}

void showOnWholeScreenThen(QWidget& window, std::function<void()> rest) {
    window.winId(); // the native window, whose exposure is watched
    new AfterFirstExposure(*window.windowHandle(), std::move(rest));
    showOnWholeScreen(window);
}

} // namespace program
