/*
 * Takes a shared flock on an object's holder file and learns on the way whether another process
 * had one. Setting up runs under an exclusive lock on the neighbouring ".guard" file, so that the
 * test and the taking of the lock cannot interleave with another opener.
 */
#include "platform/ipc/Holder.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace ipc {

namespace {

int openFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), path.string());
    return fd;
}

void flockRetrying(int fd, int operation) {
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "flock");
    }
}

} // namespace

SetupGuard::SetupGuard(const std::filesystem::path& file)
    : m_fd(openFile(file.string() + ".guard")) {
    try {
        flockRetrying(m_fd, LOCK_EX);
    } catch (...) {
        ::close(m_fd);
        throw;
    }
}

SetupGuard::~SetupGuard() {
    ::close(m_fd); // releases the lock
}

int openHolder(const std::filesystem::path& file, bool* existed, bool guarded) {
    std::optional<SetupGuard> guard;
    // Callers already holding the guard must pass true: a second open of the guard file counts as
    // another holder, and its exclusive flock would wait forever.
    if (!guarded)
        guard.emplace(file);
    const int fd = openFile(file);
    // Nobody else holds it when an exclusive lock is free; then hold it shared like the others.
    const bool alone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    try {
        flockRetrying(fd, LOCK_SH);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (existed)
        *existed = !alone;
    return fd;
}

} // namespace ipc
