#include "platform/thread/OwnerQueue.h"

#include "platform/thread/WaitService.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace thread {

// The state of one LiveMark, guarded by its queue's mutex.
struct OwnerQueue::Mark {
    std::string name;
    bool alive = true;
    int running = 0; // calls of the mark the owner is running now
};

struct OwnerQueue::Posted {
    std::shared_ptr<Mark> mark;
    Call call;
    std::uint64_t sequence;
};

// A call waiting for the owner, and its sender waiting for it. The result fields are guarded by
// the sender's mutex.
struct OwnerQueue::Sent {
    std::shared_ptr<Mark> mark;
    Call call;
    std::shared_ptr<OwnerQueue> sender;
    bool done = false;
    bool ran = false;
    std::exception_ptr error;
};

namespace {

// Set when the thread's holder is gone: waits in the destructors that run later (static objects
// at the end of the process) get a queue of their own.
thread_local bool holderGone = false;

} // namespace

struct OwnerQueue::Holder {
    std::shared_ptr<OwnerQueue> queue;
    ~Holder() {
        holderGone = true;
        if (queue)
            queue->close();
    }
};

thread_local OwnerQueue::Holder OwnerQueue::s_holder;

namespace {

// Runs a function when the scope ends, also by an exception.
template <class F> class ScopeExit {
public:
    explicit ScopeExit(F f) : m_f(std::move(f)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() { m_f(); }

private:
    F m_f;
};

} // namespace

OwnerQueue::OwnerQueue(Key) : m_owner(std::this_thread::get_id()) {}

OwnerQueue::~OwnerQueue() = default;

std::shared_ptr<OwnerQueue> OwnerQueue::current() {
    if (holderGone)
        return std::make_shared<OwnerQueue>(Key{});
    if (!s_holder.queue)
        s_holder.queue = std::make_shared<OwnerQueue>(Key{});
    return s_holder.queue;
}

bool OwnerQueue::closed() const {
    const std::lock_guard lock(m_mutex);
    return m_closed;
}

bool OwnerQueue::post(Call call) {
    return postFor(nullptr, std::move(call));
}

bool OwnerQueue::send(Call call) {
    return sendFor(nullptr, std::move(call));
}

bool OwnerQueue::postFor(const std::shared_ptr<Mark>& mark, Call call) {
    if (!call)
        call = [] {}; // an empty call marks a discarded slot
    std::unique_lock lock(m_mutex);
    if (m_closed || (mark && !mark->alive))
        return false;
    m_posted.push_back(Posted{mark, std::move(call), m_nextSequence++});
    arrived(lock);
    return true;
}

bool OwnerQueue::sendFor(const std::shared_ptr<Mark>& mark, Call call) {
    if (onOwnerThread()) {
        std::unique_lock lock(m_mutex);
        if (m_closed || (mark && !mark->alive))
            return false;
        if (mark)
            ++mark->running;
        lock.unlock();
        const ScopeExit done([&] { endRun(mark); });
        call();
        return true;
    }
    const std::shared_ptr<OwnerQueue> self = current();
    const auto sent = std::make_shared<Sent>();
    sent->mark = mark;
    sent->call = std::move(call);
    sent->sender = self;
    {
        std::unique_lock lock(m_mutex);
        if (m_closed || (mark && !mark->alive))
            return false;
        m_sent.push_back(sent);
        arrived(lock);
    }
    for (;;) {
        self->serveSends();
        std::unique_lock lock(self->m_mutex);
        if (sent->done)
            break;
        if (self->m_sent.empty())
            self->block(lock, std::nullopt);
    }
    // Taken out, so that the exception object ends on this thread, which catches it.
    if (std::exception_ptr error = std::exchange(sent->error, nullptr))
        std::rethrow_exception(std::move(error));
    return sent->ran;
}

// Called with the mutex held; releases it before the owner is woken and the waker runs.
void OwnerQueue::arrived(std::unique_lock<std::mutex>& lock) {
    ++m_arrivals;
    const bool blocked = rouse();
    const bool wakeLoop = !m_wakePending;
    m_wakePending = true;
    lock.unlock();
    if (blocked)
        m_arrival.notify_one();
    if (!wakeLoop)
        return;
    const std::lock_guard wakerLock(m_wakerMutex);
    if (m_waker)
        m_waker();
}

// The owner is the only thread that blocks on m_arrival; it is woken once however many calls
// arrive before it runs again.
void OwnerQueue::block(std::unique_lock<std::mutex>& lock, std::optional<SystemTime> until) {
    m_blocked = true;
    if (until)
        m_arrival.wait_until(lock, *until);
    else
        m_arrival.wait(lock);
    m_blocked = false;
}

// Called with the mutex held: whether the owner blocks, to be woken once the mutex is released
// (woken while its waker still holds the mutex, it would block on the mutex at once).
bool OwnerQueue::rouse() {
    return std::exchange(m_blocked, false);
}

void OwnerQueue::finish(const std::shared_ptr<Sent>& sent, bool ran, std::exception_ptr error) {
    const std::shared_ptr<OwnerQueue> sender = sent->sender;
    bool blocked = false;
    {
        const std::lock_guard lock(sender->m_mutex);
        sent->done = true;
        sent->ran = ran;
        sent->error = std::move(error);
        blocked = sender->rouse();
    }
    if (blocked)
        sender->m_arrival.notify_one();
}

bool OwnerQueue::serveOneSend() {
    std::shared_ptr<Sent> sent;
    {
        const std::lock_guard lock(m_mutex);
        if (m_sent.empty())
            return false;
        sent = std::move(m_sent.front());
        m_sent.pop_front();
        if (sent->mark)
            ++sent->mark->running; // revoked marks' sends were taken out of the queue
    }
    std::exception_ptr error;
    {
        const ScopeExit done([&] { endRun(sent->mark); });
        try {
            sent->call();
        } catch (...) {
            error = std::current_exception();
        }
    }
    finish(sent, true, std::move(error));
    return true;
}

bool OwnerQueue::runOnePosted(std::uint64_t before, const Mark* only) {
    Posted posted;
    {
        const std::lock_guard lock(m_mutex);
        while (!m_posted.empty() && !m_posted.front().call) { // slots of revoked marks
            m_posted.pop_front();
            --m_discardedSlots;
        }
        const auto found = std::find_if(m_posted.begin(), m_posted.end(), [&](const Posted& p) {
            return p.sequence < before && p.call && (!only || p.mark.get() == only);
        });
        if (found == m_posted.end())
            return false;
        posted = std::move(*found);
        if (found == m_posted.begin()) {
            m_posted.pop_front();
        } else {
            found->mark.reset();
            found->call = nullptr;
            ++m_discardedSlots;
        }
        if (posted.mark)
            ++posted.mark->running;
    }
    const ScopeExit done([&] { endRun(posted.mark); });
    posted.call();
    return true;
}

void OwnerQueue::endRun(const std::shared_ptr<Mark>& mark) {
    if (!mark)
        return;
    const std::lock_guard lock(m_mutex);
    if (--mark->running == 0)
        m_idle.notify_all();
}

void OwnerQueue::requireOwner(const char* what) const {
    if (!onOwnerThread())
        throw std::logic_error(std::string("OwnerQueue::") + what + " off the owner thread");
}

std::size_t OwnerQueue::serveSends() {
    requireOwner("serveSends");
    std::size_t count = 0;
    while (serveOneSend())
        ++count;
    return count;
}

std::size_t OwnerQueue::pump() {
    requireOwner("pump");
    std::uint64_t before;
    {
        const std::lock_guard lock(m_mutex);
        before = m_nextSequence;
        m_wakePending = false;
    }
    std::size_t count = serveSends();
    while (runOnePosted(before, nullptr)) {
        ++count;
        count += serveSends();
    }
    return count;
}

std::size_t OwnerQueue::processMessages() {
    requireOwner("processMessages");
    std::function<std::size_t()> custom;
    {
        const std::lock_guard lock(m_mutex);
        custom = m_pump;
    }
    return custom ? custom() : pump();
}

bool OwnerQueue::waitUntil(const std::function<bool()>& ready, std::optional<TimePoint> deadline,
                           Serve serve) {
    requireOwner("waitUntil");
    const std::shared_ptr<Clock> time = clock();
    std::shared_ptr<void> watch;
    if (deadline) {
        watch = time->watch([weak = weak_from_this()] {
            if (const auto queue = weak.lock())
                queue->wake();
        });
    }
    for (;;) {
        if (serve == Serve::Sends)
            serveSends();
        else if (serve == Serve::All)
            pump();
        uint64_t arrivals = 0;
        {
            const std::lock_guard lock(m_mutex);
            arrivals = m_arrivals;
        }
        if (ready && ready())
            return true;
        std::unique_lock lock(m_mutex);
        // A call that arrived while the predicate was being looked at may have made it true (a
        // predicate that asks what is queued): it is looked at again, never slept past.
        if (std::exchange(m_woken, false) || m_arrivals != arrivals)
            continue;
        if ((serve != Serve::Nothing && !m_sent.empty()) ||
            (serve == Serve::All && m_posted.size() > m_discardedSlots))
            continue;
        std::optional<SystemTime> until;
        if (deadline) {
            if (time->now() >= *deadline)
                return false;
            if (const SystemTime end = time->systemDeadline(*deadline); end != SystemTime::max())
                until = end;
        }
        // The thread's wait service cuts the wait into slices of its interval.
        const std::optional<SystemTime> serviceAt = detail::waitServiceDue();
        if (serviceAt && (!until || *serviceAt < *until))
            until = serviceAt;
        block(lock, until);
        if (serviceAt && std::chrono::steady_clock::now() >= *serviceAt) {
            lock.unlock();
            detail::runWaitService();
        }
    }
}

void OwnerQueue::wake() {
    bool blocked = false;
    {
        const std::lock_guard lock(m_mutex);
        m_woken = true;
        blocked = rouse();
    }
    if (blocked)
        m_arrival.notify_one();
}

void OwnerQueue::setWaker(std::function<void()> waker) {
    const std::lock_guard wakerLock(m_wakerMutex);
    m_waker = std::move(waker);
    if (!m_waker)
        return;
    bool queued;
    {
        // Calls that came before the waker are woken for now.
        const std::lock_guard lock(m_mutex);
        queued = !m_sent.empty() || m_posted.size() > m_discardedSlots;
        m_wakePending = queued;
    }
    if (queued)
        m_waker();
}

void OwnerQueue::setPump(std::function<std::size_t()> pump) {
    const std::lock_guard lock(m_mutex);
    m_pump = std::move(pump);
}

std::size_t OwnerQueue::pending() const {
    const std::lock_guard lock(m_mutex);
    return m_sent.size() + m_posted.size() - m_discardedSlots;
}

std::size_t OwnerQueue::queuedFor(const Mark* mark) const {
    const std::lock_guard lock(m_mutex);
    return std::size_t(std::count_if(m_posted.begin(), m_posted.end(),
                                     [&](const Posted& p) { return p.mark.get() == mark; }));
}

void OwnerQueue::revoke(const std::shared_ptr<Mark>& mark) {
    std::vector<Call> discarded;
    std::deque<std::shared_ptr<Sent>> refused;
    {
        std::unique_lock lock(m_mutex);
        mark->alive = false;
        // The slots stay (a long queue is not reshuffled); their calls go now.
        for (Posted& posted : m_posted) {
            if (posted.mark == mark) {
                discarded.push_back(std::move(posted.call));
                posted.mark.reset();
                posted.call = nullptr;
                ++m_discardedSlots;
            }
        }
        std::deque<std::shared_ptr<Sent>> keptSent;
        for (std::shared_ptr<Sent>& sent : m_sent)
            (sent->mark == mark ? refused : keptSent).push_back(std::move(sent));
        m_sent.swap(keptSent);
        if (!onOwnerThread())
            m_idle.wait(lock, [&] { return mark->running == 0; });
    }
    for (const auto& sent : refused)
        finish(sent, false, nullptr);
    // The discarded calls (and what they hold) are destroyed here, outside the lock.
}

void OwnerQueue::close() {
    std::deque<Posted> discarded;
    std::deque<std::shared_ptr<Sent>> refused;
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
        discarded.swap(m_posted);
        refused.swap(m_sent);
        m_discardedSlots = 0;
    }
    for (const auto& sent : refused)
        finish(sent, false, nullptr);
    setWaker(nullptr);
}

