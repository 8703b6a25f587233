/*
 * Checks the rules of the tool bar in C++: lookup by name and position, which clicks and keys
 * reach subscribers, and when the events for text, drop-downs and layout are raised. The tests act
 * as the user through click, commit, open and PreviewKeyDown, and as the program through the
 * setters. The fake bar records what the program set, in order, in changes(). A click needs an
 * enabled tool whose band and surrounding drop-down are visible.
 */
#include "platform/ui/FakeToolBar.h"
#include "platform/ui/KeyCodes.h"
#include "platform/vb/Error.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Two bands of the view's bar, a drop-down and a text box, as a window's table gives them.
ui::ToolBarLayout viewLayout() {
    // The tests rely on this arrangement: mnuView holds four tools at positions 0 to 3, the two
    // tagged 99 are at 1 and 2, and mnuTools starts hidden, which makes mnuAdd and its F10 key
    // unavailable.
    return {{
        ui::band("mnuGBand", "Graphic Band",
                 {
                     ui::check("mnuZoom", "Normal", "Normal View, zoom and pan mode."),
                     ui::withKey(ui::check("mnuArea", "Area"), 'A', ui::AltMask),
                     ui::button("MnuColor", "Color", "Change the current line color."),
                     ui::dropDown("mnuView", "View", "Change the view of this form",
                                  {ui::withKey(ui::button("mnuALL", "All"), 'L', ui::CtrlMask),
                                   ui::withTag(ui::button("mnuMR1", ""), 99),
                                   ui::withTag(ui::button("mnuMR2", ""), 99),
                                   ui::button("mnuFCL", "First, Current, Last")}),
                     ui::textBox("mnuDocName", "Doc Name:"),
                 }),
        ui::band("mnuTools", "Tools", {ui::withKey(ui::button("mnuAdd", "Add"), ui::KeyF10)},
                 false),
    }};
}

struct ToolBarRules : ::testing::Test {
    ui::FakeToolBar bar{viewLayout()};
    std::vector<std::string> clicked;
    // Declared after clicked, so the handler is disconnected before the vector it writes to is
    // destroyed.
    ui::Subscription clicks =
        bar.OnClick.subscribe([this](ui::Tool& tool) { clicked.push_back(tool.Name()); });
};

