/*
 * Drives a tool bar through its Automation objects by member name and checks the result on the C++
 * bar behind them. Reads start at the bar object and step through Bands, Tools and Item to a band
 * or tool, whose properties are then read or set; the fake bar records the changes as lines of
 * text. Events run the other way, from the bar through its object to a sink. The objects may
 * outlive the bar, and then their calls must fail with an error.
 */
#include "platform/ui/ToolBarObject.h"

#include "platform/com/EventSink.h"
#include "platform/ui/FakeToolBar.h"
#include "platform/ui/tests/CallResults.h"
#include "platform/vb/Error.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using com::Variant;

namespace {

// mnuGBand is at index 0 and visible, mnuTools at index 1 and hidden by the false argument.
// mnuCopy sits inside the mnuMore drop-down, which lets the tests check that nested tools are
// found by name.
const ui::ToolBarLayout layout{{
    ui::band("mnuGBand", "Graphic Band",
             {ui::check("mnuZoom", "Normal", "Normal View, zoom and pan mode."),
              ui::textBox("mnuDocName", "Document"),
              ui::dropDown("mnuMore", "More", "", {ui::button("mnuCopy", "C&opy")})}),
    ui::band("mnuTools", "Tools", {ui::check("mnuDoit", "Do it")}, false),
}};

// One late-bound read of a path from the bar: member(argument).
struct Step {
    const char* member;
    Variant argument;
};

// The object a path of reads reaches; throws what the last failing read raised.
Variant walk(IDispatch* from, const std::vector<Step>& path) {
    Variant current(from);
    // Each result is the object the next step reads from: Bands("mnugband") gives a band, and
    // Tools("MnuZoom") is then asked of that band. A step that fails throws out of the loop, so
    // later steps are not tried.
    for (const Step& step : path)
        current = com::getProperty(current.pdispVal, step.member, {&step.argument, 1});
    return current;
}

struct ToolBarObjectTest : ::testing::Test {
    ui::FakeToolBar bar{layout};
    com::ComPtr<IToolBarObject> object = ui::toAutomation(bar);

