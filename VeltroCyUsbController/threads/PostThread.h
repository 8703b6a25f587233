// The base of the server's engine threads (the detector's single-read thread, the accumulation
// threads): a thread with a way back to the thread that made it, normally the client's apartment
// thread. Each object has a hidden window there, its live mark on that thread's owner queue: the
// engine thread sends a call and waits until the owner ran it (Synchronize), or queues a call
// and returns (PostMethod). The owner runs them while it processes messages.
#pragma once

#include "platform/thread/OwnerQueue.h"
#include "platform/thread/TThread.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

class TPostThread : public TThread {
public:
    // The hidden window belongs to the constructing thread.
    explicit TPostThread(bool CreateSuspended);
    // On the owner thread: a running thread is terminated and waited for (its sent calls let
    // through); its queued calls are discarded and none of them runs.
    ~TPostThread() override;

    // Runs the method on the owner thread and waits until it has run; an exception it raised is
    // raised again here.
    void Synchronize(const std::function<void()>& method);
    // Queues method(argument) for the owner thread and wakes it; true when the wake-up was
    // posted. Calls run in the order queued; one wake-up may run several.
    bool PostMethod(std::int32_t argument, std::function<void(std::int32_t)> method);
    // On the owner thread: runs this object's queued calls now.
    virtual void ProcessMessages();

protected:
    // Calls OnTerminate through Synchronize when one is set.
    void DoTerminate() override;

private:
    struct PostEntry {
        std::function<void(std::int32_t)> method;
        std::int32_t argument;
    };

    void sendProc();
    static void execProc(TPostThread* self, const thread::LiveMarkRef& window);

    std::function<void()> m_method;            // the method to synchronize
    std::exception_ptr m_synchronizeException; // raised by the synchronized method
    std::deque<PostEntry> m_queue;             // posted calls, first in first out
    std::mutex m_lock;
    thread::LiveMark m_window{"PostWndw"};
};
