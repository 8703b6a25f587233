#include "Viewer/forms/SixteenColorForm.h"

#include "ColorSelectorSteps.h"
#include "Viewer/forms/Palette.h"
#include "platform/forms/Forms.h"
#include "platform/forms/OleColor.h"
#include "platform/forms/tests/TestApplication.h"

#include <QFrame>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

namespace {

using viewerformstest::SelectorClose;

class SixteenColorFormTest : public formstest::WithApplication, public ::testing::Test {
protected:
    QRadioButton& option(int position) {
        return *m_selector.findChild<QRadioButton*>(QStringLiteral("optColor%1").arg(position));
    }

    viewerforms::frm16Color m_selector;
};

TEST_F(SixteenColorFormTest, SwatchesShowThePaletteInTwoColumnsOfEight) {
    EXPECT_EQ(m_selector.windowTitle(), "Color Selector");
    struct Case {
        int position;
        QColor colour;
    };
    const Case cases[] = {{0, QColor(0, 0, 0)},     {4, QColor(128, 0, 0)},
                          {6, QColor(128, 128, 0)}, {9, QColor(0, 0, 255)},
                          {12, QColor(255, 0, 0)},  {15, QColor(255, 255, 255)}};
    for (const Case& c : cases) {
        const auto* swatch =
            m_selector.findChild<QFrame*>(QStringLiteral("picColor%1").arg(c.position));
        ASSERT_NE(swatch, nullptr) << c.position;
        EXPECT_EQ(swatch->palette().color(QPalette::Window), c.colour) << c.position;
    }
    m_selector.show();
    EXPECT_EQ(option(3).x(), option(0).x());
    EXPECT_GT(option(8).x(), option(7).x());
    EXPECT_EQ(option(8).y(), option(0).y());
}

TEST_F(SixteenColorFormTest, SelColorIsTheSelectedPaletteColourOrBlack) {
    EXPECT_EQ(m_selector.selColor(), 0);
    option(13).click();
    EXPECT_EQ(m_selector.selColor(), 16711935);
    option(1).click();
    EXPECT_EQ(m_selector.selColor(), 8388608);
}

TEST_F(SixteenColorFormTest, EachCloseHidesTheSelectorAndOnlyCloseCancels) {
    struct Case {
        SelectorClose how;
        bool cancelled;
    };
    for (const Case c :
         {Case{SelectorClose::ApplyButton, false}, Case{SelectorClose::CloseButton, true},
          Case{SelectorClose::Frame, false}}) {
        viewerforms::frm16Color selector;
        selector.show();
        viewerformstest::pickAndClose(selector, 5, c.how);
        EXPECT_FALSE(selector.isVisible());
        EXPECT_TRUE(selector.loaded());
        EXPECT_EQ(selector.Cancelreg(), c.cancelled);
        EXPECT_TRUE(selector.Cancelreg()); // reading it set the flag
        EXPECT_TRUE(selector.unload());
        EXPECT_FALSE(selector.loaded());
    }
}

TEST_F(SixteenColorFormTest, WhileNotCancelledAnUnloadOnlyHidesIt) {
    m_selector.show();
    EXPECT_FALSE(m_selector.unload());
    EXPECT_FALSE(m_selector.isVisible());
    EXPECT_TRUE(m_selector.loaded());
    m_selector.Cancelreg();
    EXPECT_TRUE(m_selector.unload());
}

TEST_F(SixteenColorFormTest, ChooseColorGivesThePickUnlessCancelledAndUnloadsTheSelector) {
    struct Case {
        SelectorClose how;
        std::optional<int32_t> chosen;
    };
    QWidget owner;
    owner.show();
    for (const Case c : {Case{SelectorClose::ApplyButton, 255},
                         Case{SelectorClose::CloseButton, {}}, Case{SelectorClose::Frame, 255}}) {
        viewerformstest::onSelectorShown([&](viewerforms::frm16Color& selector) {
            EXPECT_EQ(selector.owner(), &owner);
            viewerformstest::pickAndClose(selector, 12, c.how);
        });
        const std::size_t loaded = forms::Forms::count();
        EXPECT_EQ(viewerforms::ChooseColor(&owner), c.chosen);
        EXPECT_EQ(forms::Forms::count(), loaded);
    }
}

} // namespace
