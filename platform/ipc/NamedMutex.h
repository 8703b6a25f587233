// A named mutex of the machine (the user's processes), the stand-in for a Win32 named mutex.
// Creating one opens it when it exists already; alreadyExisted() then says so, which is all an
// existence mutex is for ("another process has it"). lock() waits for it across threads and
// processes; a thread that holds it may take it again (and releases it as often). It vanishes
// with the last process that holds it, crash included: existence is a shared flock on a file of
// the private folder (IpcFolder.h), ownership an exclusive flock on a second file, and the system
// drops both when a process ends however it ends. Meets the Lockable requirements.
#pragma once

#include <memory>
#include <string>

namespace ipc {

class NamedMutex {
public:
    // std::system_error when the folder or the object's files cannot be opened.
    explicit NamedMutex(const std::string& name);
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;
    ~NamedMutex();

    const std::string& name() const;
    // Whether the mutex existed before this object made it: another object of this process or
    // another process held it.
    bool alreadyExisted() const { return m_alreadyExisted; }

    // Waits without limit until the calling thread owns the mutex.
    void lock();
    // Takes the mutex when no other thread or process owns it; false otherwise.
    bool try_lock();
    // Releases one hold of the calling thread; std::system_error (EPERM) when it holds none.
    void unlock();

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    bool m_alreadyExisted;
};

} // namespace ipc
