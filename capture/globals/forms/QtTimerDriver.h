// The capture program's timers on its Qt event loop: each running PollTimer gets a QTimer of its
// interval on the user-interface thread, whose timeouts fire it. Made once by the program after
// its QApplication, installed for the object's lifetime.
#pragma once

#include "capture/globals/PollTimer.h"

#include <map>
#include <memory>

class QTimer;

namespace capture::globalsforms {

class QtTimerDriver : public TimerDriver {
public:
    QtTimerDriver();
    ~QtTimerDriver() override;
    QtTimerDriver(const QtTimerDriver&) = delete;
    QtTimerDriver& operator=(const QtTimerDriver&) = delete;

    void started(PollTimer& timer) override;
    void stopped(PollTimer& timer) override;

private:
    std::map<PollTimer*, std::unique_ptr<QTimer>> m_timers;
    TimerDriver* m_previous;
};

} // namespace capture::globalsforms
