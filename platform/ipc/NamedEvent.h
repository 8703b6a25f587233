// A named manual-reset event of the machine (the user's processes), the stand-in for a Win32
// named event used as a shared flag or pulsed. Its state lives in a small shared-memory file of
// the private folder (IpcFolder.h): the first creator, when no living process holds the event,
// sets it up with its initial state; later creators and openers get the current state. The
// system drops each holder's shared flock when the holder ends, crash included, so a creator that
// finds no holder starts afresh. A pulse is a generation counter that waiters compare: it
// releases every thread waiting at that moment and leaves the event reset.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ipc {

class NamedEvent {
public:
    // std::system_error when the folder or the event's file cannot be opened or mapped.
    NamedEvent(const std::string& name, bool initialState);
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;
    ~NamedEvent();

    const std::string& name() const;
    // Whether another object of this process or another process held the event before.
    bool alreadyExisted() const { return m_alreadyExisted; }

    void set();
    void reset();
    // Releases the threads waiting now, in any process, and leaves the event reset.
    void pulse();
    bool isSignalled() const;

    // Waits until the event is set or pulsed, at most `timeout` of real time (none: without
    // limit); true at once when it is set. False when the time ran out.
    bool wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt) const;
    // The generation: it moves on at every set and pulse.
    std::uint32_t generation() const;
    // Waits until the generation differs from `seen`; false when the time ran out. A waiter that
    // takes the generation first and then waits misses no pulse in between.
    bool waitChange(std::uint32_t seen,
                    std::optional<std::chrono::milliseconds> timeout = std::nullopt) const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    bool m_alreadyExisted;
};

} // namespace ipc
