// The critical section of the spectrometer server's thread library and the guard that holds it.
#pragma once

#include <mutex>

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
