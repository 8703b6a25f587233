#include "VeltroCyUsbController/threads/Semaphore.h"

Semaphore::Semaphore(std::int32_t initialCount, std::int32_t maximumCount, const std::string& name)
    : m_count(initialCount), m_maximum(maximumCount) {
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount)
        throw SemaphoreException(name);
}

bool Semaphore::release(std::int32_t count) {
    {
        const std::lock_guard lock(m_mutex);
        if (count <= 0 || m_count > m_maximum - count)
            return false;
        m_count += count;
    }
    m_available.notify_all();
    return true;
}

void Semaphore::wait() {
    std::unique_lock lock(m_mutex);
    m_available.wait(lock, [&] { return m_count > 0; });
    --m_count;
}
