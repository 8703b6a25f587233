#include "platform/ipc/NamedMutex.h"

#include "platform/ipc/Holder.h"
#include "platform/ipc/RuntimeFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace ipc {

// The process's one lock of a name: threads take the recursive mutex, the first level of the
// process takes the file lock.
struct NamedMutex::Lock {
    std::recursive_mutex threads;
    std::mutex count;
    int depth = 0;
    int fd = -1;
    pid_t pid = ::getpid(); // a forked child opens its own file (flocks belong to open files)
    ~Lock() {
        if (fd >= 0)
            ::close(fd);
    }
};

namespace {

std::shared_ptr<NamedMutex::Lock> processLock(const std::string& name);

} // namespace

NamedMutex::NamedMutex(const std::string& name) : m_name(name) {
    m_holder = openHolder(runtimeFolder() / (fileNameFor(name) + ".mutex"), &m_existed);
    m_lock = processLock(name);
}

NamedMutex::~NamedMutex() {
    if (m_holder >= 0)
        ::close(m_holder);
}

void NamedMutex::lock() {
    m_lock->threads.lock();
    std::lock_guard guard(m_lock->count);
    if (m_lock->depth++ == 0) {
        while (::flock(m_lock->fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

bool NamedMutex::try_lock() {
    if (!m_lock->threads.try_lock())
        return false;
    std::lock_guard guard(m_lock->count);
    if (m_lock->depth == 0 && ::flock(m_lock->fd, LOCK_EX | LOCK_NB) != 0) {
        m_lock->threads.unlock();
        return false;
    }
    ++m_lock->depth;
    return true;
}

void NamedMutex::unlock() {
    {
        std::lock_guard guard(m_lock->count);
        if (--m_lock->depth == 0)
            ::flock(m_lock->fd, LOCK_UN);
    }
    m_lock->threads.unlock();
}

namespace {

std::shared_ptr<NamedMutex::Lock> processLock(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<NamedMutex::Lock>> locks;
    std::lock_guard guard(mutex);
    if (auto existing = locks[name].lock(); existing && existing->pid == ::getpid())
        return existing;
    auto lock = std::make_shared<NamedMutex::Lock>();
    const auto path = runtimeFolder() / (fileNameFor(name) + ".lock");
    lock->fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock->fd < 0)
        throw std::system_error(errno, std::generic_category(), path.string());
    locks[name] = lock;
    return lock;
}

} // namespace

} // namespace ipc
