// A named manual-reset event of the machine (for this user), used as a shared flag, the stand-in
// for a Win32 named event: a small shared-memory file holding its state and a generation count.
// The first process that opens it sets it up with the given initial state; a process that opens
// it while another holds it gets its current state; with its last holder gone (crash included)
// it starts afresh. A pulse releases waiters and leaves it reset: it counts the generation up.
#pragma once

#include <cstdint>
#include <string>

namespace ipc {

class NamedEvent {
public:
    // std::system_error (with the system's text) when it cannot be opened.
    NamedEvent(const std::string& name, bool initialState);
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    const std::string& name() const { return m_name; }
    bool alreadyExisted() const { return m_existed; }

    bool isSet() const;
    void set();
    void reset();
    void pulse();
    uint32_t generation() const;

private:
    std::string m_name;
    int m_fd = -1;
    bool m_existed = false;
    uint32_t* m_words = nullptr; // [0] state, [1] generation
};

} // namespace ipc
