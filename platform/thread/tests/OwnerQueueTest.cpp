#include "platform/thread/OwnerQueue.h"

#include "platform/thread/Event.h"
#include "platform/thread/tests/Workers.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using thread::Event;
using thread::LiveMark;
using thread::OwnerQueue;
using thread::Serve;

using threadtest::Token;
using threadtest::Worker;

// Waits, serving sends, until `done` is set.
void serveUntil(Event& done) {
    ASSERT_TRUE(done.wait(std::chrono::seconds(30), Serve::Sends));
}

TEST(OwnerQueue, PostedCallsRunOnTheOwnerInOrderWhenItPumps) {
    const auto owner = OwnerQueue::current();
    std::vector<int> order;
    std::vector<std::thread::id> ranOn;
    Worker([&] {
        for (int i = 1; i <= 3; ++i)
            EXPECT_TRUE(owner->post([&, i] {
                order.push_back(i);
                ranOn.push_back(std::this_thread::get_id());
            }));
    });
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(owner->pending(), 3u);
    EXPECT_EQ(owner->pump(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    for (const auto id : ranOn)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(owner->pump(), 0u);
}

TEST(OwnerQueue, PumpRunsOnlyTheCallsPostedBeforeItBegan) {
    const auto owner = OwnerQueue::current();
    int runs = 0;
    owner->post([&] {
        ++runs;
        owner->post([&] { ++runs; });
    });
    EXPECT_EQ(owner->pump(), 1u);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(owner->pump(), 1u);
    EXPECT_EQ(runs, 2);
}

TEST(OwnerQueue, SendWaitsForTheOwnerAndRaisesItsExceptionAgain) {
    const auto owner = OwnerQueue::current();
    Event done;
    const auto raised = std::make_shared<std::runtime_error>("from the owner");
    std::thread::id ranOn;
    bool caughtSame = false;
    Worker worker([&] {
        EXPECT_TRUE(owner->send([&] { ranOn = std::this_thread::get_id(); }));
        try {
            owner->send([&] { std::rethrow_exception(std::make_exception_ptr(raised)); });
        } catch (const std::shared_ptr<std::runtime_error>& e) {
            caughtSame = e == raised; // the very object the owner raised
        }
        done.set();
    });
    serveUntil(done);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(caughtSame);
}

TEST(OwnerQueue, AnOwnerThatSendsBackWhileServingDoesNotDeadlock) {
    const auto owner = OwnerQueue::current();
    Event done;
    std::vector<std::string> trail;
    Worker worker([&] {
        const auto self = OwnerQueue::current();
        const auto workerId = std::this_thread::get_id();
        owner->send([&] {
            trail.push_back("owner");
            // Back to the worker, which is blocked in its own send to the owner.
            self->send([&] {
                EXPECT_EQ(std::this_thread::get_id(), workerId);
                trail.push_back("worker");
                owner->send([&] { trail.push_back("owner again"); }); // and back again
            });
        });
        done.set();
    });
    serveUntil(done);
    EXPECT_EQ(trail, (std::vector<std::string>{"owner", "worker", "owner again"}));
}

TEST(OwnerQueue, SendOnTheOwnerThreadRunsAtOnce) {
    const auto owner = OwnerQueue::current();
    bool ran = false;
    EXPECT_TRUE(owner->send([&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(owner->pending(), 0u);
}

TEST(OwnerQueue, AnExceptionOfAPostedCallLeavesPumpAndTheRestStayQueued) {
    const auto owner = OwnerQueue::current();
    int runs = 0;
    owner->post([] { throw std::runtime_error("posted"); });
    owner->post([&] { ++runs; });
    EXPECT_THROW(owner->pump(), std::runtime_error);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(owner->pump(), 1u);
    EXPECT_EQ(runs, 1);
}

TEST(OwnerQueue, PumpOffTheOwnerThreadIsRefused) {
    const auto owner = OwnerQueue::current();
    Worker([&] { EXPECT_THROW(owner->pump(), std::logic_error); });
}

TEST(OwnerQueue, AnEndedThreadRefusesCallsAndReleasesItsSenders) {
    std::shared_ptr<OwnerQueue> target;
    Event made, sending;
    std::atomic<int> destroyed = 0;
    bool sent = true;
    {
        Worker ending([&] {
            target = OwnerQueue::current();
            made.set();
            ASSERT_TRUE(sending.wait(std::chrono::seconds(30)));
            // Ends without pumping: its queued call is dropped, its sender released.
        });
        ASSERT_TRUE(made.wait(std::chrono::seconds(30)));
        EXPECT_TRUE(target->post([t = std::make_shared<Token>(destroyed)] {}));
        Worker sender([&] {
            sending.set();
            sent = target->send([] { ADD_FAILURE() << "ran on an ended thread"; });
        });
    }
    EXPECT_FALSE(sent);
    EXPECT_TRUE(target->closed());
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(target->post([] {}));
}

TEST(LiveMark, ARevokedMarksQueuedCallsAreDiscardedAndFreed) {
    std::atomic<int> destroyed = 0;
    int runs = 0;
    auto mark = std::make_unique<LiveMark>("PostWndw");
    const thread::LiveMarkRef ref = mark->ref();
    Worker([&] {
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(ref.post([&runs, t = std::make_shared<Token>(destroyed)] { ++runs; }));
    });
    EXPECT_EQ(mark->queued(), 3u);
    mark.reset(); // the object dies with its calls queued
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(OwnerQueue::current()->pump(), 0u);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(ref.alive());
    EXPECT_FALSE(ref.post([&] { ++runs; }));
    EXPECT_FALSE(ref.send([&] { ++runs; }));
}

TEST(LiveMark, RevokingReleasesASenderWithoutRunningItsCall) {
    LiveMark mark;
    Event sending;
    bool sent = true;
    Worker worker([&] {
        sending.set();
        sent = mark.send([] { ADD_FAILURE() << "ran after its object died"; });
    });
    ASSERT_TRUE(sending.wait(std::chrono::seconds(30)));
    // The worker's send reaches the queue soon after it set the event.
    OwnerQueue::current()->waitUntil([&] { return OwnerQueue::current()->pending() > 0; },
                                     std::nullopt, Serve::Nothing);
    mark.revoke();
    worker.join();
    EXPECT_FALSE(sent);
}

TEST(LiveMark, PumpPostedRunsOneObjectsCallsAndLeavesTheOthers) {
    LiveMark first, second;
    std::vector<std::string> ran;
    first.post([&] { ran.push_back("first 1"); });
    second.post([&] { ran.push_back("second"); });
    first.post([&] { ran.push_back("first 2"); });
    EXPECT_EQ(first.pumpPosted(), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"first 1", "first 2"}));
    EXPECT_EQ(second.queued(), 1u);
    OwnerQueue::current()->pump();
    EXPECT_EQ(ran.back(), "second");
}

TEST(LiveMark, ACallMayDestroyItsOwnObject) {
    auto mark = std::make_unique<LiveMark>();
    int later = 0;
    mark->post([&] { mark.reset(); });
    mark->post([&] { ++later; });
    OwnerQueue::current()->pump();
    EXPECT_EQ(mark, nullptr);
    EXPECT_EQ(later, 0);
}

// A call that arrives after the predicate has looked at the queue and before the owner sleeps
// wakes it: the predicate's first look makes another thread post and returns false as it saw
// the queue. A watchdog's wake after 30 s is the only other way out of the wait.
TEST(OwnerQueue, ACallArrivingWhileThePredicateLooksEndsTheWait) {
    const auto owner = OwnerQueue::current();
    std::atomic<bool> watchdogWoke{false};
    Event returned;
    std::unique_ptr<Worker> poster;
    std::unique_ptr<Worker> watchdog;
    bool first = true;
    owner->waitUntil(
        [&] {
            const bool seen = owner->pending() > 0;
            if (first) {
                first = false;
                poster = std::make_unique<Worker>([owner] { owner->post([] {}); });
                poster->join(); // the call is queued; the owner's queue is left alone meanwhile
                watchdog = std::make_unique<Worker>([&, owner] {
                    if (!returned.wait(std::chrono::seconds(30))) {
                        watchdogWoke = true;
                        owner->wake();
                    }
                });
            }
            return seen;
        },
        std::nullopt, Serve::Nothing);
    returned.set();
    watchdog->join();
    EXPECT_FALSE(watchdogWoke) << "the wait slept past the call that arrived";
    owner->pump();
}

TEST(LiveMark, RevokeOnAnotherThreadWaitsForTheRunningCall) {
    LiveMark mark;
    Event running, release;
    std::atomic<bool> callEnded = false, revokeSawEnd = false;
    mark.post([&] {
        running.set();
        ASSERT_TRUE(release.wait(std::chrono::seconds(30)));
        callEnded = true;
    });
    Worker revoker([&] {
        ASSERT_TRUE(running.wait(std::chrono::seconds(30)));
        release.set();
        mark.revoke();
        revokeSawEnd = callEnded.load();
    });
    OwnerQueue::current()->pump();
    revoker.join();
    EXPECT_TRUE(revokeSawEnd);
}

} // namespace
