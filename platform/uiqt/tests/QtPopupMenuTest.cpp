/*
 * Shows a popup menu offscreen, clicks its items with simulated mouse events, and checks that item
 * state reaches the Qt actions and that choices reach the subscriber by index.
 */
#include "platform/uiqt/QtPopupMenu.h"

#include "platform/uiqt/tests/TestApplication.h"

#include <QAction>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

// WithApplication is the first base, so the application exists before the menu widget is
// constructed.
struct QtPopupMenuView : uiqttest::WithApplication, ::testing::Test {
    ui::QtPopupMenu menu{{{"mnuShowDP", "Show Depth Profile Viewer"},
                          {"mnuToggleDP", "Toggle Depth Profile", false}}};
    std::vector<int16_t> chosen;
    ui::Subscription clicks = menu.OnClick.subscribe([this](int16_t i) { chosen.push_back(i); });

    void clickItem(int16_t index) {
        // The geometry is in the menu's own coordinates, as mouseClick expects, so the click lands
        // in the middle of the item.
        QTest::mouseClick(&menu, Qt::LeftButton, {},
                          menu.actionGeometry(&menu.action(index)).center());
    }
};

TEST_F(QtPopupMenuView, ShowOpensAtThePositionInTwipsWithoutWaiting) {
    // 1500 / 15 = 100 and 3000 / 15 = 200, the pixel position expected below.
    menu.Show(1500, 3000); // 15 twips a pixel offscreen
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.pos(), QPoint(100, 200));
    EXPECT_EQ(menu.action(1).text(), "Toggle Depth Profile");
    EXPECT_EQ(menu.findChild<QAction*>("mnuToggleDP"), &menu.action(1));
    menu.hide();
}

TEST_F(QtPopupMenuView, DisabledItemIsNotClickable) {
    menu.Show(150, 150);
    clickItem(1);
    EXPECT_TRUE(chosen.empty());
    EXPECT_FALSE(menu.action(1).isEnabled());
    menu.Item(1).SetEnabled(true);
    menu.Show(150, 150);
    clickItem(1);
    EXPECT_EQ(chosen, (std::vector<int16_t>{1}));
    EXPECT_FALSE(menu.isVisible()); // a choice closes the menu
}

TEST_F(QtPopupMenuView, CheckedItemShowsItsCheck) {
    menu.Item(0).SetChecked(true);
    EXPECT_TRUE(menu.action(0).isChecked());
    menu.Item(0).SetChecked(false);
    EXPECT_FALSE(menu.action(0).isChecked());
}

} // namespace
