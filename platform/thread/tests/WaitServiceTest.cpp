#include "platform/thread/WaitService.h"

#include "platform/thread/Clock.h"
#include "platform/thread/Event.h"
#include "platform/thread/tests/Workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using thread::ManualClock;
using thread::ScopedWaitService;

// A service that counts its calls and how deep they nest. Its first call waits itself, for an
// event another thread sets a little later: a wait inside the service runs the service no
// further.
struct CountingService {
    std::atomic<int> calls{0};
    int depth = 0;
    int deepest = 0;
    void operator()() {
        ++depth;
        deepest = std::max(deepest, depth);
        if (++calls == 1) {
            thread::Event inner;
            threadtest::Worker later([&] {
                std::this_thread::sleep_for(20ms);
                inner.set();
            });
            EXPECT_TRUE(inner.wait());
        }
        --depth;
    }
};

TEST(WaitService, EveryKindOfWaitRunsTheServiceWhileItWaitsButNeverWithinItself) {
    const auto time = std::make_shared<ManualClock>();
    const thread::ScopedClock scoped(time);
    CountingService service;
    {
        const ScopedWaitService serve([&] { service(); }, 1ms);
        // A sleep of the process clock, which only the test moves.
        threadtest::Worker mover([&] {
            while (service.calls < 3)
                std::this_thread::sleep_for(1ms);
            time->advance(std::chrono::milliseconds(1000));
        });
        thread::sleep(1000);
        mover.join();
        EXPECT_GE(service.calls, 3);
        // An event set from another thread.
        thread::Event done(true);
        const int before = service.calls;
        threadtest::Worker setter([&] {
            while (service.calls < before + 3)
                std::this_thread::sleep_for(1ms);
            done.set();
        });
        EXPECT_TRUE(done.wait());
        setter.join();
        EXPECT_GE(service.calls, before + 3);
        EXPECT_EQ(service.deepest, 1);
    }
    // Without the service a wait runs nothing.
    const int after = service.calls;
    time->setAdvanceOnSleep(true);
    thread::sleep(50);
    EXPECT_EQ(service.calls, after);
}

} // namespace
