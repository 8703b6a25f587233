/*
 * Finds and checks the user's private folder, turns object names into file names, and wraps
 * opening and locking so that interruptions are retried and other failures thrown. An opener calls
 * folder(), takes a GuardLock on the result, then opens and locks the object's own file while the
 * guard is held. The kernel ties a lock to the open file, so closing the descriptor lets go.
 */
#include "platform/ipc/IpcFolder.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ipc {

void raiseSystemError(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

std::filesystem::path folderPath() {
    if (const char* dir = std::getenv("VELTRO_IPC_DIR"); dir && *dir)
        return dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        return std::filesystem::path(runtime) / "veltro";
    return "/tmp/veltro-" + std::to_string(::geteuid());
}

namespace {

bool plainCharacter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '{' || c == '}';
}

} // namespace

std::filesystem::path folder() {
    const std::filesystem::path path = folderPath();
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        raiseSystemError(errno, "named objects folder " + path.string());
    // lstat looks at a link itself, so a link to a folder fails the directory test below. A folder
    // that was already there faces the same checks: mode 0755 leaves 055 after the mask and is
    // refused.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        raiseSystemError(errno, "named objects folder " + path.string());
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        raiseSystemError(EACCES,
                         "named objects folder " + path.string() + " is not private to this user");
    return path;
}

std::string objectFileName(const std::string& kind, const std::string& name) {
    std::string encoded;
    for (const unsigned char c : name) {
        if (plainCharacter(c)) {
            encoded += char(c);
        } else {
            // Escaping keeps "/" out of file names, and as "%" and "#" are escaped too, an encoded
            // name cannot look like another name's or like a hash: "a b" becomes "a%20b".
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += hex;
        }
    }
    if (encoded.empty() || encoded.size() > 200)
        encoded = "#" + hashText(name);
    return kind + "-" + encoded;
}

int openObjectFile(const std::filesystem::path& path, const std::string& what) {
    for (;;) {
        // O_CLOEXEC matters for the locks: a program started by this process would otherwise
        // inherit the descriptor and keep the flock alive.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        if (errno != EINTR)
            raiseSystemError(errno, what);
    }
}

bool lockFile(int fd, int operation, const std::string& what) {
    for (;;) {
        if (::flock(fd, operation) == 0)
            return true;
        if (errno == EWOULDBLOCK && (operation & LOCK_NB))
            return false;
        if (errno != EINTR)
            raiseSystemError(errno, what);
    }
}

GuardLock::GuardLock(const std::filesystem::path& dir)
    : m_fd(openObjectFile(dir / ".guard", "named objects guard")) {
    // The destructor does not run when a constructor throws, so the descriptor is closed here.
    try {
        lockFile(m_fd, LOCK_EX, "named objects guard");
    } catch (...) {
        ::close(m_fd);
        throw;
    }
}

GuardLock::~GuardLock() {
    ::close(m_fd); // releases the lock
}

std::string hashText(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

} // namespace ipc
