#include "platform/thread/Clock.h"

#include "platform/thread/OwnerQueue.h"
#include "platform/thread/SuspensionPoint.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace thread {

TimePoint SystemClock::now() const {
    return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

SystemTime SystemClock::systemDeadline(TimePoint deadline) const {
    return deadline;
}

struct ManualClock::Watcher {
    std::function<void()> wake;
};

ManualClock::ManualClock(TimePoint start) : m_now(start) {}

TimePoint ManualClock::now() const {
    const std::lock_guard lock(m_mutex);
    return m_now;
}

SystemTime ManualClock::systemDeadline(TimePoint) const {
    return SystemTime::max();
}

std::shared_ptr<void> ManualClock::watch(std::function<void()> wake) {
    auto watcher = std::make_shared<Watcher>(Watcher{std::move(wake)});
    {
        const std::lock_guard lock(m_mutex);
        m_watchers.push_back(watcher);
    }
    m_waitersChanged.notify_all();
    // The subscription ends the watch; waits hold the clock for longer than their watch.
    return std::shared_ptr<void>(watcher.get(), [this, watcher](void*) {
        {
            const std::lock_guard lock(m_mutex);
            m_watchers.remove(watcher);
        }
        m_waitersChanged.notify_all();
    });
}

void ManualClock::sleeping(Duration duration) {
    bool advanceNow;
    {
        const std::lock_guard lock(m_mutex);
        advanceNow = m_advanceOnSleep;
    }
    if (advanceNow)
        advance(duration);
}

void ManualClock::advance(Duration by) {
    {
        const std::lock_guard lock(m_mutex);
        m_now += std::max(by, Duration(0));
    }
    wakeAll();
}

void ManualClock::setAdvanceOnSleep(bool on) {
    const std::lock_guard lock(m_mutex);
    m_advanceOnSleep = on;
}

int ManualClock::waiters() const {
    const std::lock_guard lock(m_mutex);
    return int(m_watchers.size());
}

bool ManualClock::awaitWaiters(int count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    return m_waitersChanged.wait_for(lock, limit, [&] { return int(m_watchers.size()) == count; });
}

void ManualClock::wakeAll() {
    std::vector<std::shared_ptr<Watcher>> watchers;
    {
        const std::lock_guard lock(m_mutex);
        watchers.assign(m_watchers.begin(), m_watchers.end());
    }
    for (const auto& watcher : watchers)
        watcher->wake();
}

namespace {

struct ClockSlot {
    std::mutex mutex;
    std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
};

// Never destroyed: waits in the destructors of static objects still ask for the clock.
ClockSlot& slot() {
    static ClockSlot* const instance = new ClockSlot;
    return *instance;
}

} // namespace

std::shared_ptr<Clock> clock() {
    ClockSlot& s = slot();
    const std::lock_guard lock(s.mutex);
    return s.clock;
}

std::shared_ptr<Clock> setClock(std::shared_ptr<Clock> clock) {
    if (!clock)
        clock = std::make_shared<SystemClock>();
    ClockSlot& s = slot();
    const std::lock_guard lock(s.mutex);
    return std::exchange(s.clock, std::move(clock));
}

std::uint32_t tickCount() {
    return std::uint32_t(clock()->now().time_since_epoch().count());
}

void sleep(Duration duration) {
    detail::suspensionPoint();
    const std::shared_ptr<Clock> time = clock();
    const TimePoint deadline = time->now() + duration;
    time->sleeping(duration);
    OwnerQueue::current()->waitUntil({}, deadline, Serve::Nothing);
    detail::suspensionPoint();
}

} // namespace thread
