#include "VeltroCyUsbController/threads/ThreadService.h"

#include "platform/thread/Clock.h"
#include "platform/thread/OwnerQueue.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using PrivateThreadPool::ThreadPoolShutdownException;
using thread::Duration;

// A job whose body the test gives; it tells when it is destroyed.
class Job : public ThreadRequest {
public:
    explicit Job(std::function<void(std::uint32_t)> body, std::atomic<int>* destroyed = nullptr)
        : m_body(std::move(body)), m_destroyed(destroyed) {}
    ~Job() override {
        if (m_destroyed)
            ++*m_destroyed;
    }
    void Run(std::uint32_t workerThreadId) override { m_body(workerThreadId); }

private:
    std::function<void(std::uint32_t)> m_body;
    std::atomic<int>* m_destroyed;
};

std::unique_ptr<ThreadRequest> job(std::function<void(std::uint32_t)> body,
                                   std::atomic<int>* destroyed = nullptr) {
    return std::make_unique<Job>(std::move(body), destroyed);
}

// A job that blocks until released; shared, since an abandoned worker may outlive the test's
// objects.
struct Gate {
    thread::Event entered, release;
};

std::unique_ptr<ThreadRequest> blockingJob(const std::shared_ptr<Gate>& gate) {
    return job([gate](std::uint32_t) {
        gate->entered.set();
        gate->release.wait();
    });
}

TEST(TThreadService, JobsRunOneAtATimeInOrderOnOneWorker) {
    TThreadService service(2, TThreadPriority::tpNormal);
    EXPECT_TRUE(service.Start());
    EXPECT_FALSE(service.Start());
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::uint32_t> workers;
    std::atomic<int> running = 0, overlap = 0, destroyed = 0;
    for (int i = 0; i < 6; ++i)
        service.Submit(job(
            [&, i](std::uint32_t worker) {
                if (++running > 1)
                    ++overlap;
                const std::lock_guard lock(mutex);
                order.push_back(i);
                workers.push_back(worker);
                --running;
            },
            &destroyed));
    EXPECT_EQ(service.Stop(), 0);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(overlap, 0);
    EXPECT_EQ(destroyed, 6);
    for (const auto worker : workers)
        EXPECT_EQ(worker, service.ThreadID());
    EXPECT_NE(service.ThreadID(), 0u);
}

TEST(TThreadService, AJobThatRaisesDoesNotStopTheWorker) {
    TThreadService service(2, TThreadPriority::tpNormal);
    service.Start();
    std::atomic<bool> ran = false;
    service.Submit(job([](std::uint32_t) { throw std::runtime_error("job failed"); }));
    service.Submit(job([](std::uint32_t) { throw 42; }));
    service.Submit(job([&](std::uint32_t) { ran = true; }));
    service.Stop();
    EXPECT_TRUE(ran);
}

TEST(TThreadService, AThirdSubmissionWaitsUntilTheWorkerTakesAJob) {
    TThreadService service(2, TThreadPriority::tpNormal);
    service.Start();
    const auto gate = std::make_shared<Gate>();
    std::atomic<bool> firstEnded = false, endedWhenThirdQueued = false;
    service.Submit(job([&, gate](std::uint32_t) {
        gate->entered.set();
        gate->release.wait();
        firstEnded = true;
    }));
    ASSERT_TRUE(gate->entered.wait(Duration(30000)));
    service.Submit(job([](std::uint32_t) {})); // two wait now: the queue is full
    service.Submit(job([](std::uint32_t) {}));
    std::thread third([&] {
        service.Submit(job([](std::uint32_t) {}));
        endedWhenThirdQueued = firstEnded.load(); // room came only when the worker took a job
    });
    gate->release.set();
    third.join();
    EXPECT_TRUE(endedWhenThirdQueued);
    service.Stop();
}

TEST(TThreadService, SubmittingToAServiceThatDoesNotAcceptFailsAndKeepsTheJob) {
    TThreadService service(2, TThreadPriority::tpNormal);
    std::unique_ptr<ThreadRequest> kept = job([](std::uint32_t) {});
    try {
        service.Submit(std::move(kept));
        FAIL() << "accepted before Start";
    } catch (const ThreadPoolShutdownException& e) {
        EXPECT_STREQ(e.what(), "Thowing ThreadPoolShutdownException");
    }
    EXPECT_NE(kept, nullptr);
    service.Start();
    service.Stop();
    EXPECT_THROW(service.Submit(std::move(kept)), ThreadPoolShutdownException);
    EXPECT_NE(kept, nullptr);
    EXPECT_FALSE(service.Start()); // a service is started once
}

