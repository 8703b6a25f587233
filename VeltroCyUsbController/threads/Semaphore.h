// The counting semaphore of the spectrometer server's thread library.
#pragma once

#include "common/Exception.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

// A semaphore that could not be made (counts out of range); the message is its name.
class SemaphoreException : public Exception {
public:
    using Exception::Exception;
};

// A counting semaphore: waits take one count, releases give counts back up to the maximum.
class Semaphore {
public:
    Semaphore(std::int32_t initialCount, std::int32_t maximumCount, const std::string& name = {});
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // False (and nothing released) when the count would pass the maximum.
    bool release(std::int32_t count = 1);
    // Waits without limit until the count is above 0, then takes one.
    void wait();

private:
    std::mutex m_mutex;
    std::condition_variable m_available;
    std::int32_t m_count;
    const std::int32_t m_maximum;
};
