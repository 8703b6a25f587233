// Work that a thread does while it waits: for the lifetime of a ScopedWaitService, every wait of
// the thread that made it (OwnerQueue::waitUntil, and so thread::sleep and Event::wait) runs the
// service at least once every interval of the system's time for as long as it waits, never within
// the service itself. A program's user-interface thread lets its window repaint while a server it
// calls waits on the instrument.
#pragma once

#include "platform/thread/Clock.h"

#include <chrono>
#include <functional>
#include <optional>

namespace thread {

class ScopedWaitService {
public:
    ScopedWaitService(std::function<void()> service, std::chrono::milliseconds interval);
    ScopedWaitService(const ScopedWaitService&) = delete;
    ScopedWaitService& operator=(const ScopedWaitService&) = delete;
    ~ScopedWaitService();

private:
    std::function<void()> m_previous;
    std::chrono::milliseconds m_previousInterval;
};

namespace detail {
// For the waits of this layer: when the calling thread's service is next due (none: no service,
// or the thread runs it now), and the service run once.
std::optional<SystemTime> waitServiceDue();
void runWaitService();
} // namespace detail

} // namespace thread
