#include "platform/trace/Trace.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <utility>

namespace trace {

namespace {

// Writes each text as a line of its own: a text that does not end with a newline gets one.
void writeLine(std::ostream& out, const std::string& text) {
    out << text;
    if (text.empty() || text.back() != '\n')
        out << '\n';
    out.flush();
}

Sink fileSink(const std::string& path) {
    auto file = std::make_shared<std::ofstream>(path, std::ios::app);
    if (!*file) {
        std::cerr << "VELTRO_TRACE: cannot open \"" << path << "\"; debugger output is off\n";
        return {};
    }
    return [file](const std::string& text) { writeLine(*file, text); };
}

struct Output {
    // Recursive, so that a sink that writes a trace itself does not deadlock.
    std::recursive_mutex mutex;
    Sink sink = environmentSink();
};

Output& output() {
    static Output instance;
    return instance;
}

} // namespace

Sink environmentSink() {
    const char* setting = std::getenv("VELTRO_TRACE");
    if (!setting || !*setting)
        return {};
    if (std::string(setting) == "stderr")
        return [](const std::string& text) { writeLine(std::cerr, text); };
    return fileSink(setting);
}

void write(const std::string& text) {
    auto& out = output();
    const std::lock_guard lock(out.mutex);
    if (out.sink)
        out.sink(text);
}

bool enabled() {
    auto& out = output();
    const std::lock_guard lock(out.mutex);
    return static_cast<bool>(out.sink);
}

Sink setSink(Sink sink) {
    auto& out = output();
    const std::lock_guard lock(out.mutex);
    return std::exchange(out.sink, std::move(sink));
}

struct ScopedCapture::Store {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

ScopedCapture::ScopedCapture() : m_store(std::make_shared<Store>()) {
    m_previous = setSink([store = m_store](const std::string& text) {
        const std::lock_guard lock(store->mutex);
        store->lines.push_back(text);
    });
}

ScopedCapture::~ScopedCapture() {
    setSink(std::move(m_previous));
}

std::vector<std::string> ScopedCapture::lines() const {
    const std::lock_guard lock(m_store->mutex);
    return m_store->lines;
}

} // namespace trace
