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
    {
        const std::lock_guard lock(m_mutex);
        m_waiters.push_back(queue);
    }
    std::optional<TimePoint> deadline;
    if (timeout)
        deadline = clock()->now() + *timeout;
    bool signalled = false;
    try {
        signalled = queue->waitUntil([this] { return take(); }, deadline, serve);
    } catch (...) {
        const std::lock_guard lock(m_mutex);
        m_waiters.erase(std::find(m_waiters.begin(), m_waiters.end(), queue));
        throw;
    }
    const std::lock_guard lock(m_mutex);
    m_waiters.erase(std::find(m_waiters.begin(), m_waiters.end(), queue));
    return signalled;
}

} // namespace thread
