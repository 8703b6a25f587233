#include "capture/globals/PollTimer.h"

#include <algorithm>
#include <utility>

namespace capture {

namespace {

struct Timers {
    TimerDriver* driver = nullptr;
    std::vector<PollTimer*> all; // in the order made
};

// Never destroyed: timers of static lifetime leave the list at the program's end.
Timers& timers() {
    static auto* held = new Timers;
    return *held;
}

} // namespace

TimerDriver* SetTimerDriver(TimerDriver* driver) {
    Timers& t = timers();
    const std::vector<PollTimer*> running = RunningTimers();
    if (t.driver)
        for (PollTimer* timer : running)
            t.driver->stopped(*timer);
    TimerDriver* previous = std::exchange(t.driver, driver);
    if (t.driver)
        for (PollTimer* timer : running)
            t.driver->started(*timer);
    return previous;
}

PollTimer::PollTimer(std::string name, int32_t intervalMs, bool enabled)
    : m_name(std::move(name)), m_interval(intervalMs), m_enabled(enabled) {
    timers().all.push_back(this);
    update(false);
}

PollTimer::~PollTimer() {
    Timers& t = timers();
    if (Running() && t.driver)
        t.driver->stopped(*this);
    t.all.erase(std::remove(t.all.begin(), t.all.end(), this), t.all.end());
}

void PollTimer::SetInterval(int32_t ms) {
    const bool was = Running();
    m_interval = ms;
    update(was);
}

void PollTimer::SetEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    const bool was = Running();
    m_enabled = enabled;
    update(was);
}

void PollTimer::update(bool wasRunning) {
    TimerDriver* driver = timers().driver;
    if (!driver)
        return;
    if (wasRunning)
        driver->stopped(*this);
    if (Running())
        driver->started(*this);
}

void PollTimer::fire() {
    if (Running())
        Tick.fire();
}

std::vector<PollTimer*> RunningTimers() {
    std::vector<PollTimer*> running;
    for (PollTimer* timer : timers().all)
        if (timer->Running())
            running.push_back(timer);
    return running;
}

int fireEnabledTimers() {
    int fired = 0;
    for (PollTimer* timer : RunningTimers()) {
        // A tick may stop or destroy other timers: only those still registered and running fire.
        const auto& all = timers().all;
        if (std::find(all.begin(), all.end(), timer) == all.end() || !timer->Running())
            continue;
        timer->fire();
        ++fired;
    }
    return fired;
}

} // namespace capture
