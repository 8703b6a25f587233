#include "platform/thread/TThread.h"

#include "platform/thread/Clock.h"
#include "platform/thread/tests/Workers.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

using thread::Event;

// A thread whose body is given by the test.
class BodyThread : public TThread {
public:
    BodyThread(bool createSuspended, std::function<void(BodyThread&)> body)
        : TThread(createSuspended), m_body(std::move(body)) {}
    ~BodyThread() override {
        Terminate();
        WaitFor(); // the body uses this object: it ends before the object does
    }
    using TThread::control;
    using TThread::Synchronize;

protected:
    void Execute() override { m_body(*this); }

private:
    std::function<void(BodyThread&)> m_body;
};

TEST(TThread, ACreatedSuspendedThreadRunsOnlyAfterResume) {
    std::atomic<bool> ran = false;
    auto t = TThread::New<BodyThread>(true, [&](BodyThread&) { ran = true; });
    EXPECT_TRUE(t->Suspended());
    EXPECT_EQ(t->ThreadID(), 0u);
    EXPECT_FALSE(ran);
    t->Resume();
    t->WaitFor();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(t->Finished());
    EXPECT_NE(t->ThreadID(), 0u);
}

TEST(TThread, TheReturnValueBecomesTheExitCode) {
    auto t = TThread::New<BodyThread>(false, [](BodyThread& self) { self.SetReturnValue(-1); });
    EXPECT_EQ(t->WaitFor(), 0xFFFFFFFFu);
    EXPECT_EQ(t->ExitCode(), 0xFFFFFFFFu);
}

TEST(TThread, WaitForLetsTheThreadsSynchronizedCallsThrough) {
    const auto ownerId = std::this_thread::get_id();
    int synchronized = 0;
    std::thread::id terminatedOn;
    auto t = std::make_unique<BodyThread>(true, [&](BodyThread& self) {
        for (int i = 0; i < 3; ++i)
            self.Synchronize([&] {
                EXPECT_EQ(std::this_thread::get_id(), ownerId);
                ++synchronized;
            });
    });
    t->OnTerminate = [&](TThread*) { terminatedOn = std::this_thread::get_id(); };
    t->Resume();
    t->WaitFor();
    EXPECT_EQ(synchronized, 3);
    EXPECT_EQ(terminatedOn, ownerId);
}

TEST(TThread, SynchronizeRaisesTheMethodsExceptionInTheThread) {
    std::string caught;
    auto t = TThread::New<BodyThread>(false, [&](BodyThread& self) {
        try {
            self.Synchronize([] { throw std::runtime_error("raised on the owner"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
    });
    t->WaitFor();
    EXPECT_EQ(caught, "raised on the owner");
}

TEST(TThread, DestroyingARunningThreadTerminatesItAndServesItsSends) {
    std::atomic<int> loops = 0;
    Event looping;
    {
        auto t = TThread::New<BodyThread>(false, [&](BodyThread& self) {
            while (!self.Terminated()) {
                self.Synchronize([&] { ++loops; });
                looping.set();
            }
        });
        ASSERT_TRUE(looping.wait(std::chrono::seconds(30), thread::Serve::Sends));
    }
    EXPECT_GT(loops, 0);
}

TEST(TThread, ASuspendedThreadStopsAtItsSleepUntilResumed) {
    const auto time = std::make_shared<thread::ManualClock>();
    const thread::ScopedClock scoped(time);
    std::atomic<int> rounds = 0;
    auto t = TThread::New<BodyThread>(false, [&](BodyThread& self) {
        while (!self.Terminated()) {
            ++rounds;
            thread::sleep(100);
        }
    });
    ASSERT_TRUE(time->awaitWaiters(1));
    t->Suspend();
    EXPECT_TRUE(t->Suspended());
    time->advance(thread::Duration(100)); // the sleep ends; the thread stops before its next round
    ASSERT_TRUE(time->awaitWaiters(0));
    EXPECT_EQ(rounds, 1);
    t->Resume();
    EXPECT_FALSE(t->Suspended());
    ASSERT_TRUE(time->awaitWaiters(1));
    EXPECT_EQ(rounds, 2);
    t->Terminate();
    time->advance(thread::Duration(100));
    t->WaitFor();
}

TEST(TThread, AnAbandonedThreadIsNotWaitedForNorTouchedAgain) {
    struct Shared {
        Event entered, release, leaving;
    };
    const auto shared = std::make_shared<Shared>();
    class Blocked : public TThread {
    public:
        explicit Blocked(std::shared_ptr<Shared> shared) : TThread(true), m_shared(shared) {}

    protected:
        // Uses only shared state after its blocking wait, as an abandonable body must.
        void Execute() override {
            const auto shared = m_shared;
            shared->entered.set();
            shared->release.wait();
            shared->leaving.set();
        }

    private:
        std::shared_ptr<Shared> m_shared;
    };
    auto t = std::make_unique<Blocked>(shared);
    EXPECT_FALSE(t->Abandon(1)); // not started
    t->Resume();
    ASSERT_TRUE(shared->entered.wait(std::chrono::seconds(30)));
    EXPECT_TRUE(t->Abandon(1));
    EXPECT_EQ(t->WaitFor(), 1u);
    EXPECT_TRUE(t->Terminated());
    t.reset(); // returns at once; the thread still runs
    shared->release.set();
    EXPECT_TRUE(shared->leaving.wait(std::chrono::seconds(30)));
}

TEST(TThread, AFreeOnTerminateThreadDestroysItself) {
    struct Shared {
        Event destroyed;
    };
    const auto shared = std::make_shared<Shared>();
    class SelfFreeing : public TThread {
    public:
        explicit SelfFreeing(std::shared_ptr<Shared> shared) : TThread(true), m_shared(shared) {
            SetFreeOnTerminate(true);
        }
        ~SelfFreeing() override { m_shared->destroyed.set(); }

    protected:
        void Execute() override {}

    private:
        std::shared_ptr<Shared> m_shared;
    };
    auto* t = new SelfFreeing(shared); // owned by its own thread from Resume on
    t->Resume();
    EXPECT_TRUE(shared->destroyed.wait(std::chrono::seconds(30)));
}

TEST(TThread, AThreadCannotWaitForItself) {
    bool refused = false;
    auto t = TThread::New<BodyThread>(false, [&](BodyThread& self) {
        try {
            self.WaitFor();
        } catch (const std::logic_error&) {
            refused = true;
        }
    });
    t->WaitFor();
    EXPECT_TRUE(refused);
}

} // namespace
