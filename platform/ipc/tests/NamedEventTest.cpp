/*
 * Tests that an event's state is shared by its handles in this process and in ipc_child, and that
 * it lasts as long as someone holds it. The waiting tests read generation() first and then wait
 * for a change from that value. A set or pulse that comes before the wait starts is therefore
 * still noticed, and no test depends on which side is faster.
 */
#include "platform/ipc/NamedEvent.h"

#include "platform/ipc/tests/ChildProcess.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

using ipc::NamedEvent;
using ipctest::ChildProcess;
using namespace std::chrono_literals;

// Made before the test body, so the events of one test do not meet those of another.
class NamedEventTest : public ::testing::Test {
protected:
    ipctest::ScopedIpcFolder folder;
};

TEST_F(NamedEventTest, TheFirstCreatorsStatesHoldAndLaterOnesShareThem) {
    ChildProcess child;
    // The joystick contention's three flags, as the first process on the machine makes them.
    EXPECT_EQ(child.call("event ZuvizOdoCM1 1"), "existed 0 signalled 1");
    EXPECT_EQ(child.call("event ZuvizOdoCM0Pos 0"), "existed 0 signalled 0");
    EXPECT_EQ(child.call("event ZuvizOdoCM0Neg 1"), "existed 0 signalled 1");
    // Each initial state is the opposite of the child's, so the checks below fail if a later
    // opener's value is used.
    NamedEvent cm1("ZuvizOdoCM1", false), pos("ZuvizOdoCM0Pos", true), neg("ZuvizOdoCM0Neg", false);
    EXPECT_TRUE(cm1.alreadyExisted());
    EXPECT_TRUE(cm1.isSignalled());
    EXPECT_FALSE(pos.isSignalled());
    EXPECT_TRUE(neg.isSignalled());
    neg.reset(); // the position side takes the axes
    pos.set();
    EXPECT_EQ(child.call("signalled ZuvizOdoCM0Pos"), "1");
    EXPECT_EQ(child.call("signalled ZuvizOdoCM0Neg"), "0");
    // The other direction: a reset in the child must show through the handle held here.
    EXPECT_EQ(child.call("reset ZuvizOdoCM1"), "ok");
    EXPECT_FALSE(cm1.isSignalled());
}

TEST_F(NamedEventTest, AnEventNoLivingProcessHoldsStartsAfresh) {
    ChildProcess child;
    ASSERT_EQ(child.call("event ZuvizOdoCM0Pos 0"), "existed 0 signalled 0");
    ASSERT_EQ(child.call("set ZuvizOdoCM0Pos"), "ok");
    {
        // Closed again at the end of the block, so that the child is the last holder when it is
        // killed.
        const NamedEvent pos("ZuvizOdoCM0Pos", false);
        EXPECT_TRUE(pos.isSignalled());
    }
    child.kill(); // the holder dies with the flag set
    const NamedEvent pos("ZuvizOdoCM0Pos", false);
    EXPECT_FALSE(pos.alreadyExisted());
    EXPECT_FALSE(pos.isSignalled());
}

TEST_F(NamedEventTest, APulseReleasesAWaiterInAnotherProcessAndLeavesTheEventReset) {
    NamedEvent pushed("evtJoyButtonPushed", false);
    ChildProcess child;
    ASSERT_EQ(child.call("event evtJoyButtonPushed 0"), "existed 1 signalled 0");
    // Read before the pulse, as the value the wait compares with.
    const std::string seen = child.call("generation evtJoyButtonPushed");
    // post() does not wait for the answer, which comes after the pulse. Whether the child is
    // already waiting by then makes no difference, since the generation has moved past `seen`
    // either way.
    child.post("waitchange evtJoyButtonPushed " + seen + " 30000");
    pushed.pulse();
    EXPECT_EQ(child.answer(), "1");
    // The event is reset again, so the waiter was released by the generation and not by the state.
    EXPECT_FALSE(pushed.isSignalled());
    // Nothing happens after a generation: a wait for it runs out.
    EXPECT_EQ(
        child.call("waitchange evtJoyButtonPushed " + std::to_string(pushed.generation()) + " 0"),
        "0");
}

TEST_F(NamedEventTest, AHandleMadeInAnotherFolderIsAnotherEvent) {
    NamedEvent first("ZuvizOdoCM1", true);
    {
        const ipctest::ScopedIpcFolder other;
        // `first` is still open, so a table keyed by name alone would return its state here.
        const NamedEvent elsewhere("ZuvizOdoCM1", false);
        EXPECT_FALSE(elsewhere.alreadyExisted());
        EXPECT_FALSE(elsewhere.isSignalled());
    }
    // `other` has gone out of scope, so the name leads to the first event again, still set; the
    // false given here is ignored.
    const NamedEvent second("ZuvizOdoCM1", false);
    EXPECT_TRUE(second.alreadyExisted());
    EXPECT_TRUE(second.isSignalled());
}

TEST_F(NamedEventTest, AWaitEndsWhenSetAndRunsOutOtherwise) {
    NamedEvent event("ZuvizOdoCM1", false);
    // A wait of zero only asks for the state.
    EXPECT_FALSE(event.wait(0ms));
    // Must come before the thread starts: read after its set(), the value would be current already
    // and waitChange() would run out.
    const std::uint32_t seen = event.generation();
    std::thread setter([&] {
        NamedEvent other("ZuvizOdoCM1", false);
        EXPECT_TRUE(other.alreadyExisted());
        other.set();
    });
    // The 30 seconds are a limit for a failing run; the set() ends the wait at once.
    EXPECT_TRUE(event.waitChange(seen, 30s));
    setter.join();
    EXPECT_TRUE(event.wait(0ms));
    EXPECT_TRUE(event.isSignalled()); // a set event stays set
}

} // namespace
