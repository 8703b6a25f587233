// The write watch of the tests that run a shipped program from a read-only installation: a
// library the test preloads into the program (LD_PRELOAD) that notes every attempt to change what
// lies below a folder (VELTRO_WATCHED_FOLDER): an open for writing or with O_CREAT or O_TRUNC,
// a temporary file made, a creation, rename, removal, link or change of mode. Each attempt,
// whether it succeeded or not, is a line appended to the file VELTRO_WATCH_LOG: the call, the
// path as the program named it (a temporary file's pattern as the maker filled it in), the flags
// or mode, and the result with its errno. A write into a folder nobody may write fails, and a
// program that passes over the failure leaves nothing a listing could show; the watch shows it.
// The programs that the program starts inherit the watch.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct Watch {
    char folder[4096] = {};
    std::size_t length = 0;
    int log = -1;

    Watch() {
        const char* watched = std::getenv("VELTRO_WATCHED_FOLDER");
        const char* file = std::getenv("VELTRO_WATCH_LOG");
        if (!watched || !file || *watched != '/' || std::strlen(watched) >= sizeof folder)
            return;
        std::strcpy(folder, watched);
        length = std::strlen(folder);
        while (length > 1 && folder[length - 1] == '/')
            folder[--length] = '\0';
        // Opened past the watch's own open.
        log = int(
            ::syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    }
};

Watch& watch() {
    static Watch made;
    return made;
}

[[maybe_unused]] const Watch& madeAtLoad = watch();

// The path made absolute against the folder a descriptor names (or the working folder), written
// into the buffer; false when that cannot be done.
bool absolute(int folder, const char* path, char* out, std::size_t size) {
    if (!path)
        return false;
    if (*path == '/')
        return std::snprintf(out, size, "%s", path) < int(size);
    char base[4096];
    if (folder == AT_FDCWD) {
        if (!::getcwd(base, sizeof base))
            return false;
    } else {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", folder);
        const ssize_t n = ::readlink(link, base, sizeof base - 1);
        if (n <= 0)
            return false;
        base[n] = '\0';
    }
    return std::snprintf(out, size, "%s/%s", base, path) < int(size);
}

// Whether the path lies in the watched folder or below it ("." and ".." taken as they read).
bool watched(int folder, const char* path) {
    const Watch& w = watch();
    if (w.log < 0)
        return false;
    char full[8192];
    if (!absolute(folder, path, full, sizeof full))
        return false;
    // "a/./b" and "a/b/../c" as the file system reads them.
    char normal[8192];
    std::size_t n = 0;
    for (const char* p = full; *p;) {
        while (*p == '/')
            ++p;
        const char* end = p;
        while (*end && *end != '/')
            ++end;
        const std::size_t part = std::size_t(end - p);
        if (part == 0)
            break;
        if (part == 1 && p[0] == '.') {
        } else if (part == 2 && p[0] == '.' && p[1] == '.') {
            while (n > 0 && normal[n - 1] != '/')
                --n;
            if (n > 0)
                --n;
        } else if (n + part + 1 < sizeof normal) {
            normal[n++] = '/';
            std::memcpy(normal + n, p, part);
            n += part;
        }
        p = end;
    }
    normal[n] = '\0';
    return std::strncmp(normal, w.folder, w.length) == 0 &&
           (normal[w.length] == '/' || normal[w.length] == '\0');
}

void note(const char* call, const char* path, long flags, long result, int error) {
    char line[8448];
    const int n = std::snprintf(line, sizeof line, "%s %s %lo -> %ld %s\n", call, path, flags,
                                result, result < 0 ? std::strerror(error) : "");
    if (n > 0)
        static_cast<void>(
            ::write(watch().log, line, std::size_t(std::min(n, int(sizeof line) - 1))));
}

bool writes(int flags) {
    return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
}

template <typename F> F next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// Calls the next definition and notes the call when it changes what is watched.
template <typename F, typename... A>
auto noted(F real, bool changes, int folder, const char* call, const char* path, long flags,
           A... arguments) {
    const auto result = real(arguments...);
    if (changes && watched(folder, path)) {
        const int error = errno;
        note(call, path, flags, long(result), error);
        errno = error;
    }
    return result;
}

