/*
 * The tests end, move or outlive subscriptions around calls to fire and check which handlers still
 * run. A handler stays connected as long as its subscription is held, wherever that has been
 * moved.
 */
#include "platform/ui/Event.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

TEST(UiEvent, HandlersRunInOrderUntilTheirSubscriptionEnds) {
    ui::Event<int> event;
    std::vector<int> seen;
    ui::Subscription first = event.subscribe([&](int v) { seen.push_back(v); });
    {
        // Ends at the closing brace, so fire(2) reaches just the first handler and fire(3) none.
        const ui::Subscription second = event.subscribe([&](int v) { seen.push_back(10 * v); });
        event.fire(1);
    }
    event.fire(2);
    first.reset();
    event.fire(3);
    EXPECT_EQ(seen, (std::vector<int>{1, 10, 2}));
    EXPECT_EQ(event.size(), 0u);
}

TEST(UiEvent, MovedSubscriptionKeepsTheHandler) {
    ui::Event<> event;
    int fired = 0;
    ui::Subscription moved;
    {
        ui::Subscription made = event.subscribe([&] { ++fired; });
        moved = std::move(made);
    }
    event.fire();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(moved.active());
}

TEST(UiEvent, SubscriptionOutlivingItsEventEndsQuietly) {
    auto event = std::make_unique<ui::Event<>>();
    ui::Subscription subscription = event->subscribe([] {});
    // The event dies first, so the reset below must not reach into it.
    event.reset();
    subscription.reset();
    EXPECT_FALSE(subscription.active());
}

TEST(UiEvent, HandlerMayEndItsOwnSubscription) {
    ui::Event<> event;
    int fired = 0;
    ui::Subscription once;
    // The handler ends its subscription while fire is still running it, so fire must tolerate that
    // change mid-call.
    once = event.subscribe([&] {
        ++fired;
        once.reset();
    });
    event.fire();
    event.fire();
    EXPECT_EQ(fired, 1);
}

} // namespace
