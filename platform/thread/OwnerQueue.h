// The owner queue of a thread: how other threads bring work to the thread that owns an object.
// Every thread has one, made on first use and closed when the thread ends.
//
// - send runs a call on the owner thread and blocks until it has run; an exception it raises is
//   raised again in the sender. While it waits, the sender serves the sends addressed to its own
//   thread, so an owner that sends back does not deadlock. On the owner thread itself the call
//   runs at once.
// - post queues a call and returns; the owner runs queued calls in the order they were posted
//   (one wake-up may drain several).
// - pump runs, on the owner thread, the pending sends and the calls posted before it began.
// - A call made through a LiveMark belongs to one object: when the mark is revoked (its object
//   is destroyed), the object's queued calls are discarded, never run.
// A thread with an event loop lets the queue wake it (setWaker, see qt/QtEventLoop.h); one
// without calls pump, processMessages, or waits through waitUntil.
#pragma once

#include "platform/thread/Clock.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace thread {

using Call = std::function<void()>;

// What a waiting thread runs meanwhile: nothing, the sends addressed to it, or everything queued.
enum class Serve { Nothing, Sends, All };

class OwnerQueue : public std::enable_shared_from_this<OwnerQueue> {
    struct Key {};

public:
    explicit OwnerQueue(Key);
    OwnerQueue(const OwnerQueue&) = delete;
    OwnerQueue& operator=(const OwnerQueue&) = delete;
    ~OwnerQueue();

    // The calling thread's queue.
    static std::shared_ptr<OwnerQueue> current();

    std::thread::id owner() const { return m_owner; }
    bool onOwnerThread() const { return std::this_thread::get_id() == m_owner; }
    // Whether the owner thread has ended; a closed queue refuses sends and posts.
    bool closed() const;

    // From any thread. False when the queue is closed (a send: or closed before the call ran).
    bool post(Call call);
    bool send(Call call);

    // Owner thread only (std::logic_error elsewhere). pump runs the pending sends and the calls
    // posted before it began, and returns how many ran; an exception of a posted call leaves
    // pump, and the calls behind it stay queued. serveSends runs the pending sends only.
    std::size_t pump();
    std::size_t serveSends();
    // The thread's message processing: the pump installed by setPump (an event loop's), else
    // pump().
    std::size_t processMessages();

    // Owner thread only: blocks until ready() holds (it is asked again after every wake()), or
    // until `deadline` of the process-wide clock passes (false then), serving what `serve` says
    // meanwhile. Without a deadline it waits without limit.
    bool waitUntil(const std::function<bool()>& ready, std::optional<TimePoint> deadline,
                   Serve serve);
    // From any thread: a waitUntil of the owner asks its condition again.
    void wake();

    // The event-loop join. The waker is called (from the thread that queued) when a call arrives
    // and no earlier wake-up is outstanding; the next pump marks it handled. Null removes it;
    // once setWaker returns, the old waker is not called again.
    void setWaker(std::function<void()> waker);
    void setPump(std::function<std::size_t()> pump);

    // Calls queued and not yet run (sent and posted).
    std::size_t pending() const;

private:
    friend class LiveMarkRef;
    friend class LiveMark;
    struct Mark;
    struct Posted;
    struct Sent;
    struct Holder; // the thread's queue, closed when the thread ends
    static thread_local Holder s_holder;

    bool postFor(const std::shared_ptr<Mark>& mark, Call call);
    bool sendFor(const std::shared_ptr<Mark>& mark, Call call);
    void arrived(std::unique_lock<std::mutex>& lock);
    void block(std::unique_lock<std::mutex>& lock, std::optional<SystemTime> until);
    bool rouse();
    bool serveOneSend();
    bool runOnePosted(std::uint64_t before, const Mark* only);
    void endRun(const std::shared_ptr<Mark>& mark);
    void revoke(const std::shared_ptr<Mark>& mark);
    std::size_t queuedFor(const Mark* mark) const;
    void close();
    void requireOwner(const char* what) const;
    static void finish(const std::shared_ptr<Sent>& sent, bool ran, std::exception_ptr error);

    const std::thread::id m_owner;
    mutable std::mutex m_mutex;
    std::condition_variable m_arrival; // the owner waits on it
    std::condition_variable m_idle;    // revokers wait on it for a running call of their mark
    std::deque<std::shared_ptr<Sent>> m_sent;
    std::deque<Posted> m_posted; // a slot whose call is empty belonged to a revoked mark
    std::size_t m_discardedSlots = 0;
    std::uint64_t m_nextSequence = 0;
    bool m_closed = false;
    bool m_woken = false;
    // Calls that have arrived (posted or sent), counted: a wait tells from it whether one came
    // while its predicate was being looked at.
    uint64_t m_arrivals = 0;
    bool m_blocked = false; // the owner sleeps on m_arrival
    bool m_wakePending = false;
    std::mutex m_wakerMutex; // held while the waker runs, so that setWaker can remove it safely
    std::function<void()> m_waker;
    std::function<std::size_t()> m_pump;
};

// A handle through which other threads reach one object on its owner thread: the calls run while
// the object's mark lives, and are discarded once it is revoked. Copyable.
class LiveMarkRef {
public:
    LiveMarkRef() = default;

    // False when the mark is revoked or its owner thread has ended (a send: also when that
    // happened before the call ran).
    bool post(Call call) const;
    bool send(Call call) const;
    bool alive() const;
    const std::shared_ptr<OwnerQueue>& queue() const { return m_queue; }

protected:
    LiveMarkRef(std::shared_ptr<OwnerQueue> queue, std::shared_ptr<OwnerQueue::Mark> mark)
        : m_queue(std::move(queue)), m_mark(std::move(mark)) {}

    std::shared_ptr<OwnerQueue> m_queue;
    std::shared_ptr<OwnerQueue::Mark> m_mark;
};

// The live mark of one object on the thread that makes it (its owner). Revoked when destroyed.
class LiveMark : public LiveMarkRef {
public:
    // `name` says what the mark stands for in diagnostics (a window class, say).
    explicit LiveMark(std::string name = {});
    LiveMark(const LiveMark&) = delete;
    LiveMark& operator=(const LiveMark&) = delete;
    ~LiveMark();

    LiveMarkRef ref() const { return *this; }
    const std::string& name() const;

    // Discards the object's queued calls and refuses new ones. A revoke on another thread than
    // the owner waits for a call of this mark that the owner is running.
    void revoke();
    // Owner thread only: runs this object's posted calls now, in order, leaving the others
    // queued; how many ran.
    std::size_t pumpPosted();
    // This object's posted calls still queued.
    std::size_t queued() const;
};

// The calling thread's message processing (OwnerQueue::processMessages).
inline std::size_t processMessages() {
    return OwnerQueue::current()->processMessages();
}

} // namespace thread