mode_t modeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int))
                                                                 : 0;
}

bool fopenWrites(const char* mode) {
    return mode && (std::strpbrk(mode, "wa+") != nullptr);
}

using OpenCall = int (*)(const char*, int, ...);
using OpenAtCall = int (*)(int, const char*, int, ...);
using FopenCall = FILE* (*)(const char*, const char*);
using FreopenCall = FILE* (*)(const char*, const char*, FILE*);

} // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static const auto real = next<OpenCall>("open");
    return noted(real, writes(flags), AT_FDCWD, "open", path, flags, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static const auto real = next<OpenCall>("open64");
    return noted(real, writes(flags), AT_FDCWD, "open64", path, flags, path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static const auto real = next<OpenAtCall>("openat");
    return noted(real, writes(flags), folder, "openat", path, flags, folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static const auto real = next<OpenAtCall>("openat64");
    return noted(real, writes(flags), folder, "openat64", path, flags, folder, path, flags, mode);
}

int __open_2(const char* path, int flags) {
    static const auto real = next<int (*)(const char*, int)>("__open_2");
    return noted(real, writes(flags), AT_FDCWD, "open", path, flags, path, flags);
}

int __open64_2(const char* path, int flags) {
    static const auto real = next<int (*)(const char*, int)>("__open64_2");
    return noted(real, writes(flags), AT_FDCWD, "open64", path, flags, path, flags);
}

int __openat_2(int folder, const char* path, int flags) {
    static const auto real = next<int (*)(int, const char*, int)>("__openat_2");
    return noted(real, writes(flags), folder, "openat", path, flags, folder, path, flags);
}

int __openat64_2(int folder, const char* path, int flags) {
    static const auto real = next<int (*)(int, const char*, int)>("__openat64_2");
    return noted(real, writes(flags), folder, "openat64", path, flags, folder, path, flags);
}

int creat(const char* path, mode_t mode) {
    static const auto real = next<int (*)(const char*, mode_t)>("creat");
    return noted(real, true, AT_FDCWD, "creat", path, long(mode), path, mode);
}

int creat64(const char* path, mode_t mode) {
    static const auto real = next<int (*)(const char*, mode_t)>("creat64");
    return noted(real, true, AT_FDCWD, "creat64", path, long(mode), path, mode);
}

FILE* fopen(const char* path, const char* mode) {
    static const auto real = next<FopenCall>("fopen");
    FILE* file = real(path, mode);
    if (fopenWrites(mode) && watched(AT_FDCWD, path)) {
        const int error = errno;
        note("fopen", path, 0, file ? 0 : -1, error);
        errno = error;
    }
    return file;
}

FILE* fopen64(const char* path, const char* mode) {
    static const auto real = next<FopenCall>("fopen64");
    FILE* file = real(path, mode);
    if (fopenWrites(mode) && watched(AT_FDCWD, path)) {
        const int error = errno;
        note("fopen64", path, 0, file ? 0 : -1, error);
        errno = error;
    }
    return file;
}

FILE* freopen(const char* path, const char* mode, FILE* stream) {
    static const auto real = next<FreopenCall>("freopen");
    FILE* file = real(path, mode, stream);
    if (path && fopenWrites(mode) && watched(AT_FDCWD, path)) {
        const int error = errno;
        note("freopen", path, 0, file ? 0 : -1, error);
        errno = error;
    }
    return file;
}

// The temporary-file makers open their file inside the C library, past the open above.
int mkstemp(char* pattern) {
    static const auto real = next<int (*)(char*)>("mkstemp");
    return noted(real, true, AT_FDCWD, "mkstemp", pattern, 0, pattern);
}

int mkostemp(char* pattern, int flags) {
    static const auto real = next<int (*)(char*, int)>("mkostemp");
    return noted(real, true, AT_FDCWD, "mkostemp", pattern, flags, pattern, flags);
}

int mkstemps(char* pattern, int suffix) {
    static const auto real = next<int (*)(char*, int)>("mkstemps");
    return noted(real, true, AT_FDCWD, "mkstemps", pattern, 0, pattern, suffix);
}

int mkostemps(char* pattern, int suffix, int flags) {
    static const auto real = next<int (*)(char*, int, int)>("mkostemps");
    return noted(real, true, AT_FDCWD, "mkostemps", pattern, flags, pattern, suffix, flags);
}

char* mkdtemp(char* pattern) {
    static const auto real = next<char* (*)(char*)>("mkdtemp");
    char* made = real(pattern);
    if (watched(AT_FDCWD, pattern)) {
        const int error = errno;
        note("mkdtemp", pattern, 0, made ? 0 : -1, error);
        errno = error;
    }
    return made;
}

int rename(const char* from, const char* to) {
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    const int result = real(from, to);
    const int error = errno;
    if (watched(AT_FDCWD, from))
        note("rename-from", from, 0, result, error);
    if (watched(AT_FDCWD, to))
        note("rename-to", to, 0, result, error);
    errno = error;
    return result;
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    const int result = real(fromFolder, from, toFolder, to);
    const int error = errno;
    if (watched(fromFolder, from))
        note("renameat-from", from, 0, result, error);
    if (watched(toFolder, to))
        note("renameat-to", to, 0, result, error);
    errno = error;
    return result;
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    static const auto real =
        next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    const int result = real(fromFolder, from, toFolder, to, flags);
    const int error = errno;
    if (watched(fromFolder, from))
        note("renameat2-from", from, flags, result, error);
    if (watched(toFolder, to))
        note("renameat2-to", to, flags, result, error);
    errno = error;
    return result;
}

int unlink(const char* path) {
    static const auto real = next<int (*)(const char*)>("unlink");
    return noted(real, true, AT_FDCWD, "unlink", path, 0, path);
}

int unlinkat(int folder, const char* path, int flags) {
    static const auto real = next<int (*)(int, const char*, int)>("unlinkat");
    return noted(real, true, folder, "unlinkat", path, flags, folder, path, flags);
}

int rmdir(const char* path) {
    static const auto real = next<int (*)(const char*)>("rmdir");
    return noted(real, true, AT_FDCWD, "rmdir", path, 0, path);
}

int mkdir(const char* path, mode_t mode) {
    static const auto real = next<int (*)(const char*, mode_t)>("mkdir");
    return noted(real, true, AT_FDCWD, "mkdir", path, long(mode), path, mode);
}

int mkdirat(int folder, const char* path, mode_t mode) {
    static const auto real = next<int (*)(int, const char*, mode_t)>("mkdirat");
    return noted(real, true, folder, "mkdirat", path, long(mode), folder, path, mode);
}

int link(const char* from, const char* to) {
    static const auto real = next<int (*)(const char*, const char*)>("link");
    return noted(real, true, AT_FDCWD, "link", to, 0, from, to);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return noted(real, true, toFolder, "linkat", to, flags, fromFolder, from, toFolder, to, flags);
}

int symlink(const char* target, const char* path) {
    static const auto real = next<int (*)(const char*, const char*)>("symlink");
    return noted(real, true, AT_FDCWD, "symlink", path, 0, target, path);
}

int symlinkat(const char* target, int folder, const char* path) {
    static const auto real = next<int (*)(const char*, int, const char*)>("symlinkat");
    return noted(real, true, folder, "symlinkat", path, 0, target, folder, path);
}

int truncate(const char* path, off_t length) {
    static const auto real = next<int (*)(const char*, off_t)>("truncate");
    return noted(real, true, AT_FDCWD, "truncate", path, long(length), path, length);
}

int chmod(const char* path, mode_t mode) {
    static const auto real = next<int (*)(const char*, mode_t)>("chmod");
    return noted(real, true, AT_FDCWD, "chmod", path, long(mode), path, mode);
}

int fchmodat(int folder, const char* path, mode_t mode, int flags) {
    static const auto real = next<int (*)(int, const char*, mode_t, int)>("fchmodat");
    return noted(real, true, folder, "fchmodat", path, long(mode), folder, path, mode, flags);
}

} // extern "C"
