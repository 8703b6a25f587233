// Registry values read as the calibrations read them: into a fixed buffer, the text ending at the
// length the read returns (or at a NUL inside it).
#pragma once

#include "platform/registry/Registry.h"

#include <cstddef>
#include <string>

namespace vtsetup {

// The value's data as text and its type. The data with a terminating NUL must fit into
// `bufferBytes`, else ERROR_MORE_DATA and no text; a missing value is ERROR_FILE_NOT_FOUND.
LONG readRegistryText(HKEY key, const std::string& name, std::string* text,
                      std::size_t bufferBytes = 128, DWORD* type = nullptr);

} // namespace vtsetup
