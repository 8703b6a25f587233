// An event inside one process, the stand-in for an unnamed Win32 event: manual-reset (stays set
// until reset) or auto-reset (the wait it ends resets it). Waits run through the waiting thread's
// owner queue, so they take their deadline from the process-wide clock and can serve sent calls
// meanwhile. Thread-safe; an event must outlive the waits on it.
#pragma once

#include "platform/thread/OwnerQueue.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace thread {

class Event {
public:
    explicit Event(bool manualReset = true, bool signalled = false)
        : m_manualReset(manualReset), m_signalled(signalled) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    bool isSet() const;

    // Waits until the event is set, at most `timeout` of the process-wide clock (none: without
    // limit); false when the time ran out. `serve` says what the thread runs while it waits
    // (Serve::Sends: the wait of a thread that lets sent calls through).
    bool wait(std::optional<Duration> timeout = std::nullopt, Serve serve = Serve::Nothing);

private:
    bool take();

    const bool m_manualReset;
    mutable std::mutex m_mutex;
    bool m_signalled;
    std::vector<std::shared_ptr<OwnerQueue>> m_waiters;
};

} // namespace thread
