#include "common/PrivateTempFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace common {

namespace {

[[noreturn]] void throwErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}

} // namespace

TPrivateTempFolder::TPrivateTempFolder(std::string_view prefix) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        throw std::system_error(ec, "temporary folder");
    std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp creates a new folder of mode 0700 under a name that did not exist before.
    if (!::mkdtemp(name.data()))
        throwErrno("mkdtemp");
    m_path = name.data();
    m_folder = ::open(name.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (m_folder < 0 || ::fstat(m_folder, &info) != 0 || info.st_uid != ::geteuid()) {
        const int error = errno;
        if (m_folder >= 0)
            ::close(m_folder);
        ::rmdir(name.data());
        throw std::system_error(error, std::generic_category(), "open temporary folder");
    }
}

TPrivateTempFolder::~TPrivateTempFolder() {
    for (const std::string& name : m_written)
        ::unlinkat(m_folder, name.c_str(), 0); // a file already gone is no failure here
    ::close(m_folder);
    ::rmdir(m_path.c_str()); // a folder that is not empty stays
}

bool TPrivateTempFolder::WriteFile(const std::string& name, std::string_view bytes) {
    if (!isPlainName(name))
        return false;
    const int fd = ::openat(m_folder, name.c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    m_written.insert(name);
    const bool written = writeAll(fd, bytes);
    return ::close(fd) == 0 && written;
}

} // namespace common
