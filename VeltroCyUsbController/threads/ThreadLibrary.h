// The spectrometer server's thread library: the events, semaphore and critical section that its
// thread service and its USB reads wait on, and the job base class of the thread service. Waits
// on the events run through the waiting thread's owner queue and the process clock.
#pragma once

#include "common/Exception.h"
#include "platform/thread/Event.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// Creation failures; the message is the object's name.
class SemaphoreException : public Exception {
public:
    using Exception::Exception;
};

class EventException : public Exception {
public:
    using Exception::Exception;
};

// Owns an event, closed when the object is destroyed. The name only labels it: no event of the
// server is shared with another process.
class Event {
public:
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    virtual ~Event();
    thread::Event& handle() { return *m_handle; }
    const std::string& name() const { return m_name; }

protected:
    Event(bool manualReset, const std::string& name);

private:
    std::string m_name;
    std::unique_ptr<thread::Event> m_handle;
};

// A manual-reset event, not signalled when created.
class ManualEvent : public Event {
public:
    explicit ManualEvent(const std::string& name = {}) : Event(true, name) {}
    virtual void set();
    void reset();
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

// A critical section: re-entrant on the thread that holds it.
class CriticalSection {
public:
    void enter() { m_mutex.lock(); }
    void leave() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a critical section for its lifetime.
class Guard {
public:
    explicit Guard(CriticalSection& section) : m_section(section) { m_section.enter(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { m_section.leave(); }

private:
    CriticalSection& m_section;
};

// A job of the thread service; the service owns a submitted job and destroys it after Run.
class ThreadRequest {
public:
    virtual ~ThreadRequest() = default;
    // Runs on the service's worker, given the worker's thread identifier.
    virtual void Run(std::uint32_t workerThreadId) = 0;
};
