// The debugger output: diagnostic text that the suite writes with OutputDebugString. It is off
// by default; the environment variable VELTRO_TRACE sends it to standard error ("stderr") or
// appends it to the file it names. Tests capture it with trace::ScopedCapture. Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trace {

// Receives each text written; an empty sink switches the output off.
using Sink = std::function<void(const std::string&)>;

// Writes a text to the debugger output (the current sink); nothing when the output is off.
void write(const std::string& text);

// Whether a sink is installed, so that callers may skip formatting text nobody reads.
bool enabled();

// Installs a sink for the whole process and returns the one it replaces. The sink is called
// under the output's lock, one text at a time.
Sink setSink(Sink sink);

// The sink that VELTRO_TRACE configures (empty when the variable is unset or empty, or when its
// file cannot be opened, which is reported on standard error). The output starts with it.
Sink environmentSink();

// Collects every text written during its lifetime, then puts the previous sink back.
class ScopedCapture {
public:
    ScopedCapture();
    ScopedCapture(const ScopedCapture&) = delete;
    ScopedCapture& operator=(const ScopedCapture&) = delete;
    ~ScopedCapture();
    // The texts written so far, in order, exactly as written.
    std::vector<std::string> lines() const;

private:
    struct Store;
    std::shared_ptr<Store> m_store;
    Sink m_previous;
};

} // namespace trace

// The Win32 name of trace::write.
inline void OutputDebugString(const std::string& text) {
    trace::write(text);
}
