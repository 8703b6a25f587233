// Where the named objects of this user live: $XDG_RUNTIME_DIR/veltro, else /tmp/veltro-<uid>;
// made with mode 0700 and refused when another user owns it or others may write to it.
#pragma once

#include <filesystem>
#include <string>

namespace ipc {

// The folder (created when missing); std::system_error when it cannot be made or is not safe.
std::filesystem::path runtimeFolder();
// A file name for an object name: letters, digits, '.', '-' and '_' kept, anything else %XX.
std::string fileNameFor(const std::string& name);
// The system's text for an error number.
std::string systemText(int code);

} // namespace ipc
