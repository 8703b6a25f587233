#include "platform/thread/Event.h"

#include <algorithm>

namespace thread {

void Event::set() {
    std::vector<std::shared_ptr<OwnerQueue>> waiters;
    {
        const std::lock_guard lock(m_mutex);
        m_signalled = true;
        waiters = m_waiters;
    }
    for (const auto& waiter : waiters)
        waiter->wake();
}

void Event::reset() {
    const std::lock_guard lock(m_mutex);
    m_signalled = false;
}

bool Event::isSet() const {
    const std::lock_guard lock(m_mutex);
    return m_signalled;
}

bool Event::take() {
    const std::lock_guard lock(m_mutex);
    if (!m_signalled)
        return false;
    if (!m_manualReset)
        m_signalled = false;
    return true;
}

bool Event::wait(std::optional<Duration> timeout, Serve serve) {
    if (take())
        return true;
    const std::shared_ptr<OwnerQueue> queue = OwnerQueue::current();
    // Registered before the first look, so that a set in between wakes the wait.
    class Registration {
    public:
        Registration(Event& event, std::shared_ptr<OwnerQueue> waiter)
            : m_event(event), m_waiter(std::move(waiter)) {
            const std::lock_guard lock(m_event.m_mutex);
            m_event.m_waiters.push_back(m_waiter);
        }
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration() {
            const std::lock_guard lock(m_event.m_mutex);
            auto& waiters = m_event.m_waiters;
            waiters.erase(std::find(waiters.begin(), waiters.end(), m_waiter));
        }

    private:
        Event& m_event;
        std::shared_ptr<OwnerQueue> m_waiter;
    };
    const Registration registration(*this, queue);
    std::optional<TimePoint> deadline;
    if (timeout)
        deadline = clock()->now() + *timeout;
    return queue->waitUntil([this] { return take(); }, deadline, serve);
}

} // namespace thread
