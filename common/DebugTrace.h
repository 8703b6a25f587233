// The servers' diagnostic lines: printf-style text formatted into a buffer of 512 characters and
// written to the debugger output (platform/trace). A line that does not fit is an assertion
// failure; its truncated text is written all the same. While the output is off, nothing is
// formatted or checked.
#pragma once

#include <cstdint>

namespace common {

void debugTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// An object's address as the traces show it (with %x): its low 32 bits.
inline unsigned traceAddress(const void* object) {
    return unsigned(reinterpret_cast<std::uintptr_t>(object));
}

} // namespace common
