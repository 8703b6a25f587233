/*
 * Combines two flock()ed files with one state per name in this process. The constructor takes that
 * state from the OpenMutexes table, which runs openShared() when no handle here has it. Taking the
 * mutex goes in two stages: holds and owner settle it among threads, then the lock on the
 * ownership file settles it among processes. Both are needed, since flock() belongs to the open
 * file and would not part threads that share a descriptor.
 */
#include "platform/ipc/NamedMutex.h"

#include "platform/ipc/IpcFolder.h"
#include "platform/ipc/OpenObjects.h"

#include <condition_variable>
#include <mutex>
#include <sys/file.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace ipc {

// One mutex in this process, shared by all its objects of that name.
struct NamedMutex::Shared {
    std::string name;
    int existence = -1; // shared lock while this process holds the mutex open
    int ownership = -1; // exclusive lock while a thread of this process owns it
    std::mutex mutex;
    std::condition_variable released;
    std::thread::id owner;
    int holds = 0;

    // Closing drops the flocks. A descriptor still at -1 was not opened, as when openShared()
    // throws half-way.
    ~Shared() {
        if (ownership >= 0)
            ::close(ownership);
        if (existence >= 0)
            ::close(existence);
    }
};

namespace {

using OpenMutexes = detail::OpenObjects<NamedMutex::Shared>;

// Opens the mutex's files; `existed` tells whether another process held it.
std::shared_ptr<NamedMutex::Shared> openShared(const std::string& name, bool& existed) {
    const auto dir = folder();
    const std::string file = objectFileName("mutex", name);
    const std::string what = "named mutex " + name;
    auto shared = std::make_shared<NamedMutex::Shared>();
    shared->name = name;
    {
        const GuardLock guard(dir);
        shared->existence = openObjectFile(dir / file, what);
        // The exclusive lock fails while another process has its shared one, so failure means
        // "existed".
        existed = !lockFile(shared->existence, LOCK_EX | LOCK_NB, what);
        lockFile(shared->existence, LOCK_SH, what); // no one else converts while the guard is held
    }
    shared->ownership = openObjectFile(dir / (file + ".own"), what);
    return shared;
}

[[noreturn]] void notOwner(const std::string& name) {
    throw std::system_error(EPERM, std::generic_category(), "named mutex " + name);
}

} // namespace

NamedMutex::NamedMutex(const std::string& name) {
    m_shared = OpenMutexes::instance().acquire(
        name, m_alreadyExisted, [&](bool& existed) { return openShared(name, existed); });
}

NamedMutex::~NamedMutex() {
    // Released through the table, so that the closing cannot overlap an acquire() here, which
    // would take the dying lock for another process.
    OpenMutexes::instance().release(m_shared);
}

const std::string& NamedMutex::name() const {
    return m_shared->name;
}

void NamedMutex::lock() {
    Shared& s = *m_shared;
    {
        std::unique_lock lock(s.mutex);
        if (s.holds > 0 && s.owner == std::this_thread::get_id()) {
            ++s.holds;
            return;
        }
        s.released.wait(lock, [&] { return s.holds == 0; });
        s.owner = std::this_thread::get_id();
        // Claimed before the file lock is won: other threads now queue on `released`, and the long
        // wait below runs without s.mutex, so their try_lock() returns at once.
        s.holds = 1;
    }
    try {
        lockFile(s.ownership, LOCK_EX, "named mutex " + s.name); // the other processes
    } catch (...) {
        const std::lock_guard lock(s.mutex);
        // Gives the claim back, or the threads waiting for holds == 0 would stay blocked.
        s.holds = 0;
        s.owner = {};
        s.released.notify_one();
        throw;
    }
}

bool NamedMutex::try_lock() {
    Shared& s = *m_shared;
    const std::lock_guard lock(s.mutex);
    if (s.holds > 0) {
        if (s.owner != std::this_thread::get_id())
            return false;
        ++s.holds;
        return true;
    }
    if (!lockFile(s.ownership, LOCK_EX | LOCK_NB, "named mutex " + s.name))
        return false;
    s.owner = std::this_thread::get_id();
    s.holds = 1;
    return true;
}

void NamedMutex::unlock() {
    Shared& s = *m_shared;
    const std::lock_guard lock(s.mutex);
    if (s.holds == 0 || s.owner != std::this_thread::get_id())
        notOwner(s.name);
    // Two lock() calls need two unlock() calls: 2 to 1 returns here, 1 to 0 frees the file.
    if (--s.holds > 0)
        return;
    lockFile(s.ownership, LOCK_UN, "named mutex " + s.name);
    s.owner = {};
    s.released.notify_one();
}

} // namespace ipc
