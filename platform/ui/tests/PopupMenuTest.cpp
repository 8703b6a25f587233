/*
 * Checks the menu rules directly in C++: items are found by zero-based index or by name in any
 * case, a disabled item gives no click, and Show records its position.
 */
#include "platform/ui/FakePopupMenu.h"
#include "platform/vb/Error.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct PopupMenuRules : ::testing::Test {
    ui::FakePopupMenu menu{{{"mnuShowDP", "Show Depth Profile Viewer"},
                            {"mnuToggleDP", "Toggle Depth Profile", false}}};
    std::vector<int16_t> chosen;
    // Declared last, so the subscription ends before chosen and menu are destroyed.
    ui::Subscription clicks = menu.OnClick.subscribe([this](int16_t i) { chosen.push_back(i); });
};

TEST_F(PopupMenuRules, ItemsByIndexFromZeroAndByNameWithoutCase) {
    EXPECT_EQ(menu.Count(), 2);
    EXPECT_EQ(menu.Item(1).Caption(), "Toggle Depth Profile");
    EXPECT_EQ(&menu.Item("MNUTOGGLEDP"), &menu.Item(1));
    EXPECT_EQ(menu.Item("mnuShowDP").Index(), 0);
    EXPECT_THROW(menu.Item(2), vb::Error);
    EXPECT_THROW(menu.Item(-1), vb::Error);
    EXPECT_EQ(menu.findItem("none"), nullptr);
}

TEST_F(PopupMenuRules, DisabledItemGivesNoClickUntilEnabled) {
    menu.click(1);
    menu.click(0);
    menu.Item(1).SetEnabled(true);
    menu.click("mnuToggleDP");
    // Index 7 is outside the menu: click ignores it, where Item would throw. The first click(1)
    // was dropped too, as item 1 was still disabled, which leaves 0 and 1.
    menu.click(7);
    EXPECT_EQ(chosen, (std::vector<int16_t>{0, 1}));
}

TEST_F(PopupMenuRules, ShowRecordsThePositionInTwips) {
    menu.Show(1500, 750);
    EXPECT_EQ(menu.shows(), (std::vector<ui::FakePopupMenu::Position>{{1500, 750}}));
}

} // namespace
