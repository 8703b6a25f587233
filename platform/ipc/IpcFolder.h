// Where the named objects of one user live: lock and flag files in a private folder, and the
// scope of the mailslots' socket names. The folder is $VELTRO_IPC_DIR when set (tests give each
// run its own), else "$XDG_RUNTIME_DIR/veltro", else "/tmp/veltro-<uid>"; it is created with mode
// 0700 and refused unless it is a real folder of this user that no one else may enter.
#pragma once

#include <filesystem>
#include <string>

namespace ipc {

// The folder's path, as the settings give it (the mailslots' scope; nothing is created).
std::filesystem::path folderPath();
// The folder, created when missing; std::system_error when it cannot be made or is not private.
std::filesystem::path folder();

// The file name of a named object of a kind ("mutex", "event"): the name kept where it is a
// plain file name character, other bytes as %XX, a long name shortened to a hash.
std::string objectFileName(const std::string& kind, const std::string& name);

// An open descriptor of a file of the folder, created (mode 0600) when missing; a link in its
// place is not followed. std::system_error on failure, naming `what`.
int openObjectFile(const std::filesystem::path& path, const std::string& what);

// Takes an flock on a descriptor, retrying when interrupted; false when a non-blocking request
// would block. std::system_error on any other failure.
bool lockFile(int fd, int operation, const std::string& what);

// Holds the folder's guard lock: creations and openings of named objects run one at a time
// across the user's processes, so that "does anybody hold it" and "now I hold it" are one step.
class GuardLock {
public:
    explicit GuardLock(const std::filesystem::path& folder);
    GuardLock(const GuardLock&) = delete;
    GuardLock& operator=(const GuardLock&) = delete;
    ~GuardLock();

private:
    int m_fd;
};

// Throws std::system_error of the error number, naming `what`.
[[noreturn]] void raiseSystemError(int error, const std::string& what);

// 64-bit FNV-1a of a text, in 16 hexadecimal digits.
std::string hashText(const std::string& text);

} // namespace ipc
