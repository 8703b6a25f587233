// Eight threads send and post to one owner while the owner sends back to them and destroys and
// remakes the objects they address: nothing is lost, nothing runs after its object died, and
// nothing deadlocks. Run under ThreadSanitizer too (tools/tsan.sh).
#include "platform/thread/Event.h"
#include "platform/thread/OwnerQueue.h"
#include "platform/thread/tests/Workers.h"

#include <array>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace {

using thread::Event;
using thread::LiveMark;
using thread::LiveMarkRef;
using thread::OwnerQueue;
using thread::Serve;

constexpr int stressWorkers = 8;
constexpr int stressCalls = 100'000;
constexpr long callsPerWorker = stressCalls / stressWorkers;

// What a worker's i-th call is. Mostly posts: a send costs two context switches, so two calls in
// a hundred are sends.
enum class Kind { PostPermanent, SendPermanent, PostTarget, SendTarget };

constexpr Kind kindOf(long i) {
    const long k = i % 100;
    return k == 6    ? Kind::SendPermanent
           : k == 9  ? Kind::SendTarget
           : k >= 80 ? Kind::PostTarget
                     : Kind::PostPermanent;
}

constexpr long countOf(bool (*match)(Kind)) {
    long count = 0;
    for (long i = 0; i < callsPerWorker; ++i)
        count += match(kindOf(i)) ? 1 : 0;
    return count * stressWorkers;
}

constexpr long permanentCalls =
    countOf([](Kind k) { return k == Kind::PostPermanent || k == Kind::SendPermanent; });
constexpr long targetCalls = stressCalls - permanentCalls;
// Posted permanent calls that send back: i % 100 == 1.
constexpr long postedSendBacks = stressWorkers * (callsPerWorker / 100);
constexpr long permanentSends = countOf([](Kind k) { return k == Kind::SendPermanent; });

// An object of the owner thread that the workers address while the owner replaces it.
struct Target {
    explicit Target(int targetId) : id(targetId), mark("target") {}
    int id;
    LiveMark mark;
};

// A call to a target that counts whether it ran or was discarded with its target.
struct Tracked {
    Tracked(std::atomic<long>& ranCount, std::atomic<long>& discardedCount)
        : ran(ranCount), discarded(discardedCount) {}
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    ~Tracked() {
        if (!hasRun)
            ++discarded;
    }
    void run() {
        hasRun = true;
        ++ran;
    }
    std::atomic<long>& ran;
    std::atomic<long>& discarded;
    bool hasRun = false;
};

TEST(OwnerQueueStress, EightThreadsSendAndPostWhileTheOwnerSendsBackAndReplacesObjects) {
    static_assert(kindOf(1) == Kind::PostPermanent && kindOf(0) == Kind::PostPermanent);
    const auto owner = OwnerQueue::current();
    const auto ownerId = std::this_thread::get_id();

    // Owner-thread state: touched only by calls that run on the owner.
    std::set<int> liveTargets;
    std::unique_ptr<Target> target;
    int nextTargetId = 0;
    std::array<long, stressWorkers> lastPosted;
    lastPosted.fill(-1);
    int outOfOrder = 0, offThread = 0, afterDeath = 0;
    long permanentRuns = 0;

    // The handle of the current target, published to the workers.
    struct Published {
        int id = -1;
        LiveMarkRef ref;
    };
    std::mutex publishedMutex;
    Published published;
    const auto replaceTarget = [&] {
        if (target)
            liveTargets.erase(target->id);
        target.reset(); // revoked: its queued calls are discarded
        target = std::make_unique<Target>(nextTargetId++);
        liveTargets.insert(target->id);
        const std::lock_guard lock(publishedMutex);
        published = Published{target->id, target->mark.ref()};
    };
    replaceTarget();

    const LiveMark permanent("permanent");
    const LiveMarkRef permanentRef = permanent.ref();
    std::array<std::atomic<long>, stressWorkers> sentBack{};
    std::atomic<long> targetRan = 0, targetDiscarded = 0, targetAccepted = 0, refused = 0;
    std::atomic<int> workersDone = 0;
    Event allDone; // the owner has run everything; the workers may leave

    const auto targetCall = [&](const std::shared_ptr<Tracked>& tracked, int id) {
        return [&, tracked, id] {
            if (!liveTargets.contains(id))
                ++afterDeath;
            tracked->run();
        };
    };
    const auto work = [&](int w) {
        const auto self = OwnerQueue::current();
        for (long i = 0; i < callsPerWorker; ++i) {
            Published current;
            {
                const std::lock_guard lock(publishedMutex);
                current = published;
            }
            switch (kindOf(i)) {
            case Kind::PostPermanent: // in order per sender
                if (!permanentRef.post([&, self, w, i] {
                        if (std::this_thread::get_id() != ownerId)
                            ++offThread;
                        if (i <= lastPosted[w])
                            ++outOfOrder;
                        lastPosted[w] = i;
                        ++permanentRuns;
                        if (i % 1000 == 0)
                            replaceTarget();
                        if (i % 100 == 1) // to a worker that may be busy posting
                            self->send([&, w] { ++sentBack[w]; });
                    }))
                    ++refused;
                break;
            case Kind::SendPermanent: // the owner sends back to the waiting sender
                if (!permanentRef.send([&, self, w] {
                        ++permanentRuns;
                        self->send([&, w] { ++sentBack[w]; });
                    }))
                    ++refused;
                break;
            case Kind::PostTarget: { // the target may die before the call runs
                auto tracked = std::make_shared<Tracked>(targetRan, targetDiscarded);
                if (current.ref.post(targetCall(tracked, current.id)))
                    ++targetAccepted;
                break;
            }
            case Kind::SendTarget: { // false when the target died first
                auto tracked = std::make_shared<Tracked>(targetRan, targetDiscarded);
                if (current.ref.send(targetCall(tracked, current.id)))
                    ++targetAccepted;
                break;
            }
            }
        }
        ++workersDone;
        owner->wake();
        EXPECT_TRUE(allDone.wait(std::chrono::seconds(120), Serve::Sends));
    };

    {
        std::vector<std::unique_ptr<threadtest::Worker>> workers;
        for (int w = 0; w < stressWorkers; ++w)
            workers.push_back(std::make_unique<threadtest::Worker>([&work, w] { work(w); }));
        owner->waitUntil(
            [&] { return workersDone == stressWorkers && permanentRuns == permanentCalls; },
            std::nullopt, Serve::All);
        allDone.set();
    }
    owner->pump(); // the calls to the last target that are still queued
    target.reset();

    EXPECT_EQ(refused, 0);
    EXPECT_EQ(permanentRuns, permanentCalls);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(offThread, 0);
    EXPECT_EQ(afterDeath, 0);
    // Every call to a target either ran or was discarded (refused, or queued when its target
    // died), never both, and its state was freed either way; only accepted calls ran.
    EXPECT_EQ(targetRan + targetDiscarded, targetCalls);
    EXPECT_LE(targetRan, targetAccepted);
    EXPECT_GT(targetRan, 0);
    long sentBackTotal = 0;
    for (const auto& count : sentBack)
        sentBackTotal += count;
    EXPECT_EQ(sentBackTotal, permanentSends + postedSendBacks);
    EXPECT_EQ(nextTargetId, 1 + stressWorkers * int(callsPerWorker / 1000 + 1));
}

} // namespace
