#include "VeltroCyUsbController/threads/PostThread.h"

#include "common/Exception.h"
#include "platform/thread/Event.h"
#include "platform/thread/OwnerQueue.h"
#include "platform/trace/Trace.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using thread::Duration;
using thread::OwnerQueue;

// An engine thread whose body the test gives.
class EngineThread : public TPostThread {
public:
    explicit EngineThread(std::function<void(EngineThread&)> body)
        : TPostThread(true), m_body(std::move(body)) {}
    ~EngineThread() override {
        Terminate();
        WaitFor();
    }
    using TThread::Terminated;

protected:
    void Execute() override { m_body(*this); }

private:
    std::function<void(EngineThread&)> m_body;
};

std::size_t countOf(const std::vector<std::string>& lines, const std::string& text) {
    return std::size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    }));
}

TEST(TPostThread, OneMessageRunsEveryCallQueuedBeforeIt) {
    const trace::ScopedCapture capture;
    std::vector<int> ran;
    EngineThread engine([&](EngineThread& self) {
        for (int i = 1; i <= 3; ++i)
            EXPECT_TRUE(self.PostMethod(i, [&](std::int32_t argument) {
                ran.push_back(argument);
                trace::write("call " + std::to_string(argument));
            }));
    });
    engine.Resume();
    engine.WaitFor();
    EXPECT_TRUE(ran.empty()); // nothing runs until the owner processes messages
    OwnerQueue::current()->pump();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    // The first message ran all three; the two after it found the queue empty.
    const auto lines = capture.lines();
    std::vector<std::string> order;
    for (const auto& line : lines)
        if (line.find("processing CM_EXECPROC") != std::string::npos || line.rfind("call ", 0) == 0)
            order.push_back(line.rfind("call ", 0) == 0 ? line : "message");
    EXPECT_EQ(order, (std::vector<std::string>{"message", "call 1", "call 2", "call 3", "message",
                                               "message"}));
}

TEST(TPostThread, DestroyingTheObjectDiscardsItsQueuedCalls) {
    int ran = 0;
    auto engine = std::make_unique<EngineThread>([&](EngineThread& self) {
        for (int i = 0; i < 3; ++i)
            self.PostMethod(i, [&](std::int32_t) { ++ran; });
    });
    engine->Resume();
    engine->WaitFor();
    EXPECT_EQ(OwnerQueue::current()->pending(), 3u);
    engine.reset();
    EXPECT_EQ(OwnerQueue::current()->pending(), 0u); // no message of the object is left
    OwnerQueue::current()->pump();
    EXPECT_EQ(ran, 0);
}

TEST(TPostThread, ACallThatDestroysItsObjectEndsTheMessage) {
    std::unique_ptr<EngineThread> engine;
    int ranAfter = 0;
    engine = std::make_unique<EngineThread>([&](EngineThread& self) {
        self.PostMethod(0,
                        [&](std::int32_t) { engine.reset(); }); // the controller's return to idle
        self.PostMethod(1, [&](std::int32_t) { ++ranAfter; });
    });
    engine->Resume();
    engine->WaitFor();
    OwnerQueue::current()->pump();
    EXPECT_EQ(engine, nullptr);
    EXPECT_EQ(ranAfter, 0);
}

TEST(TPostThread, SynchronizeRunsOnTheOwnerAndRaisesTheSameExceptionInTheEngine) {
    const auto ownerId = std::this_thread::get_id();
    const auto raised = std::make_shared<Exception>("raised on the owner");
    bool sameObject = false;
    std::thread::id ranOn;
    EngineThread engine([&](EngineThread& self) {
        self.Synchronize([&] { ranOn = std::this_thread::get_id(); });
        try {
            self.Synchronize([&] { throw raised; });
        } catch (const std::shared_ptr<Exception>& e) {
            sameObject = e == raised;
        }
    });
    engine.Resume();
    engine.WaitFor(); // lets the sent calls through
    EXPECT_EQ(ranOn, ownerId);
    EXPECT_TRUE(sameObject);
}

TEST(TPostThread, ACallThatRaisesStopsItsMessageAndTheRestWaitForTheNext) {
    const trace::ScopedCapture capture;
    std::vector<int> ran;
    EngineThread engine([&](EngineThread& self) {
        self.PostMethod(1, [&](std::int32_t) { throw Exception("detector failed"); });
        self.PostMethod(2, [&](std::int32_t a) { ran.push_back(a); });
        self.PostMethod(3, [&](std::int32_t a) { ran.push_back(a); });
    });
    engine.Resume();
    engine.WaitFor();
    OwnerQueue::current()->pump(); // the first message stops; the next two run the rest
    EXPECT_EQ(ran, (std::vector<int>{2, 3}));
    EXPECT_EQ(countOf(capture.lines(), "TPostThread WndProc Error: detector failed"), 1u);
}

TEST(TPostThread, ProcessMessagesRunsThisObjectsCallsOnly) {
    int mine = 0, other = 0;
    EngineThread engine(
        [&](EngineThread& self) { self.PostMethod(0, [&](std::int32_t) { ++mine; }); });
    OwnerQueue::current()->post([&] { ++other; });
    engine.Resume();
    engine.WaitFor();
    engine.ProcessMessages();
    EXPECT_EQ(mine, 1);
    EXPECT_EQ(other, 0);
    OwnerQueue::current()->pump();
    EXPECT_EQ(other, 1);
}

TEST(TPostThread, DestroyingARunningThreadWaitsAndItsOnTerminateRunsOnTheOwner) {
    const auto ownerId = std::this_thread::get_id();
    std::atomic<int> synchronized = 0;
    std::thread::id terminatedOn;
    thread::Event running;
    {
        EngineThread engine([&](EngineThread& self) {
            while (!self.Terminated()) {
                self.Synchronize([&] { ++synchronized; });
                running.set();
            }
        });
        engine.OnTerminate = [&](TThread*) { terminatedOn = std::this_thread::get_id(); };
        engine.Resume();
        ASSERT_TRUE(running.wait(Duration(30000), thread::Serve::Sends));
    }
    EXPECT_GT(synchronized, 0);
    EXPECT_EQ(terminatedOn, ownerId);
}

TEST(TPostThread, AnObjectNeverResumedIsDestroyedWithoutWaiting) {
    bool ran = false;
    {
        EngineThread engine([&](EngineThread&) { ran = true; });
        EXPECT_TRUE(engine.Suspended());
    }
    EXPECT_FALSE(ran);
}

} // namespace
