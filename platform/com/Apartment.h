// Objects live in one apartment: the thread that made them. Each object records that thread;
// in debug builds (NDEBUG not defined) its reference counting, its late-bound calls and its event
// raising check that they run there, and a call from any other thread ends the program with a
// message naming the call. Work for an object from another thread goes through its owner.
#pragma once

#include <functional>
#include <thread>

namespace com {

// The owning thread of one object. A copy belongs to the thread that makes it.
class ThreadAffinity {
public:
    ThreadAffinity() : m_owner(std::this_thread::get_id()) {}
    ThreadAffinity(const ThreadAffinity&) : ThreadAffinity() {}
    ThreadAffinity& operator=(const ThreadAffinity&) { return *this; }

    std::thread::id owner() const { return m_owner; }
    bool onOwningThread() const { return std::this_thread::get_id() == m_owner; }

    // Debug builds: ends the program when called on another thread than the owner; `what` names
    // the call ("AddRef", "Invoke", ...). Release builds: nothing.
    void check(const char* what) const {
#ifndef NDEBUG
        if (!onOwningThread())
            wrongThread(what);
#else
        (void)what;
#endif
    }

private:
    [[noreturn]] void wrongThread(const char* what) const;

    std::thread::id m_owner;
};

// Runs `work` on the thread that owns an object, from that thread's event loop, and returns at
// once: the way for an instrument server's acquisition thread to reach the objects of the
// user-interface thread (events are raised on the owning thread only). Declared here as the one
// place for it; it is provided with the first server that needs it.
void postToOwningThread(const ThreadAffinity& owner, std::function<void()> work);

} // namespace com
