// A timer of the main window as the executor uses it (UnScannedtimer, ScannedTimer, EtchTimer):
// an interval in ms, an enabled state, a text tag, and the tick it runs. The timer itself keeps
// no time: whoever drives the window's timers (a Qt timer in the program, a test's clock) is told
// of every change through its driver and calls Tick when one is due. Ticks run on the
// user-interface thread, inside the message loop, also while code in a tick lets it run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace capture::run {

class RunTimer {
public:
    RunTimer(std::string name, std::function<void()> onTick, int32_t interval = 0)
        : m_name(std::move(name)), m_onTick(std::move(onTick)), m_interval(interval) {}
    RunTimer(const RunTimer&) = delete;
    RunTimer& operator=(const RunTimer&) = delete;

    const std::string& Name() const { return m_name; }
    bool Enabled() const { return m_enabled; }
    // Enabling (again) starts a new interval, as a window timer does.
    void SetEnabled(bool enabled) {
        m_enabled = enabled;
        changed();
    }
    int32_t Interval() const { return m_interval; }
    void SetInterval(int32_t ms) {
        m_interval = ms;
        changed();
    }
    const std::string& Tag() const { return m_tag; }
    void SetTag(std::string tag) { m_tag = std::move(tag); }

    // The driver is told after every change of the enabled state or the interval; an empty
    // driver leaves the timer undriven.
    void SetDriver(std::function<void(RunTimer&)> driver) { m_driver = std::move(driver); }
    // Runs the tick (the driver calls it while the timer is enabled with an interval above 0).
    void Tick() {
        if (m_onTick)
            m_onTick();
    }

private:
    void changed() {
        if (m_driver)
            m_driver(*this);
    }

    std::string m_name;
    std::function<void()> m_onTick;
    int32_t m_interval = 0;
    bool m_enabled = false;
    std::string m_tag;
    std::function<void(RunTimer&)> m_driver;
};

} // namespace capture::run
