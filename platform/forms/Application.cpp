/*
 * Passes events on to Qt and sorts what their handlers throw: ordinary errors are reported at
 * once, while those from painting are queued to the event loop, one at a time.
 */
#include "platform/forms/Application.h"

#include "platform/com/Types.h"
#include "platform/forms/ErrorReport.h"

#include <QEvent>
#include <QMetaObject>
#include <exception>

namespace forms {

namespace {

bool isPaint(const QEvent* event) {
    const QEvent::Type type = event->type();
    return type == QEvent::Paint || type == QEvent::UpdateRequest || type == QEvent::UpdateLater;
}

// Rethrows to learn the error's type; what is not a std::exception is reported as E_UNEXPECTED.
void report(const std::exception_ptr& error) noexcept {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        reportUntrapped(e);
    } catch (...) {
        reportUntrapped(E_UNEXPECTED);
    }
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    const bool painting = isPaint(event);
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (painting)
            reportAfterPaint(std::current_exception());
        else
            report(std::current_exception());
    }
    // Reached only after an error, which counts as the event having been handled.
    return true;
}

void Application::reportAfterPaint(std::exception_ptr error) {
    // Further paint errors are dropped while one is waiting or being shown.
    if (m_paintReportPending)
        return;
    m_paintReportPending = true;
    QMetaObject::invokeMethod(
        this,
        [this, error = std::move(error)] {
            // The flag is cleared only after the report returns, so repaints during it can't queue
            // another.
            report(error);
            m_paintReportPending = false;
        },
        Qt::QueuedConnection);
}

} // namespace forms
