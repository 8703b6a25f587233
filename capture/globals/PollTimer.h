// The timers of the capture program's windows (the control panel's Timer1, the main window's
// UnScannedtimer and ScannedTimer, the motion panel's polls, the etch countdown): an interval in
// milliseconds and an enabled switch. While a timer is enabled the process's timer driver calls
// fire() once every interval on the user-interface thread, and fire() raises Tick. The program
// installs a driver of its event loop (forms/QtTimerDriver.h); without one nothing ticks by
// itself and tests fire the timers they mean to (fireEnabledTimers), so no test waits a tick out.
#pragma once

#include "platform/ui/Event.h"

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

class PollTimer;

// Runs enabled timers: told when a timer starts (or its interval changes while it runs) and when
// it stops or goes.
class TimerDriver {
public:
    virtual ~TimerDriver() = default;
    virtual void started(PollTimer& timer) = 0;
    virtual void stopped(PollTimer& timer) = 0;
};

// Installs the driver (null: none) and returns the one it replaces; the timers enabled at that
// moment move over to the new driver. The caller keeps it alive while it is installed.
TimerDriver* SetTimerDriver(TimerDriver* driver);

class PollTimer {
public:
    explicit PollTimer(std::string name, int32_t intervalMs = 0, bool enabled = false);
    ~PollTimer();
    PollTimer(const PollTimer&) = delete;
    PollTimer& operator=(const PollTimer&) = delete;

    const std::string& Name() const { return m_name; }
    int32_t Interval() const { return m_interval; }
    // A new interval restarts the count of an enabled timer; 0 stops it ticking (it stays
    // enabled, as a timer control does).
    void SetInterval(int32_t ms);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);

    // One tick: raises Tick when the timer is enabled with an interval above 0.
    void fire();
    // Whether the driver should run it.
    bool Running() const { return m_enabled && m_interval > 0; }

    ui::Event<> Tick;

private:
    void update(bool wasRunning);

    std::string m_name;
    int32_t m_interval;
    bool m_enabled;
};

// The timers that run now, in the order they were made.
std::vector<PollTimer*> RunningTimers();
// Fires every running timer once (a test's tick of the event loop); the number fired.
int fireEnabledTimers();

} // namespace capture