TEST_F(ToolBarRules, NamesAreFoundWithoutRegardToCase) {
    struct Case {
        const char* asked;
        const char* found;
        const char* band;
    };
    const Case cases[] = {
        {"mnuColor", "MnuColor", "mnuGBand"},
        {"MNUZOOM", "mnuZoom", "mnuGBand"},
        {"mnuall", "mnuALL", "mnuGBand"}, // a drop-down's tool
        {"MnuAdd", "mnuAdd", "mnuTools"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(bar.Tools(c.asked).Name(), c.found);
        EXPECT_EQ(bar.Tools(c.asked).band().Name(), c.band);
        // Compares addresses: both routes must lead to the same tool, not to a copy.
        EXPECT_EQ(&bar.Bands(c.band).Tools(c.asked), &bar.Tools(c.asked));
    }
    EXPECT_EQ(&bar.Bands("MNUTOOLS"), &bar.BandAt(1));
    // findTool and find return null for a missing name, where Tools and Bands raise an error. A
    // band's find looks at its own tools alone, so mnuAdd is not found in mnuGBand.
    EXPECT_EQ(bar.findTool("mnuNone"), nullptr);
    EXPECT_EQ(bar.Bands("mnuGBand").find("mnuAdd"), nullptr);
}

TEST_F(ToolBarRules, MissingNamesAndPositionsRaiseTheCollectionErrors) {
    // Returns 0 if nothing is thrown, so a call that succeeds unexpectedly fails the comparison.
    const auto number = [](auto&& call) {
        try {
            call();
        } catch (const vb::Error& e) {
            return e.number();
        }
        return 0;
    };
    EXPECT_EQ(number([&] { bar.Tools("mnuNone"); }), vb::errInvalidProcedureCall);
    EXPECT_EQ(number([&] { bar.Bands("none"); }), vb::errInvalidProcedureCall);
    EXPECT_EQ(number([&] { bar.BandAt(2); }), vb::errSubscriptOutOfRange);
    // mnuView has four tools, so 4 is the first position past the end.
    EXPECT_EQ(number([&] { bar.Tools("mnuView").Item(4); }), vb::errSubscriptOutOfRange);
}

TEST_F(ToolBarRules, ClickReachesSubscribersOnlyForAnAvailableButton) {
    bar.Tools("mnuFCL").SetEnabled(false);
    struct Case {
        const char* tool;
        bool reaches;
    };
    const Case cases[] = {
        {"mnuZoom", true},     {"mnuALL", true}, {"mnuFCL", false}, // disabled
        {"mnuAdd", false},                                          // band hidden
        {"mnuView", false},                                         // a drop-down opens
        {"mnuDocName", false},                                      // a text box
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        clicked.clear();
        bar.click(c.tool);
        EXPECT_EQ(clicked.size(), c.reaches ? 1u : 0u);
    }
    // mnuALL was clickable in the table above and has not changed itself; hiding the drop-down
    // around it is enough to stop the click.
    bar.Tools("mnuView").SetVisible(false);
    clicked.clear();
    bar.click("mnuALL");
    EXPECT_TRUE(clicked.empty()); // inside a hidden drop-down
}

TEST_F(ToolBarRules, ClickLeavesTheCheckedStateToTheHandler) {
    // The bar does not toggle a check tool on a click; Checked stays False until a handler sets
    // it, as the one below does.
    bar.click("mnuArea");
    EXPECT_FALSE(bar.Tools("mnuArea").Checked());
    const ui::Subscription check =
        bar.OnClick.subscribe([](ui::Tool& tool) { tool.SetChecked(!tool.Checked()); });
    bar.click("mnuArea");
    EXPECT_TRUE(bar.Tools("mnuArea").Checked());
}

TEST_F(ToolBarRules, KeyDownTakesTheAcceleratorOfAnAvailableTool) {
    struct Case {
        int16_t keyCode;
        int16_t shift;
        bool taken;
    };
    // Key and shift state must both match: A is taken with Alt but not alone. Key 0 must not match
    // the tools that have no accelerator.
    const Case cases[] = {
        {'A', ui::AltMask, true},  {'A', 0, false},
        {'L', ui::CtrlMask, true}, {ui::KeyF10, 0, false}, // its band is hidden
        {ui::KeyEscape, 0, false}, {0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyCode);
        clicked.clear();
        EXPECT_EQ(bar.PreviewKeyDown(c.keyCode, c.shift), c.taken);
        EXPECT_EQ(clicked.size(), c.taken ? 1u : 0u);
    }
    bar.Bands("mnuTools").SetVisible(true);
    EXPECT_TRUE(bar.PreviewKeyDown(ui::KeyF10, 0));
    EXPECT_EQ(clicked.back(), "mnuAdd");
    bar.PreviewKeyUp(ui::KeyF10, 0);
    EXPECT_EQ(bar.keys().back(), (ui::FakeToolBar::Key{false, ui::KeyF10, 0}));
}

TEST_F(ToolBarRules, OpeningDropDownLetsTheHandlerRefillItsTools) {
    // The handler picks the tools to refill by their tag and builds the caption from the position:
    // 1 and 2 become "&1 file" and "&2 file", and the others keep theirs.
    const ui::Subscription refill = bar.OnDropDownOpen.subscribe([](ui::Tool& dropDown) {
        for (std::size_t i = 0; i < dropDown.Count(); ++i) {
            if (dropDown.Item(i).Tag() == 99)
                dropDown.Item(i).SetCaption("&" + std::to_string(i) + " file");
        }
    });
    bar.open("mnuview");
    EXPECT_EQ(bar.changes(), (std::vector<std::string>{"mnuMR1.Caption = \"&1 file\"",
                                                       "mnuMR2.Caption = \"&2 file\""}));
    // Drops the caption records, so the last check sees just the one made by SetEnabled.
    bar.clearChanges();
    bar.Tools("mnuView").SetEnabled(false);
    bar.open("mnuView");
    EXPECT_EQ(bar.changes(), (std::vector<std::string>{"mnuView.Enabled = False"}));
}

TEST_F(ToolBarRules, OnlyACommittedNewTextRaisesTextChange) {
    std::vector<std::string> texts;
    const ui::Subscription changes =
        bar.OnTextChange.subscribe([&](ui::Tool& tool) { texts.push_back(tool.Text()); });
    // Setting the text from code raises nothing, and committing the text already there raises
    // nothing either; the third call brings a new text and gives the one event.
    bar.Tools("mnuDocName").SetText("C:\\data:doc");
    bar.commit("mnudocname", "C:\\data:doc");
    bar.commit("mnuDocName", "D:\\x:y");
    EXPECT_EQ(texts, (std::vector<std::string>{"D:\\x:y"}));
}

TEST_F(ToolBarRules, RecordsWhatTheCodeSetInOrder) {
    bar.Tools("mnuZoom").SetChecked(true);
    bar.Tools("mnuZoom").SetChecked(true); // no change, no record
    bar.Bands("mnuTools").SetVisible(true);
    bar.Tools("mnuDocName").SetText("a");
    bar.Tools("mnuALL").SetCaption("Every cycle");
    bar.RecalcLayout();
    EXPECT_EQ(bar.changes(),
              (std::vector<std::string>{"mnuZoom.Checked = True", "mnuTools.Visible = True",
                                        "mnuDocName.Text = \"a\"",
                                        "mnuALL.Caption = \"Every cycle\"", "RecalcLayout"}));
}

TEST_F(ToolBarRules, LayoutChangeIsNotRaisedFromItsOwnHandler) {
    int layouts = 0;
    // The handler calls RecalcLayout again; if that nested call raised the event, this would
    // recurse without end. Two outer calls give a count of 2, so the event is raised again once
    // the first call is over.
    const ui::Subscription relayout = bar.OnLayoutChange.subscribe([&] {
        ++layouts;
        bar.RecalcLayout();
    });
    bar.RecalcLayout();
    bar.RecalcLayout();
    EXPECT_EQ(layouts, 2);
}

TEST_F(ToolBarRules, FirstBandHeightIsZeroWhileItIsHidden) {
    bar.setFirstBandHeight(31);
    EXPECT_EQ(bar.FirstBandHeight(), 31);
    // The height of 31 set above no longer counts once the band is hidden.
    bar.Bands("mnuGBand").SetVisible(false);
    EXPECT_EQ(bar.FirstBandHeight(), 0);
}

} // namespace
