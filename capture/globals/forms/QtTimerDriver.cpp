#include "capture/globals/forms/QtTimerDriver.h"

#include "platform/forms/ErrorReport.h"

#include <QTimer>

namespace capture::globalsforms {

QtTimerDriver::QtTimerDriver() : m_previous(SetTimerDriver(this)) {}

QtTimerDriver::~QtTimerDriver() {
    SetTimerDriver(m_previous);
}

void QtTimerDriver::started(PollTimer& timer) {
    auto& qtimer = m_timers[&timer];
    if (!qtimer) {
        qtimer = std::make_unique<QTimer>();
        QObject::connect(qtimer.get(), &QTimer::timeout,
                         [&timer] { forms::runHandler([&timer] { timer.fire(); }); });
    }
    qtimer->start(timer.Interval());
}

void QtTimerDriver::stopped(PollTimer& timer) {
    if (const auto it = m_timers.find(&timer); it != m_timers.end()) {
        // A timer may stop itself inside its own tick: its QTimer goes once the tick is over.
        it->second->stop();
        it->second.release()->deleteLater();
        m_timers.erase(it);
    }
}

} // namespace capture::globalsforms
