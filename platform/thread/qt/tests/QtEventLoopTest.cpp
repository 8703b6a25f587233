#include "platform/thread/qt/QtEventLoop.h"

#include "platform/thread/Event.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using thread::OwnerQueue;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "thread_qt_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs a local event loop until `quit` is called or the safety limit passes; false on the limit.
class Loop {
public:
    Loop() {
        QTimer::singleShot(30000, &m_loop, [this] {
            m_timedOut = true;
            m_loop.quit();
        });
    }
    bool run() {
        m_loop.exec();
        return !m_timedOut;
    }
    void quit() { m_loop.quit(); }

private:
    QCoreApplication& m_application = application(); // made before the loop
    QEventLoop m_loop;
    bool m_timedOut = false;
};

TEST(QtEventLoop, PostedCallsRunInTheEventLoopInOrder) {
    Loop loop;
    const thread::qt::EventLoopJoin join;
    const auto owner = OwnerQueue::current();
    std::vector<int> order;
    std::thread poster([&] {
        for (int i = 1; i <= 100; ++i)
            owner->post([&, i] { order.push_back(i); });
        owner->post([&] { loop.quit(); });
    });
    EXPECT_TRUE(loop.run());
    poster.join();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[std::size_t(i)], i + 1);
}

TEST(QtEventLoop, ASendToAThreadRunningItsLoopIsServed) {
    Loop loop;
    const thread::qt::EventLoopJoin join;
    const auto owner = OwnerQueue::current();
    const auto ownerId = std::this_thread::get_id();
    std::thread::id ranOn;
    std::thread sender([&] {
        owner->send([&] { ranOn = std::this_thread::get_id(); });
        owner->post([&] { loop.quit(); });
    });
    EXPECT_TRUE(loop.run());
    sender.join();
    EXPECT_EQ(ranOn, ownerId);
}

TEST(QtEventLoop, CallsQueuedBeforeTheJoinAndProcessMessagesRunThem) {
    application();
    const auto owner = OwnerQueue::current();
    int runs = 0;
    std::thread([&] { owner->post([&] { ++runs; }); }).join();
    {
        const thread::qt::EventLoopJoin join;
        std::thread([&] { owner->post([&] { ++runs; }); }).join();
        thread::processMessages(); // the loop's pending events, the queue's wake-up among them
        EXPECT_EQ(runs, 2);
    }
    std::thread([&] { owner->post([&] { ++runs; }); }).join();
    QCoreApplication::processEvents(); // no longer joined: nothing runs from the loop
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(owner->pump(), 1u);
}

TEST(QtEventLoop, AFailingCallDoesNotEscapeIntoTheLoop) {
    Loop loop;
    const thread::qt::EventLoopJoin join;
    const auto owner = OwnerQueue::current();
    bool after = false;
    std::thread([&] {
        owner->post([] { throw std::runtime_error("queued call failed"); });
        owner->post([&] {
            after = true;
            loop.quit();
        });
    }).join();
    EXPECT_TRUE(loop.run());
    EXPECT_TRUE(after);
}

} // namespace
