#include "common/DebugTrace.h"

#include "common/Assert.h"
#include "platform/trace/Trace.h"

#include <cstdarg>
#include <cstdio>

namespace common {

void debugTrace(const char* fmt, ...) {
    // Nobody reads the line while the output is off: it is not formatted (every owned object's
    // construction and destruction writes one).
    if (!trace::enabled())
        return;
    char szBuffer[512];
    va_list args;
    va_start(args, fmt);
    const int nBuf = std::vsnprintf(szBuffer, sizeof(szBuffer), fmt, args);
    va_end(args);
    if (nBuf < 0)
        return; // an encoding error leaves no text to write
    if (static_cast<std::size_t>(nBuf) >= sizeof(szBuffer))
        assertFailed("nBuf < sizeof(szBuffer)", __FILE__, __LINE__);
    OutputDebugString(szBuffer);
}

} // namespace common