    Variant tool(const char* name) const { return walk(object.get(), {{"Tools", Variant(name)}}); }
};

TEST_F(ToolBarObjectTest, NamesAreFoundWithoutCaseAndMissingOnesRaiseTheBarsErrors) {
    struct Case {
        std::vector<Step> path;
        const char* name; // of the band or tool reached
        int32_t error;
    };
    // Tools on the bar searches both bands, hidden or not, and inside drop-downs; Tools on a band
    // stays within it, so mnuDoit is not found in mnuGBand. A missing name and an index out of
    // range raise different errors. Indexes count from 0, so Item(1) is mnuDocName.
    const Case cases[] = {
        {{{"Bands", Variant("MNUGBAND")}}, "mnuGBand", 0},
        {{{"Bands", Variant(LONG(1))}}, "mnuTools", 0},
        {{{"Tools", Variant("mnudoit")}}, "mnuDoit", 0},
        {{{"Tools", Variant("MNUCOPY")}}, "mnuCopy", 0},
        {{{"Bands", Variant("mnugband")}, {"Tools", Variant("MnuZoom")}}, "mnuZoom", 0},
        {{{"Bands", Variant("mnuGBand")}, {"Item", Variant(LONG(1))}}, "mnuDocName", 0},
        {{{"Bands", Variant("mnuNone")}}, "", vb::errInvalidProcedureCall},
        {{{"Tools", Variant("mnuNone")}}, "", vb::errInvalidProcedureCall},
        {{{"Bands", Variant("mnuGBand")}, {"Tools", Variant("mnuDoit")}},
         "",
         vb::errInvalidProcedureCall},
        {{{"Bands", Variant(LONG(2))}}, "", vb::errSubscriptOutOfRange},
        {{{"Bands", Variant("mnuGBand")}, {"Item", Variant(LONG(-1))}},
         "",
         vb::errSubscriptOutOfRange},
    };
    for (const Case& c : cases) {
        // Stays empty if the walk or the read throws, which is what the failing rows expect as the
        // name; a row with error 0 expects no exception.
        std::string name;
        EXPECT_EQ(ui::testing::errorOf([&] {
                      name =
                          com::getProperty(walk(object.get(), c.path).pdispVal, "Name").toString();
                  }),
                  c.error)
            << c.path.back().argument.toString();
        EXPECT_EQ(name, c.name);
    }
    EXPECT_EQ(com::getProperty(object.get(), "BandCount").toLong(), 2);
}

TEST_F(ToolBarObjectTest, PropertiesSetLateBoundReachTheBarAndReadBack) {
    struct Case {
        const char* reach; // "Bands" or "Tools"
        const char* name;
        const char* property;
        Variant value;
        const char* change; // what the bar recorded
    };
    const Case cases[] = {
        {"Tools", "mnuZoom", "Checked", Variant(true), "mnuZoom.Checked = True"},
        {"Tools", "mnuZoom", "Enabled", Variant(false), "mnuZoom.Enabled = False"},
        {"Tools", "mnuCopy", "Visible", Variant(false), "mnuCopy.Visible = False"},
        {"Tools", "mnuZoom", "Caption", Variant("Zoom"), "mnuZoom.Caption = \"Zoom\""},
        {"Tools", "mnuZoom", "Hint", Variant("Pan"), "mnuZoom.Hint = \"Pan\""},
        {"Tools", "mnuDocName", "Text", Variant("a.vms"), "mnuDocName.Text = \"a.vms\""},
        {"Bands", "mnuTools", "Visible", Variant(true), "mnuTools.Visible = True"},
    };
    for (const Case& c : cases) {
        // Earlier rows left their own records, and the check below wants exactly one.
        bar.clearChanges();
        const Variant target = walk(object.get(), {{c.reach, Variant(c.name)}});
        com::putProperty(target.pdispVal, c.property, c.value);
        EXPECT_EQ(bar.changes(), (std::vector<std::string>{c.change}));
        EXPECT_EQ(com::getProperty(target.pdispVal, c.property).toString(), c.value.toString())
            << c.change;
    }
    // Asked through the C++ interface, to show that the object changed the bar itself. Checked is
    // still True from the first row, since the rows share one bar.
    EXPECT_TRUE(bar.Tools("mnuZoom").Checked());
    EXPECT_EQ(bar.Tools("mnuDocName").Text(), "a.vms");
}

TEST_F(ToolBarObjectTest, RecalcLayoutAndFirstBandHeightReachTheBar) {
    // The fake reports 26 here without a height having been set; it gives 0 once band 0 is hidden.
    EXPECT_EQ(com::getProperty(object.get(), "FirstBandHeight").toLong(), 26);
    com::putProperty(walk(object.get(), {{"Bands", Variant(LONG(0))}}).pdispVal, "Visible",
                     Variant(false));
    com::callMethod(object.get(), "RecalcLayout");
    EXPECT_EQ(bar.changes(),
              (std::vector<std::string>{"mnuGBand.Visible = False", "RecalcLayout"}));
    EXPECT_EQ(com::getProperty(object.get(), "FirstBandHeight").toLong(), 0);
}

TEST_F(ToolBarObjectTest, EventsReachSinksOfTheOneObjectOfTheBar) {
    EXPECT_EQ(ui::toAutomation(bar).get(), object.get());
    std::vector<std::string> lines;
    const auto sink = com::EventSink::create(IToolBarEvents::info());
    for (const char* event : {"Click", "TextChange", "LayoutChange", "DropDownOpen"}) {
        // event is captured by value because the loop variable ends with each pass while the
        // handler lives on; it points to a string literal, which stays valid.
        sink->on(event, [&lines, event](com::EventArgs& args) {
            std::string line = event;
            // LayoutChange comes without an argument; the other three events pass the tool.
            if (args.size() == 1)
                line += " " + com::getProperty(args[0].pdispVal, "Name").toString() + " " +
                        com::getProperty(args[0].pdispVal, "Text").toString();
            lines.push_back(line);
        });
    }
    const com::Connection connection = sink->advise(ui::toAutomation(bar).get());

    bar.click("MNUZOOM");
    bar.commit("mnuDocName", "b.vms");
    bar.open("mnuMore");
    com::callMethod(object.get(), "RecalcLayout");
    // mnuZoom and mnuMore have an empty Text, so their lines end in a blank.
    EXPECT_EQ(lines, (std::vector<std::string>{"Click mnuZoom ", "TextChange mnuDocName b.vms",
                                               "DropDownOpen mnuMore ", "LayoutChange"}));
}

TEST(ToolBarObjectGone, EveryMemberFailsWithAClearErrorOnceTheBarHasGone) {
    auto bar = std::make_unique<ui::FakeToolBar>(layout);
    const com::ComPtr<IToolBarObject> object = ui::toAutomation(*bar);
    // Band and tool objects are fetched while the bar exists, to show that they too fail
    // afterwards, not just the bar object.
    const Variant band = walk(object.get(), {{"Bands", Variant("mnuGBand")}});
    const Variant tool = walk(object.get(), {{"Tools", Variant("mnuZoom")}});
    bar.reset();

    ui::testing::expectEveryCallFails(
        {
            [&] { com::getProperty(object.get(), "BandCount"); },
            [&] { com::getProperty(object.get(), "Tools", {{Variant("mnuZoom")}}); },
            [&] { com::callMethod(object.get(), "RecalcLayout"); },
            [&] { com::getProperty(band.pdispVal, "Name"); },
            [&] { com::putProperty(band.pdispVal, "Visible", Variant(false)); },
            [&] { com::putProperty(tool.pdispVal, "Checked", Variant(true)); },
            [&] { com::getProperty(tool.pdispVal, "Text"); },
        },
        "The tool bar has gone.");
}

} // namespace
