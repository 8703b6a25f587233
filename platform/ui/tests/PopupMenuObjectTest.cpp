/*
 * Drives a pop-up menu through its Automation object by member name and checks the effect on the
 * C++ menu underneath. Arguments travel as Variants, and clicks go the other way, from the menu
 * through the object to an event sink. The object does not keep the menu alive, so calls made
 * after the menu has gone must raise an error.
 */
#include "platform/ui/PopupMenuObject.h"

#include "platform/com/EventSink.h"
#include "platform/ui/FakePopupMenu.h"
#include "platform/ui/tests/CallResults.h"
#include "platform/vb/Error.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using com::Variant;

namespace {

const std::vector<ui::MenuItemLayout> items{{"mnuShowDP", "Show Depth Profile Viewer"},
                                            {"mnuToggleDP", "Toggle Depth Profile", false}};

// object is declared after menu, so it is released before the menu it refers to is destroyed.
struct PopupMenuObjectTest : ::testing::Test {
    ui::FakePopupMenu menu{items};
    com::ComPtr<IPopupMenuObject> object = ui::toAutomation(menu);

    Variant get(const char* property, SHORT index) const {
        return com::getProperty(object.get(), property, {{Variant(index)}});
    }
    void put(const char* property, SHORT index, const Variant& value) const {
        com::putProperty(object.get(), property, value, {{Variant(index)}});
    }
};

TEST_F(PopupMenuObjectTest, ItemsByIndexFromZeroRoundTripToTheMenu) {
    EXPECT_EQ(com::getProperty(object.get(), "Count").toLong(), 2);
    EXPECT_EQ(get("ItemCaption", 1).toString(), "Toggle Depth Profile");
    EXPECT_FALSE(get("ItemEnabled", 1).toBool());

    put("ItemCaption", 0, Variant("Show"));
    put("ItemChecked", 0, Variant(true));
    put("ItemEnabled", 0, Variant(false));
    // Item 1 starts disabled in the layout; EnableItem changes the same state as the ItemEnabled
    // property.
    com::callMethod(object.get(), "EnableItem", {{Variant(SHORT(1)), Variant(true)}});
    EXPECT_EQ(menu.Item(0).Caption(), "Show");
    EXPECT_TRUE(menu.Item(0).Checked());
    EXPECT_FALSE(menu.Item(0).Enabled());
    EXPECT_TRUE(menu.Item(1).Enabled());
    EXPECT_TRUE(get("ItemChecked", 0).toBool());

    // The nearest indexes on either side of the valid 0 and 1.
    for (const SHORT outside : {SHORT(-1), SHORT(2)})
        EXPECT_EQ(ui::testing::errorOf([&] { get("ItemCaption", outside); }),
                  vb::errSubscriptOutOfRange);
}

TEST_F(PopupMenuObjectTest, ShowReachesTheMenuInTwips) {
    // 40000 does not fit a 16-bit SHORT, whose limit is 32767, so the position has to travel as
    // LONG.
    com::callMethod(object.get(), "Show", {{Variant(LONG(1500)), Variant(LONG(40000))}});
    EXPECT_EQ(menu.shows(), (std::vector<ui::FakePopupMenu::Position>{{1500, 40000}}));
}

TEST_F(PopupMenuObjectTest, ChosenItemsReachSinksOfTheOneObjectOfTheMenu) {
    // toAutomation gives the same object for the same menu, so a sink advised through a second
    // call still hears its clicks.
    EXPECT_EQ(ui::toAutomation(menu).get(), object.get());
    std::vector<LONG> chosen;
    const auto sink = com::EventSink::create(IPopupMenuEvents::info());
    sink->on("Click", [&](com::EventArgs& args) { chosen.push_back(args[0].toLong()); });
    const com::Connection connection = sink->advise(ui::toAutomation(menu).get());

    menu.click(1); // disabled: no click
    menu.click("MNUSHOWDP");
    EXPECT_EQ(chosen, (std::vector<LONG>{0}));
}

TEST(PopupMenuObjectGone, EveryMemberFailsWithAClearErrorOnceTheMenuHasGone) {
    auto menu = std::make_unique<ui::FakePopupMenu>(items);
    const com::ComPtr<IPopupMenuObject> object = ui::toAutomation(*menu);
    // The reference held in object keeps it alive past the menu, so the calls below reach an
    // object with nothing behind it.
    menu.reset();

    ui::testing::expectEveryCallFails(
        {
            [&] { com::getProperty(object.get(), "Count"); },
            [&] {
                com::callMethod(object.get(), "Show", {{Variant(LONG(1)), Variant(LONG(2))}});
            },
            [&] {
                com::callMethod(object.get(), "EnableItem", {{Variant(SHORT(0)), Variant(true)}});
            },
        },
        "The pop-up menu has gone.");
}

} // namespace
