/*
 * Keeps a manual-reset event in a small file mapped by each process that opens it, and waits on it
 * with a futex. Opening runs under the folder's guard lock: an exclusive flock that succeeds
 * proves that there is no holder, so the state is set up, and the lock is then turned into the
 * shared one that marks a holder. Waiters compare generations, so a release is noticed even if the
 * flag has since been cleared.
 */
#include "platform/ipc/NamedEvent.h"

#include "platform/ipc/IpcFolder.h"
#include "platform/ipc/OpenObjects.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace ipc {

namespace {

constexpr std::uint32_t stateMagic = 0x56454E54; // "VENT"

// The shared state; the futex waits on the generation.
struct State {
    std::uint32_t magic;
    std::uint32_t signalled;
    std::uint32_t generation;
};

// The mapped words are plain integers that other processes may change at the same time, so they
// are read and written through this atomic view.
std::atomic_ref<std::uint32_t> word(std::uint32_t& w) {
    return std::atomic_ref<std::uint32_t>(w);
}

// Sent without FUTEX_PRIVATE_FLAG, since the waiters may be in other processes; the wait must
// match.
void wakeAll(std::uint32_t* address) {
    ::syscall(SYS_futex, address, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

} // namespace

struct NamedEvent::Shared {
    std::string name;
    int fd = -1; // shared lock while this process holds the event
    State* state = nullptr;

    // Also cleans up after an opening that failed halfway, hence the two tests; closing the
    // descriptor drops the lock.
    ~Shared() {
        if (state)
            ::munmap(state, sizeof(State));
        if (fd >= 0)
            ::close(fd);
    }
};

namespace {

using OpenEvents = detail::OpenObjects<NamedEvent::Shared>;

std::shared_ptr<NamedEvent::Shared> openSharedEvent(const std::string& name, bool initialState,
                                                    bool& existed) {
    const auto dir = folder();
    const std::string what = "named event " + name;
    auto shared = std::make_shared<NamedEvent::Shared>();
    shared->name = name;
    const GuardLock guard(dir);
    shared->fd = openObjectFile(dir / objectFileName("event", name), what);
    existed = !lockFile(shared->fd, LOCK_EX | LOCK_NB, what);
    // A new file grows with zero bytes, so its generation starts at 0; a leftover file keeps its
    // old one, which is enough as waiters only test for a difference.
    if (!existed && ::ftruncate(shared->fd, sizeof(State)) != 0)
        raiseSystemError(errno, what);
    struct stat info {};
    if (::fstat(shared->fd, &info) != 0)
        raiseSystemError(errno, what);
    // Touching mapped memory past the end of the file would raise SIGBUS, so the size is checked
    // before mapping.
    if (info.st_size < off_t(sizeof(State)))
        raiseSystemError(EINVAL, what + ": the shared state is damaged");
    void* mapped =
        ::mmap(nullptr, sizeof(State), PROT_READ | PROT_WRITE, MAP_SHARED, shared->fd, 0);
    if (mapped == MAP_FAILED)
        raiseSystemError(errno, what);
    shared->state = static_cast<State*>(mapped);
    State& s = *shared->state;
    if (!existed) { // no living holder: a fresh start with this creator's state
        word(s.signalled).store(initialState ? 1 : 0);
        word(s.magic).store(stateMagic);
    } else if (word(s.magic).load() != stateMagic) {
        raiseSystemError(EINVAL, what + ": the shared state is damaged");
    }
    lockFile(shared->fd, LOCK_SH, what); // no one else converts while the guard is held
    return shared;
}

} // namespace

NamedEvent::NamedEvent(const std::string& name, bool initialState) {
    m_shared = OpenEvents::instance().acquire(name, m_alreadyExisted, [&](bool& existed) {
        return openSharedEvent(name, initialState, existed);
    });
}

NamedEvent::~NamedEvent() {
    OpenEvents::instance().release(m_shared);
}

const std::string& NamedEvent::name() const {
    return m_shared->name;
}

void NamedEvent::set() {
    State& s = *m_shared->state;
    // The flag goes first, so a waiter that reads the new generation also finds the flag set. The
    // other way round it could pair the new generation with the old flag and sleep through this
    // call.
    word(s.signalled).store(1);
    word(s.generation).fetch_add(1);
    wakeAll(&s.generation);
}

void NamedEvent::reset() {
    word(m_shared->state->signalled).store(0);
}

void NamedEvent::pulse() {
    State& s = *m_shared->state;
    word(s.signalled).store(0);
    word(s.generation).fetch_add(1);
    wakeAll(&s.generation);
}

bool NamedEvent::isSignalled() const {
    return word(m_shared->state->signalled).load() != 0;
}

std::uint32_t NamedEvent::generation() const {
    return word(m_shared->state->generation).load();
}

bool NamedEvent::wait(std::optional<std::chrono::milliseconds> timeout) const {
    // Taken before the flag is tested: a set or pulse between the two steps changes the
    // generation, and waitChange then returns at once.
    const std::uint32_t seen = generation();
    if (isSignalled())
        return true;
    return waitChange(seen, timeout);
}

bool NamedEvent::waitChange(std::uint32_t seen,
                            std::optional<std::chrono::milliseconds> timeout) const {
    using std::chrono::steady_clock;
    std::uint32_t& generationWord = m_shared->state->generation;
    const auto deadline =
        timeout ? steady_clock::now() + *timeout : steady_clock::time_point::max();
    for (;;) {
        if (word(generationWord).load() != seen)
            return true;
        timespec remaining{};
        timespec* limit = nullptr;
        if (timeout) {
            const auto left = deadline - steady_clock::now();
            if (left <= steady_clock::duration::zero())
                return false;
            // FUTEX_WAIT takes a relative time, so what is left is worked out again in each round;
            // 1.5 s becomes 1 s and 500,000,000 ns.
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            remaining.tv_sec = time_t(ns / 1'000'000'000);
            remaining.tv_nsec = long(ns % 1'000'000'000);
            limit = &remaining;
        }
        // Returns at a wake-up, when the word no longer holds `seen`, on a signal or at the limit;
        // the loop looks again in every case.
        ::syscall(SYS_futex, &generationWord, FUTEX_WAIT, seen, limit, nullptr, 0);
    }
}

} // namespace ipc
