// The life of a named object: each process that opens it holds a shared flock on its file for as
// long as it has it open, so the object exists while some living process holds it. A guard file
// makes "did anyone else hold it?" and taking hold one step.
#pragma once

#include <filesystem>

namespace ipc {

// Opens the holder file (creating it) and takes hold; *existed tells whether another process
// held it. std::system_error on failure. The caller closes the descriptor to let go. A caller
// that holds the file's SetupGuard itself passes guarded = true.
int openHolder(const std::filesystem::path& file, bool* existed, bool guarded = false);

// While held (RAII), nobody else opens or sets up an object of this holder file.
class SetupGuard {
public:
    explicit SetupGuard(const std::filesystem::path& file);
    ~SetupGuard();
    SetupGuard(const SetupGuard&) = delete;
    SetupGuard& operator=(const SetupGuard&) = delete;

private:
    int m_fd;
};

} // namespace ipc
