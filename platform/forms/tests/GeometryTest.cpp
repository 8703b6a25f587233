/*
 * Checks the conversion between twips and pixels, the placing of widgets in twips and the reading
 * of OLE colours. An inch has 1440 twips, so at 96 dots per inch a pixel is 15 twips, and the
 * expected numbers follow from that.
 */
#include "platform/forms/Geometry.h"

#include "platform/forms/OleColor.h"
#include "platform/forms/tests/TestApplication.h"
#include "platform/vb/Error.h"

#include <QPalette>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class GeometryTest : public formstest::WithApplication, public ::testing::Test {};

TEST_F(GeometryTest, OffscreenCountsFifteenTwipsAPixel) {
    const forms::Dpi dpi = forms::screenDpi();
    EXPECT_EQ(dpi.x, 96.0);
    EXPECT_EQ(dpi.y, 96.0);
    EXPECT_EQ(forms::twipsPerPixelX(), 15.0);
    EXPECT_EQ(forms::twipsPerPixelY(), 15.0);
}

TEST_F(GeometryTest, TwipsBecomeTheNearestPixels) {
    struct Case {
        forms::TwipsRect twips;
        QRect pixels;
    };
    // Each of the four numbers is rounded on its own. In the third row 7/15 = 0.47 gives 0, 8/15 =
    // 0.53 gives 1, 22/15 = 1.47 gives 1 and 23/15 = 1.53 gives 2.
    const Case cases[] = {
        {{0, 0, 1440, 720}, {0, 0, 96, 48}},
        {{360, 960, 2535, 1935}, {24, 64, 169, 129}},
        {{7, 8, 22, 23}, {0, 1, 1, 2}},
        {{7.5, -7.5, 0, 0}, {1, -1, 0, 0}}, // halves away from zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(forms::pixelsFromTwips(c.twips, {96, 96}), c.pixels) << c.twips.left;
    const forms::TwipsRect back = forms::twipsFromPixels(QRect(24, 64, 169, 129), {96, 96});
    EXPECT_EQ(back.left, 360);
    EXPECT_EQ(back.width, 2535);
    // Each axis uses its own resolution: one inch is 120 pixels across but 144 down.
    EXPECT_EQ(forms::pixelsFromTwips({0, 0, 1440, 1440}, {120, 144}), QRect(0, 0, 120, 144));
}

TEST_F(GeometryTest, WidgetIsPlacedInTwipsAndANegativeSizeIsRefused) {
    QWidget parent;
    QWidget child(&parent);
    forms::setBoundsTwips(child, {360, 960, 2535, 1935});
    EXPECT_EQ(child.geometry(), QRect(24, 64, 169, 129));
    forms::setWidthTwips(child, 1500);
    EXPECT_EQ(child.geometry(), QRect(24, 64, 100, 129));
    EXPECT_EQ(forms::scaleWidthTwips(child), 1500);
    EXPECT_EQ(forms::scaleHeightTwips(child), 1935);
    try {
        forms::setHeightTwips(child, -15);
        FAIL() << "a negative height was accepted";
    } catch (const vb::Error& e) {
        EXPECT_EQ(e.number(), 380);
    }
    // The refused height must leave the widget as it was.
    EXPECT_EQ(child.geometry(), QRect(24, 64, 100, 129));
}

TEST_F(GeometryTest, OleColoursAndSystemColours) {
    EXPECT_EQ(forms::colorFromOle(0x0000FF), QColor(255, 0, 0));
    // An OLE colour keeps red in its lowest byte and blue in the highest of the three, so 0xFFFFC0
    // has red 0xC0 = 192 with green and blue at 255.
    EXPECT_EQ(forms::colorFromOle(0xFFFFC0), QColor(192, 255, 255));
    EXPECT_EQ(forms::oleFromColor(QColor(192, 255, 255)), 0xFFFFC0u);
    EXPECT_EQ(forms::colorFromOle(forms::vbWindowBackground),
              QGuiApplication::palette().color(QPalette::Base));
    EXPECT_EQ(forms::colorFromOle(forms::vbButtonFace),
              QGuiApplication::palette().color(QPalette::Button));
}

} // namespace
