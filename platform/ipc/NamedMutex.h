// A named mutex of the machine (for this user), the stand-in for a Win32 named mutex. It lives as
// long as some living process holds it open, crash included (holders keep a shared flock on its
// file), so `alreadyExisted` tells whether another process had it when this one opened it. As a
// lock it is exclusive across threads and processes and re-entrant on the thread that holds it
// (a blocking flock on a second file, taken by one open file per process).
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace ipc {

class NamedMutex {
public:
    // Opens or creates; std::system_error (with the system's text) when it cannot.
    explicit NamedMutex(const std::string& name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    const std::string& name() const { return m_name; }
    // Whether another living process held it open when this object opened it.
    bool alreadyExisted() const { return m_existed; }

    void lock();
    bool try_lock();
    void unlock();

    struct Lock; // the process's one lock of a name

private:
    std::string m_name;
    int m_holder = -1;
    bool m_existed = false;
    std::shared_ptr<Lock> m_lock;
};

} // namespace ipc
