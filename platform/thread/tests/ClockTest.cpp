#include "platform/thread/Clock.h"

#include "platform/thread/Event.h"
#include "platform/thread/tests/Workers.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace {

using thread::Duration;
using thread::ManualClock;

TEST(ManualClock, ATimedWaitEndsOnlyWhenTheClockPassesItsDeadline) {
    const auto time = std::make_shared<ManualClock>();
    const thread::ScopedClock scoped(time);
    struct Case {
        Duration advanced;
        bool setAfterwards;
        bool expected;
    };
    for (const Case c : {Case{Duration(4999), true, true}, Case{Duration(5000), false, false}}) {
        thread::Event event;
        std::atomic<int> result = -1;
        threadtest::Worker waiter([&] { result = event.wait(Duration(5000)) ? 1 : 0; });
        ASSERT_TRUE(time->awaitWaiters(1));
        time->advance(c.advanced);
        if (c.setAfterwards)
            event.set();
        waiter.join();
        EXPECT_EQ(result, c.expected ? 1 : 0) << c.advanced.count();
    }
}

TEST(ManualClock, SleepsEndWhenAdvancedOrMoveTheClockThemselves) {
    const auto time = std::make_shared<ManualClock>();
    const thread::ScopedClock scoped(time);
    const std::uint32_t start = thread::tickCount();
    threadtest::Worker sleeper([] { thread::sleep(1000); });
    ASSERT_TRUE(time->awaitWaiters(1));
    time->advance(Duration(1000));
    sleeper.join();
    EXPECT_EQ(thread::tickCount() - start, 1000u);

    time->setAdvanceOnSleep(true);
    thread::sleep(500); // returns at once, half a second later on the clock
    EXPECT_EQ(thread::tickCount() - start, 1500u);
}

TEST(Clock, TheSystemClockIsPutBackAfterAScopedClock) {
    const auto time = std::make_shared<ManualClock>();
    {
        const thread::ScopedClock scoped(time);
        EXPECT_EQ(thread::clock(), time);
    }
    EXPECT_NE(dynamic_cast<thread::SystemClock*>(thread::clock().get()), nullptr);
    thread::Event never;
    EXPECT_FALSE(never.wait(Duration(0)));
}

TEST(Event, AnAutoResetEventReleasesOneWaitAndResets) {
    thread::Event event(false, true);
    EXPECT_TRUE(event.wait(Duration(0)));
    EXPECT_FALSE(event.isSet());
    EXPECT_FALSE(event.wait(Duration(0)));
    thread::Event manual(true, true);
    EXPECT_TRUE(manual.wait(Duration(0)));
    EXPECT_TRUE(manual.isSet());
}

} // namespace
