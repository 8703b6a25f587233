/*
 * Picks and checks the user's private folder, and turns object names into file names that are
 * valid inside it.
 */
#include "platform/ipc/RuntimeFolder.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ipc {

namespace {

void makePrivate(const std::filesystem::path& folder) {
    // A folder that exists already is no error here; the checks below decide whether it will do.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), folder.string());
    struct stat info {};
    // lstat() does not follow links, so a link to a folder fails S_ISDIR.
    if (::lstat(folder.c_str(), &info) != 0)
        throw std::system_error(errno, std::generic_category(), folder.string());
    // 0022 is write permission for group and others: 0755 passes, 0775 is refused.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 0022))
        throw std::system_error(EACCES, std::generic_category(),
                                folder.string() + " is not a private folder of this user");
}

} // namespace

std::filesystem::path runtimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::path folder;
    // An unset, empty or relative value falls through to /tmp.
    if (runtime && *runtime == '/')
        folder = std::filesystem::path(runtime) / "veltro";
    else
        folder = "/tmp/veltro-" + std::to_string(::getuid());
    makePrivate(folder);
    return folder;
}

std::string fileNameFor(const std::string& name) {
    std::string file;
    for (const unsigned char c : name) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            file.push_back(char(c));
        } else {
            // Room for '%', two digits and the terminator: a backslash becomes %5C.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            file += hex;
        }
    }
    // The extra '%' keeps "" and ".." from being an empty or a directory name: ".." gives "%..".
    return file.empty() || file[0] == '.' ? "%" + file : file;
}

std::string systemText(int code) {
    return std::strerror(code);
}

} // namespace ipc
