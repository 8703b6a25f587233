// The run-time library's thread class, which the servers' engine threads derive from: a body
// (Execute) run on a thread of its own, created suspended or running, with a terminated flag
// that the body polls, a return value that becomes the exit code, an on-terminate handler, and a
// wait for the end that lets sent calls through.
//
// Linux has no safe way to suspend or kill a thread from outside, so:
// - A thread is started by Resume, or, when created running, by AfterConstruction, which the
//   most-derived constructor calls last (the run-time library calls it after every constructor;
//   C++ cannot, and a body started earlier would run on an object not yet built). New<T>(...)
//   does both.
// - Suspend is cooperative: the thread stops at its next check of Terminated or its next
//   thread::sleep, until Resume.
// - Abandon stands for forcible termination: the thread is left to run out detached, its exit
//   code recorded, and nothing of it is touched again. A body that may be abandoned keeps what it
//   uses after a blocking call in shared state of its own (control() gives it its flags), since
//   its object may be gone when the call returns.
#pragma once

#include "platform/thread/Event.h"
#include "platform/thread/OwnerQueue.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class TThread {
public:
    // The flags a running body shares with its object; they outlive an abandoned object.
    class Control {
    public:
        bool Terminated() const { return m_terminated.load(); }
        // On the thread itself: first stops while a suspension is requested.
        bool CheckTerminated();
        void Terminate();
        std::uint32_t ThreadID() const;

    private:
        friend class TThread;
        mutable std::mutex m_mutex;
        std::condition_variable m_resumed;
        std::atomic<bool> m_terminated{false};
        bool m_started = false;
        bool m_suspended = false;
        bool m_finished = false;
        bool m_abandoned = false;
        bool m_freeOnTerminate = false;
        std::int32_t m_returnValue = 0;
        std::uint32_t m_exitCode = 0;
        std::uint32_t m_threadId = 0;
        thread::Event m_ended{true, false};
    };

    explicit TThread(bool CreateSuspended);
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;
    // On another thread than its own: a thread that has not finished is terminated (and resumed
    // when suspended), and the end of its thread procedure is awaited while sent calls are let
    // through. An abandoned thread is not waited for.
    virtual ~TThread();

    // Creates a T and starts it when it was created running.
    template <class T, class... Args> static std::unique_ptr<T> New(Args&&... args) {
        auto thread = std::make_unique<T>(std::forward<Args>(args)...);
        thread->AfterConstruction();
        return thread;
    }
    // Starts a thread created running; nothing for one created suspended or already started.
    void AfterConstruction();

    // Starts a thread created suspended, or lets a suspended one go on.
    void Resume();
    void Suspend();
    // Sets the terminated flag; the body is expected to end soon after.
    void Terminate();
    // Waits without limit for the thread procedure to end, letting sent calls through, and
    // returns the exit code. A thread never started gives 0 at once; a thread cannot wait for
    // itself (std::logic_error).
    std::uint32_t WaitFor();
    // The same, for at most `limit` of the process clock (the limit does not begin again after a
    // sent call); nothing when the limit passed first.
    std::optional<std::uint32_t> WaitFor(thread::Duration limit);
    // Gives up a thread that did not end: see above. False when it had already finished or never
    // started.
    bool Abandon(std::uint32_t exitCode);

    bool Terminated() const;
    bool Suspended() const;
    bool Finished() const;
    bool FreeOnTerminate() const;
    void SetFreeOnTerminate(bool on);
    std::int32_t ReturnValue() const;
    void SetReturnValue(std::int32_t value);
    // The system's identifier of the thread (0 until it has started).
    std::uint32_t ThreadID() const { return m_control->ThreadID(); }
    // The exit code: the return value once the thread has ended, or what Abandon recorded.
    std::uint32_t ExitCode() const;

    // Run on the owner thread, through Synchronize, after the body has ended.
    std::function<void(TThread* sender)> OnTerminate;

protected:
    virtual void Execute() = 0;
    // Calls OnTerminate through Synchronize when one is set.
    virtual void DoTerminate();
    // Runs the method on the thread that made this object, waiting until it has run there; its
    // exception is raised again here.
    void Synchronize(const std::function<void()>& method);

    const std::shared_ptr<Control>& control() const { return m_control; }

private:
    static void threadProc(TThread* self, std::shared_ptr<Control> control);
    std::optional<std::uint32_t> waitForEnd(std::optional<thread::Duration> limit);

    const bool m_createSuspended;
    std::shared_ptr<Control> m_control = std::make_shared<Control>();
    thread::LiveMark m_owner{"TThread"};
    std::thread m_thread;
};