// --- LiveMarkRef, LiveMark ---

bool LiveMarkRef::post(Call call) const {
    return m_queue && m_queue->postFor(m_mark, std::move(call));
}

bool LiveMarkRef::send(Call call) const {
    return m_queue && m_queue->sendFor(m_mark, std::move(call));
}

bool LiveMarkRef::alive() const {
    if (!m_queue)
        return false;
    const std::lock_guard lock(m_queue->m_mutex);
    return m_mark->alive && !m_queue->m_closed;
}

LiveMark::LiveMark(std::string name)
    : LiveMarkRef(OwnerQueue::current(),
                  std::make_shared<OwnerQueue::Mark>(OwnerQueue::Mark{std::move(name)})) {}

LiveMark::~LiveMark() {
    revoke();
}

const std::string& LiveMark::name() const {
    return m_mark->name;
}

void LiveMark::revoke() {
    m_queue->revoke(m_mark);
}

std::size_t LiveMark::pumpPosted() {
    // Copies: a call may destroy the object, and its mark with it; the calls behind it are then
    // discarded.
    const std::shared_ptr<OwnerQueue> queue = m_queue;
    const std::shared_ptr<OwnerQueue::Mark> mark = m_mark;
    queue->requireOwner("pumpPosted");
    std::uint64_t before;
    {
        const std::lock_guard lock(queue->m_mutex);
        before = queue->m_nextSequence;
    }
    std::size_t count = 0;
    while (queue->runOnePosted(before, mark.get()))
        ++count;
    return count;
}

std::size_t LiveMark::queued() const {
    return m_queue->queuedFor(m_mark.get());
}

} // namespace thread
