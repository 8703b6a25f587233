// See RecoveryFile.h.
#include "Viewer/store/RecoveryFile.h"

#include "common/UserDataFolder.h"
#include "platform/vb/Error.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>
#include <utility>

namespace viewer {

namespace {

constexpr std::string_view lineEnd = "\r\n";
constexpr int32_t errBadFileName = 52;
constexpr int32_t errFileNotFound = 53;
constexpr int32_t errDiskFull = 61;
constexpr int32_t errInputPastEnd = 62;
constexpr int32_t errPermissionDenied = 70;
constexpr int32_t errPathFileAccess = 75;
constexpr int32_t errPathNotFound = 76;

// --- writing

void appendNumber(std::string& text, int32_t value) {
    char digits[16];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    text.append(digits, end);
    text.append(lineEnd);
}

void appendQuoted(std::string& text, const std::string& path) {
    text.push_back('"');
    for (const char c : path) {
        if (c == '\r' || c == '\n')
            throw vb::Error(errBadFileName, "Bad file name or number: the database path '" + path +
                                                "' holds a line break");
        if (c == '\0')
            throw vb::Error(errBadFileName,
                            "Bad file name or number: the database path holds a NUL byte");
        if (c == '"')
            text.push_back('"');
        text.push_back(c);
    }
    text.push_back('"');
    text.append(lineEnd);
}

// The run time's file error for an errno, naming the path and the system's reason.
[[noreturn]] void raiseFileError(int code, const char* action, const std::filesystem::path& path) {
    struct FileError {
        int32_t number;
        const char* text;
    };
    const FileError error = code == ENOSPC || code == EDQUOT ? FileError{errDiskFull, "Disk full"}
                            : code == EACCES || code == EPERM || code == EROFS
                                ? FileError{errPermissionDenied, "Permission denied"}
                            : code == ENOENT && std::string_view(action) == "read"
                                ? FileError{errFileNotFound, "File not found"}
                            : code == ENOENT || code == ENOTDIR
                                ? FileError{errPathNotFound, "Path not found"}
                                : FileError{errPathFileAccess, "Path/File access error"};
    throw vb::Error(error.number, std::string(error.text) + ": could not " + action +
                                      " the recovery file '" + path.string() + "' (" +
                                      std::strerror(code) + ")");
}

// An open file descriptor, closed once.
class File {
public:
    explicit File(int fd) : m_fd(fd) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    // The result of close; the descriptor is gone either way.
    int close() { return ::close(std::exchange(m_fd, -1)); }

private:
    int m_fd;
};

// 0, or the errno of the write that failed. One call writes the whole text unless the system
// takes it in parts.
int writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return EIO;
        text.remove_prefix(std::size_t(written));
    }
    return 0;
}

// --- reading

[[noreturn]] void malformed(std::size_t line, const std::string& what) {
    throw vb::Error(vb::errTypeMismatch, "Type mismatch: line " + std::to_string(line) +
                                             " of the recovery file " + what);
}

[[noreturn]] void incomplete(std::size_t line) {
    throw vb::Error(errInputPastEnd, "Input past end of file: the recovery file ends before the "
                                     "CR LF of line " +
                                         std::to_string(line));
}

// Hands out the file's lines in order, each without its CR LF.
class Lines {
public:
    explicit Lines(std::string_view text) : m_rest(text) {}

    std::string_view next() {
        ++m_number;
        const auto end = m_rest.find(lineEnd);
        if (end == std::string_view::npos)
            incomplete(m_number);
        const std::string_view line = m_rest.substr(0, end);
        if (line.find_first_of("\r\n") != std::string_view::npos)
            malformed(m_number, "holds a lone CR or LF");
        m_rest.remove_prefix(end + lineEnd.size());
        return line;
    }
    std::size_t number() const { return m_number; }
    bool atEnd() const { return m_rest.empty(); }
    std::size_t remaining() const { return m_rest.size(); }

private:
    std::string_view m_rest;
    std::size_t m_number = 0;
};

std::string unquote(std::string_view line) {
    if (line.size() < 2 || line.front() != '"' || line.back() != '"')
        malformed(1, "is not a path in double quotes");
    std::string path;
    const std::string_view inner = line.substr(1, line.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '"' && (i + 1 == inner.size() || inner[++i] != '"'))
            malformed(1, "holds a double quote that is not doubled");
        path.push_back(inner[i]);
    }
    return path;
}

