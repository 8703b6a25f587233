// The time the instrument side waits by: tick counts, sleeps and the deadlines of every timed wait
// of this layer come from one process-wide clock, the system's steady clock unless a test puts a
// ManualClock in its place, so that no test waits out a settle time or a time-out in real time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace thread {

using Duration = std::chrono::milliseconds;
using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;
using SystemTime = std::chrono::steady_clock::time_point;

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // The system time at which a wait for `deadline` of this clock ends by itself;
    // SystemTime::max() when only the clock's own movement (watch) can end it.
    virtual SystemTime systemDeadline(TimePoint deadline) const = 0;
    // Calls `wake` after every movement of a clock that moves on its own terms, until the returned
    // subscription is destroyed. The system clock never calls it.
    virtual std::shared_ptr<void> watch(std::function<void()> wake) { return nullptr; }
    // Told by thread::sleep before it waits out `duration`: a simulated clock may move on here.
    virtual void sleeping(Duration duration) {}
};

class SystemClock final : public Clock {
public:
    TimePoint now() const override;
    SystemTime systemDeadline(TimePoint deadline) const override;
};

// A clock that stands still until told to move. Sleeps and timed waits against it end only when
// advance() carries it past their deadline; with advanceOnSleep set, a sleep moves the clock by
// its own duration instead (the sleeper then never blocks).
class ManualClock final : public Clock {
public:
    explicit ManualClock(TimePoint start = TimePoint(Duration(1'000'000)));

    TimePoint now() const override;
    SystemTime systemDeadline(TimePoint deadline) const override;
    std::shared_ptr<void> watch(std::function<void()> wake) override;
    void sleeping(Duration duration) override;

    void advance(Duration by);
    void setAdvanceOnSleep(bool on);
    // Threads now in a timed wait or sleep against this clock.
    int waiters() const;
    // Blocks (in real time, at most `limit`) until exactly `count` threads wait against this
    // clock; false when the limit passed first. Lets a test move the clock once the code under
    // test is waiting (or see that it has left its wait).
    bool awaitWaiters(int count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

private:
    struct Watcher;
    void wakeAll();

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_waitersChanged;
    TimePoint m_now;
    bool m_advanceOnSleep = false;
    std::list<std::shared_ptr<Watcher>> m_watchers;
};

// The process-wide clock (the system clock unless replaced).
std::shared_ptr<Clock> clock();
// Replaces the process-wide clock and returns the previous one; null puts the system clock back.
std::shared_ptr<Clock> setClock(std::shared_ptr<Clock> clock);

// Puts a clock in place for its lifetime.
class ScopedClock {
public:
    explicit ScopedClock(std::shared_ptr<Clock> clock) : m_previous(setClock(std::move(clock))) {}
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
    ~ScopedClock() { setClock(std::move(m_previous)); }

private:
    std::shared_ptr<Clock> m_previous;
};

// Milliseconds of the process-wide clock, wrapping at 2^32 (the system's tick count).
std::uint32_t tickCount();
// Whether the tick count has reached `deadline`, across its wrap.
inline bool tickPassed(std::uint32_t deadline) {
    return std::int32_t(tickCount() - deadline) >= 0;
}
// Waits `duration` of the process-wide clock; sent calls wait meanwhile. A thread of TThread
// that was asked to suspend stops here until it is resumed.
void sleep(Duration duration);
inline void sleep(std::int64_t milliseconds) {
    sleep(Duration(milliseconds));
}

} // namespace thread
