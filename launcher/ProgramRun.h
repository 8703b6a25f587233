// Starting the launcher's target program and waiting for it to end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace launcher {

// Starts the program with the arguments and waits for its process to end; its exit status
// (128 + the signal for a process ended by a signal). Throws std::system_error when it cannot
// be started.
int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);

} // namespace launcher