int32_t number(std::string_view line, std::size_t lineNumber) {
    const std::string_view digits = line.starts_with('-') ? line.substr(1) : line;
    const bool leadingZero = digits.size() > 1 && digits.front() == '0';
    const bool negativeZero = digits.size() != line.size() && digits == "0";
    int32_t value = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (digits.empty() || !std::isdigit(static_cast<unsigned char>(digits.front())) ||
        leadingZero || negativeZero || error != std::errc() || end != line.data() + line.size())
        malformed(lineNumber, "is not a 32-bit number: '" + std::string(line) + "'");
    return value;
}

// A file name the system takes as given: one with a NUL byte would name another file, and a name
// without a folder would land in the working folder.
void checkFilePath(const std::filesystem::path& path) {
    if (path.native().find('\0') != std::string::npos)
        throw vb::Error(errBadFileName,
                        "Bad file name or number: the recovery file's path holds a NUL byte");
    if (path.parent_path().empty())
        throw vb::Error(errPathNotFound, "Path not found: the recovery file '" + path.string() +
                                             "' has no folder (the program folder is not set)");
}

// 0, or the errno of opening or syncing the folder.
int syncFolder(const std::filesystem::path& folder) {
    File directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0)
        return errno;
    return ::fsync(directory.get()) == 0 ? 0 : errno;
}

std::string readFileText(const std::filesystem::path& path) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        raiseFileError(errno ? errno : EIO, "read", path);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        raiseFileError(EIO, "read", path);
    return std::move(text).str();
}

} // namespace

std::filesystem::path RecoveryFilePath(const std::string& folder) {
    return std::filesystem::path(folder) / RecoveryFileName;
}

std::filesystem::path RecoveryFolder() {
    return common::UserDataFolder();
}

std::string FormatRecoveryFile(const RecoveryContent& content) {
    std::string text;
    text.reserve(content.dbPath.size() + 8 + (content.counts.size() + 2) * 13);
    appendQuoted(text, content.dbPath);
    appendNumber(text, content.id);
    appendNumber(text, static_cast<int32_t>(content.counts.size()));
    for (const int32_t count : content.counts)
        appendNumber(text, count);
    if (content.scans)
        appendNumber(text, *content.scans);
    return text;
}

RecoveryContent ParseRecoveryFile(std::string_view text) {
    Lines lines(text);
    RecoveryContent content;
    content.dbPath = unquote(lines.next());
    content.id = number(lines.next(), lines.number());
    const int32_t channels = number(lines.next(), lines.number());
    if (channels < 0)
        malformed(lines.number(), "gives a negative channel count");
    // Each count takes at least three bytes: no reservation beyond what the text can hold.
    content.counts.reserve(std::min<std::size_t>(std::size_t(channels), lines.remaining() / 3));
    for (int32_t i = 0; i < channels; ++i)
        content.counts.push_back(number(lines.next(), lines.number()));
    if (!lines.atEnd()) {
        const int32_t scans = number(lines.next(), lines.number());
        if (scans < 0)
            malformed(lines.number(), "gives a negative scan count");
        content.scans = scans;
    }
    if (!lines.atEnd())
        malformed(lines.number() + 1, "follows the last count");
    return content;
}

void WriteRecoveryFile(const std::filesystem::path& path, const RecoveryContent& content) {
    checkFilePath(path);
    const std::string text = FormatRecoveryFile(content);
    // A name of its own for every write: a leftover of an earlier run never stands in the way.
    std::string temporary = path.native() + ".XXXXXX";
    File file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0)
        raiseFileError(errno, "write", path);
    int failure = writeAll(file.get(), text);
    if (!failure && ::fdatasync(file.get()) != 0)
        failure = errno;
    if (file.close() != 0 && !failure)
        failure = errno;
    if (!failure && ::rename(temporary.c_str(), path.c_str()) != 0)
        failure = errno;
    if (failure) {
        ::unlink(temporary.c_str());
        raiseFileError(failure, "write", path);
    }
    // The rename is on the disk only once its folder is.
    if (const int folderFailure = syncFolder(path.parent_path()))
        raiseFileError(folderFailure, "write", path);
}

RecoveryContent ReadRecoveryFile(const std::filesystem::path& path) {
    checkFilePath(path);
    const std::string text = readFileText(path);
    try {
        return ParseRecoveryFile(text);
    } catch (const vb::Error& e) {
        throw vb::Error(e.number(), e.description() + " ('" + path.string() + "')");
    }
}

bool DeleteRecoveryFile(const std::filesystem::path& path) noexcept {
    if (path.native().find('\0') != std::string::npos || path.parent_path().empty())
        return false;
    std::error_code ignored;
    return std::filesystem::remove(path, ignored);
}

} // namespace viewer
