/*
 * Pins how the registry's table grows and how it reuses its slots. The tests need only distinct
 * pointer values, which address() takes from a static array, so nothing has to be allocated to be
 * registered. Each test builds its own registry, because the table size depends on the add and
 * remove calls made before, and reads the outcome through capacity(), size() and contains().
 */
#include "DataRed/numeric/AllocationRegistry.h"

#include <array>
#include <gtest/gtest.h>

namespace {

using numeric::AllocationRegistry;

// Distinct addresses to register; the registry never dereferences them.
std::array<char, 200> addresses;

// The index must stay below 200; at() throws beyond that instead of forming a stray pointer.
const void* address(std::size_t i) {
    return &addresses.at(i);
}

TEST(AllocationRegistry, TableIsMadeWithTwentySlotsAtFirstRegistration) {
    AllocationRegistry registry;
    EXPECT_EQ(registry.capacity(), 0u);
    ASSERT_TRUE(registry.add(address(0)));
    EXPECT_EQ(registry.capacity(), 20u);
    EXPECT_EQ(registry.size(), 1u);
}

TEST(AllocationRegistry, FullTableDoublesAndKeepsEveryEntry) {
    struct Case {
        std::size_t registered;
        std::size_t capacity;
    };
    // Twenty entries just fill the first table, so the 21st doubles it to 40 slots, the 41st to 80
    // and the 81st to 160.
    const Case cases[] = {{1, 20}, {20, 20}, {21, 40}, {40, 40}, {41, 80}, {81, 160}};
    for (const Case& c : cases) {
        AllocationRegistry registry;
        for (std::size_t i = 0; i < c.registered; ++i)
            ASSERT_TRUE(registry.add(address(i)));
        EXPECT_EQ(registry.capacity(), c.capacity) << c.registered << " registered";
        for (std::size_t i = 0; i < c.registered; ++i)
            EXPECT_TRUE(registry.contains(address(i))) << i;
        EXPECT_EQ(registry.size(), c.registered);
    }
}

TEST(AllocationRegistry, EmptiedSlotIsTakenAgainBeforeTheTableGrows) {
    AllocationRegistry registry;
    for (std::size_t i = 0; i < 20; ++i)
        registry.add(address(i));
    ASSERT_TRUE(registry.remove(address(7)));
    // The table was full before the removal, so a capacity still at 20 shows that the new address
    // went into the emptied slot.
    ASSERT_TRUE(registry.add(address(100)));
    EXPECT_EQ(registry.capacity(), 20u);
    EXPECT_TRUE(registry.contains(address(100)));
    EXPECT_FALSE(registry.contains(address(7)));
}

TEST(AllocationRegistry, RemovingUnknownNullOrReleasedAddressesFails) {
    AllocationRegistry registry;
    EXPECT_FALSE(registry.remove(address(1)));
    EXPECT_FALSE(registry.remove(nullptr));
    registry.add(address(1));
    EXPECT_FALSE(registry.remove(address(2)));
    EXPECT_TRUE(registry.remove(address(1)));
    EXPECT_FALSE(registry.remove(address(1)));
    EXPECT_EQ(registry.size(), 0u);
}

TEST(AllocationRegistry, NullIsNeverRegistered) {
    AllocationRegistry registry;
    EXPECT_FALSE(registry.add(nullptr));
    EXPECT_FALSE(registry.contains(nullptr));
    EXPECT_EQ(registry.size(), 0u);
}

} // namespace