TEST(TThreadService, StopWithAnEmptyQueueEndsTheWorkerAndASecondStopReturnsAtOnce) {
    const auto time = std::make_shared<thread::ManualClock>();
    const thread::ScopedClock scoped(time); // nothing needs the clock to move
    TThreadService service(2, TThreadPriority::tpNormal);
    service.Start();
    EXPECT_EQ(service.Stop(), 0);
    EXPECT_TRUE(service.Finished());
    EXPECT_EQ(service.ExitCode(), 0u);
    EXPECT_EQ(service.Stop(), 0);
}

// The stop of a worker blocked in a job: with the queue full (the pill must not wait for room)
// and with sent calls reaching the stopping thread (they do not extend the 5000 ms).
TEST(TThreadService, StopAbandonsAWorkerBlockedForLongerThanItsLimit) {
    for (const bool sendsDuringTheWait : {false, true}) {
        const auto time = std::make_shared<thread::ManualClock>();
        const thread::ScopedClock scoped(time);
        const auto gate = std::make_shared<Gate>();
        std::atomic<int> behindRan = 0, behindDestroyed = 0, servedOnStopper = 0;
        std::uint32_t exitCode = 0;
        {
            auto service = std::make_unique<TThreadService>(2, TThreadPriority::tpNormal);
            service->Start();
            service->Submit(blockingJob(gate));
            ASSERT_TRUE(gate->entered.wait(Duration(30000)));
            for (int i = 0; i < 2; ++i) // the queue is full
                service->Submit(job([&](std::uint32_t) { ++behindRan; }, &behindDestroyed));
            std::shared_ptr<thread::OwnerQueue> stopperQueue;
            thread::Event stopperReady;
            std::thread stopper([&] {
                stopperQueue = thread::OwnerQueue::current();
                stopperReady.set();
                service->Stop();
                exitCode = service->ExitCode();
            });
            ASSERT_TRUE(stopperReady.wait(Duration(30000)));
            ASSERT_TRUE(time->awaitWaiters(1)); // the stop waits, on the clock
            if (sendsDuringTheWait) {
                time->advance(Duration(4000));
                stopperQueue->send([&] { ++servedOnStopper; });
                time->advance(Duration(999));
                stopperQueue->send([&] { ++servedOnStopper; });
                time->advance(Duration(1));
            } else {
                time->advance(Duration(5000));
            }
            stopper.join();
            service.reset(); // the abandoned worker is not waited for
        }
        EXPECT_EQ(exitCode, 1u);
        EXPECT_EQ(servedOnStopper, sendsDuringTheWait ? 2 : 0);
        EXPECT_EQ(behindDestroyed, 2); // destroyed with the service, not run
        gate->release.set();           // the abandoned worker ends on its own
        EXPECT_EQ(behindRan, 0);
    }
}

TEST(TThreadService, ASubmitterWaitingForRoomIsRefusedWhenTheServiceStops) {
    const auto time = std::make_shared<thread::ManualClock>();
    const thread::ScopedClock scoped(time);
    const auto gate = std::make_shared<Gate>();
    auto service = std::make_unique<TThreadService>(2, TThreadPriority::tpNormal);
    service->Start();
    service->Submit(blockingJob(gate));
    ASSERT_TRUE(gate->entered.wait(Duration(30000)));
    service->Submit(job([](std::uint32_t) {}));
    service->Submit(job([](std::uint32_t) {}));
    std::atomic<bool> refused = false;
    std::thread submitter([&] { // waits for room that the stuck worker never makes
        try {
            service->Submit(job([](std::uint32_t) {}));
        } catch (const ThreadPoolShutdownException&) {
            refused = true;
        }
    });
    std::thread stopper([&] { service->Stop(); });
    ASSERT_TRUE(time->awaitWaiters(1)); // the stop has stopped accepting and waits
    submitter.join();
    EXPECT_TRUE(refused);
    time->advance(Duration(5000));
    stopper.join();
    service.reset();
    gate->release.set();
}

TEST(TGlobalThreadService, TheProcessWideServiceIsMadeOnFirstUseAndStarted) {
    TThreadService& service = TGlobalThreadService::Instance().Service();
    EXPECT_EQ(&service, &TGlobalThreadService::Instance().Service());
    thread::Event ran;
    service.Submit(job([&](std::uint32_t) { ran.set(); }));
    EXPECT_TRUE(ran.wait(Duration(30000)));
    TGlobalThreadService::Destroy();
    EXPECT_TRUE(ran.isSet());
}

TEST(TGlobalThreadServiceDeathTest, TheServiceLeftToTheEndOfTheProcessStopsCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            thread::Event ran;
            TGlobalThreadService::Instance().Service().Submit(
                job([&](std::uint32_t) { ran.set(); }));
            ran.wait();
            std::exit(0); // the holder is destroyed with the static objects, after this thread's
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
