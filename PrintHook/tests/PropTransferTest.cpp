// A chart setting against charts: reading a look, applying it, the rules of single properties,
// value conversions and failed chart calls.
#include "PrintHook/PropSettingTest/Propsettings.h"
#include "PrintHook/tests/PropSettingsFixture.h"
#include "platform/com/Error.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

using namespace PH_PropSettings;
using chart::PropertyAccess;
using proptest::get;
using proptest::modelPath;
using proptest::set;
using proptest::show;
using proptest::TestChart;

// Every property of a chart model by path, as text.
std::map<std::string, std::string> snapshot(const chart::Chart& model) {
    chart::Chart::PropertyValues values;
    EXPECT_EQ(model.readProperties("", values), S_OK);
    // The text carries the variant type as well as the value, so two snapshots also differ where
    // only the type has changed.
    std::map<std::string, std::string> out;
    for (const auto& [path, value] : values)
        out[path] = show(value);
    return out;
}

// The paths whose values differ between two snapshots.
std::set<std::string> differences(const std::map<std::string, std::string>& a,
                                  const std::map<std::string, std::string>& b) {
    // Walks the paths of the first snapshot only, and at() throws if the second lacks one of them,
    // so both must come from models with the same set of paths.
    std::set<std::string> out;
    for (const auto& [path, value] : a)
        if (b.at(path) != value)
            out.insert(path);
    return out;
}

// A value of the same type, different from the given one.
com::Variant changed(const com::Variant& v) {
    // A flag is flipped, a double grows by 0.5, a text gets one more letter, and anything else is
    // taken as a whole number and raised by 7, so 0 becomes 7. None of these steps can return the
    // value it started from.
    switch (v.type()) {
    case VT_BOOL:
        return com::Variant(!v.toBool());
    case VT_R8:
        return com::Variant(v.toDouble() + 0.5);
    case VT_BSTR:
        return com::Variant(v.toString() + "x");
    default:
        return com::Variant(LONG(v.toLong() + 7));
    }
}

// Sets type and bits directly, so a colour with the top bit set stays an unsigned number instead
// of turning negative on the way through a LONG.
com::Variant unsignedColor(ULONG bits) {
    com::Variant v;
    v.vt = VT_UI4;
    v.ulVal = bits;
    return v;
}

class PropTransferTest : public ::testing::Test {
protected:
    // The chart model's paths of the setting's 188 properties.
    std::vector<std::string> coveredPaths() const {
        // The setting's paths cannot be used on the model as they are: "Header.Caption" has to
        // become "Header.Text" first.
        std::vector<std::string> paths;
        for (const std::string& path : m_settings.PropertyPaths())
            paths.push_back(modelPath(path));
        return paths;
    }
    // Gives every covered property of the chart a value other than its default.
    void changeEveryCoveredProperty(chart::Chart& model) const {
        // A failed ASSERT leaves only this helper, not the test that called it, so a caller that
        // depends on the changes has to check their result itself.
        for (const std::string& path : coveredPaths()) {
            com::Variant value;
            ASSERT_EQ(model.getProperty(path, value), S_OK) << path;
            ASSERT_EQ(model.setProperty(path, changed(value)), S_OK) << path;
        }
    }

    testsupport::TempDir m_dir;
    TestChart m_source;
    TestChart m_target;
    TChartSettings m_settings;
    // Failed chart calls ask in the "HRCHECK: " box; the tests answer it.
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    // Must be declared after m_boxes, because members are initialised in the order of their
    // declaration and this one takes the service as its argument. It is also destroyed first,
    // while the service still exists.
    ui::ScopedService m_scope{m_boxes};
};

// The case: a look read from one chart and applied to another gives the second chart the
// first one's values on all 188 properties, directly and through the look's file, and leaves
// the rest of the second chart as it was.
TEST_F(PropTransferTest, ALookAppliedToAnotherChartGivesItTheSameProperties) {
    changeEveryCoveredProperty(*m_source.model);
    const auto source = snapshot(*m_source.model);
    const auto before = snapshot(*m_target.model);
    std::set<std::string> covered;
    for (const std::string& path : coveredPaths())
        covered.insert(path);
    ASSERT_EQ(covered.size(), 188u);
    // Checked before anything is transferred: source and target differ on each covered path and on
    // no other. Without this, a property that already had the same value in both charts would pass
    // below without ever being applied.
    ASSERT_EQ(differences(source, before), covered);

    // Passing true marks each property as it is read, so the write in the next step applies all of
    // them.
    m_settings.ReadFromChart(m_source.control, true);
    m_settings.WriteToChart(m_target.control);
    const auto after = snapshot(*m_target.model);
    for (const std::string& path : covered)
        EXPECT_EQ(after.at(path), source.at(path)) << path;
    // The first check shows that the covered values arrived, this one that nothing else moved. The
    // axis bounds are among them, and they are applied only while an axis is not automatic, so
    // this also relies on the look carrying cleared automatic flags.
    EXPECT_EQ(differences(after, before), covered);

    const std::string file = (m_dir / "look.ini").string();
    m_settings.WriteToIniFile(file);
    TChartSettings loaded;
    loaded.ReadFromIniFile(file);
    TestChart third;
    loaded.WriteToChart(third.control);
    // Compares complete snapshots, so the way through the file must give the same chart as the
    // direct way, including the properties the look does not cover.
    EXPECT_EQ(snapshot(*third.model), after);
}

TEST_F(PropTransferTest, ALookReadWithoutModifyChangesNothingUntilAPropertyIsMarked) {
    changeEveryCoveredProperty(*m_source.model);
    m_settings.ReadFromChart(m_source.control, false);
    for (const std::string& path : m_settings.PropertyPaths())
        ASSERT_FALSE(get(m_settings, path).doModify) << path;
    // The source was changed on each covered property, so any value that slipped through without
    // its flag would show as a difference from this snapshot.
    const auto before = snapshot(*m_target.model);
    m_settings.WriteToChart(m_target.control);
    EXPECT_EQ(snapshot(*m_target.model), before);

    set(m_settings, "Panel.Color", unsignedColor(0x00123456), true);
    m_settings.WriteToChart(m_target.control);
    // One flag set means one path changed; the other 187 properties hold values that differ from
    // the target's and still must not go out.
    EXPECT_EQ(differences(snapshot(*m_target.model), before), std::set<std::string>{"Panel.Color"});
    EXPECT_EQ(m_target.model->Panel.Color, 0x00123456);

    set(m_settings, "Panel.Color", unsignedColor(0x00654321), false);
    m_settings.WriteToChart(m_target.control);
    // The setting now holds 0x00654321, but its flag was cleared with the same call, so the chart
    // keeps the colour of the earlier write.
    EXPECT_EQ(m_target.model->Panel.Color, 0x00123456);
    EXPECT_FALSE(get(m_settings, "Panel.Color").doModify);
}

// Maximum and Minimum are applied only while the axis is not automatic, as the chart has it
// after the look's Automatic and AutomaticMaximum / AutomaticMinimum were applied.
TEST_F(PropTransferTest, AxisBoundsAreAppliedOnlyWhenNotAutomatic) {
    struct Case {
        bool chartAutomatic;
        bool chartBoundAutomatic;
        bool lookClearsAutomatic; // the look applies Automatic false
        bool lookClearsBound;     // the look applies AutomaticMaximum / AutomaticMinimum false
        bool written;
    };
    // A bound is written when both automatic flags of the chart are false after the look has been
    // applied, whether they were false before or the look cleared them. In the last row the look
    // clears Automatic while the bound's own flag stays true, so 42.5 is not written; in the sixth
    // the bound's flag was false already, and clearing Automatic is enough.
    const Case cases[] = {
        {true, true, false, false, false},  {true, false, false, false, false},
        {false, true, false, false, false}, {false, false, false, false, true},
        {true, true, true, true, true},     {true, false, true, false, true},
        {false, true, false, true, true},   {true, true, true, false, false},
    };
    for (const bool maximum : {true, false}) {
        const std::string bound = maximum ? "Maximum" : "Minimum";
        for (const Case& c : cases) {
            TestChart target;
            // Refers into the model that the control works on, so the values can be set up and
            // checked directly, without going through the setting.
            chart::Axis& axis = target.model->LeftAxis;
            axis.Automatic = c.chartAutomatic;
            (maximum ? axis.AutomaticMaximum : axis.AutomaticMinimum) = c.chartBoundAutomatic;
            // Both bounds start at 1.0, so the last check of the loop notices if the write touched
            // the other bound.
            axis.Maximum = axis.Minimum = 1.0;
            // Clears the marks left by the previous row. Automatic and the bound's flag are then
            // always given the value false, but their doModify comes from the row, so an unmarked
            // one stays in the look and never reaches the chart.
            m_settings.ReadFromChart(m_source.control, false);
            set(m_settings, "AxisLeft." + bound, com::Variant(42.5), true);
            set(m_settings, "AxisLeft.Automatic", com::Variant(false), c.lookClearsAutomatic);
            set(m_settings, "AxisLeft.Automatic" + bound, com::Variant(false), c.lookClearsBound);
            m_settings.WriteToChart(target.control);
            EXPECT_EQ(maximum ? axis.Maximum : axis.Minimum, c.written ? 42.5 : 1.0)
                << bound << " " << c.chartAutomatic << c.chartBoundAutomatic
                << c.lookClearsAutomatic << c.lookClearsBound;
            EXPECT_EQ(maximum ? axis.Minimum : axis.Maximum, 1.0);
        }
    }
}

// A title's lines read as one text joined by CR LF and trimmed as a whole; written back they are
// one line holding the whole text.
TEST_F(PropTransferTest, TitleCaptionIsTheLinesAsOneText) {
    struct Case {
        std::vector<std::string> lines;
        const char* caption;
    };
    // The lines are joined before trimming, so only the outer ends lose characters: the empty line
    // inside the third row stays. In the fourth row the blank first line vanishes together with
    // its CR LF, because both lie at the start of the joined text. Tabs and control characters
    // such as \x01 are trimmed like spaces.
    const Case cases[] = {
        {{"  first", "second  "}, "first\r\nsecond"},
        {{}, ""},
        {{"\tA", "", "B\x01"}, "A\r\n\r\nB"},
        {{"   ", "x"}, "x"},
        {{"one"}, "one"},
    };
    for (const Case& c : cases) {
        m_source.model->Header.Text = c.lines;
        // Kept the same in each row, to show that the two titles are read separately.
        m_source.model->Footer.Text = {"footer"};
        m_settings.ReadFromChart(m_source.control, true);
        EXPECT_EQ(get(m_settings, "Header.Caption").value.toString(), c.caption);
        EXPECT_EQ(get(m_settings, "Footer.Caption").value.toString(), "footer");
        // Three lines are already there, so the check below shows that writing replaces the list
        // instead of adding to it.
        m_target.model->Header.Text = {"a", "b", "c"};
        m_settings.WriteToChart(m_target.control);
        // An empty caption also gives one line, an empty one, and not a list without lines.
        EXPECT_EQ(m_target.model->Header.Text, std::vector<std::string>{c.caption});
    }
}

TEST_F(PropTransferTest, FontCharsetIsSixteenBitsAtTheChart) {
    m_source.model->LeftAxis.Labels.Font.Charset = -1;
    m_settings.ReadFromChart(m_source.control, false);
    // The 16-bit -1 is widened with its sign, so it reads as -1 in a 32-bit variant and not as
    // 65535.
    EXPECT_EQ(show(get(m_settings, "AxisLeft.Labels.Font.Charset").value), "3:-1");

    struct Case {
        LONG value;
        int16_t atChart;
    };
    // Only the low 16 bits reach the chart: 0x12345 becomes 0x2345, and 0x18000 becomes 0x8000,
    // which is -32768 as a signed number. A value that fits, such as -2, passes unchanged.
    for (const Case c : {Case{0x12345, 0x2345}, Case{0x18000, -32768}, Case{-2, -2}}) {
        set(m_settings, "AxisLeft.Labels.Font.Charset", com::Variant(c.value), true);
        m_settings.WriteToChart(m_target.control);
        EXPECT_EQ(m_target.model->LeftAxis.Labels.Font.Charset, c.atChart) << c.value;
        // The narrowing happens on the way out only; the setting goes on holding the full number.
        EXPECT_EQ(get(m_settings, "AxisLeft.Labels.Font.Charset").value.lVal, c.value);
    }
}

// Brush, legend and panel colours go out as VT_UI4, the others as VT_I4; the bits are the same
// and reach the chart the same either way.
TEST_F(PropTransferTest, ColoursKeepTheirBitsInEitherVariantType) {
    struct Case {
        const char* path;
        // Returns a reference into whichever chart it is given, so one entry serves both to set
        // the colour in the source and to check it in the target.
        chart::Color& (*member)(chart::Chart&);
        VARTYPE vt;
    };
    const Case cases[] = {
        {"Legend.Color", [](chart::Chart& c) -> chart::Color& { return c.Legend.Color; }, VT_UI4},
        {"Panel.Color", [](chart::Chart& c) -> chart::Color& { return c.Panel.Color; }, VT_UI4},
        {"Header.Brush.Color",
         [](chart::Chart& c) -> chart::Color& { return c.Header.Brush.Color; }, VT_UI4},
        {"Footer.Brush.Color",
         [](chart::Chart& c) -> chart::Color& { return c.Footer.Brush.Color; }, VT_UI4},
        {"Header.Color", [](chart::Chart& c) -> chart::Color& { return c.Header.Color; }, VT_I4},
        {"AxisLeft.AxisPen.Color",
         [](chart::Chart& c) -> chart::Color& { return c.LeftAxis.AxisPen.Color; }, VT_I4},
        {"Header.Font.Color", [](chart::Chart& c) -> chart::Color& { return c.Header.Font.Color; },
         VT_I4},
        {"Header.Frame.Color",
         [](chart::Chart& c) -> chart::Color& { return c.Header.Frame.Color; }, VT_I4},
    };
    constexpr ULONG systemColor = 0x80000005u;
    // Written straight into the model, so the first step under test is the reading from the chart.
    for (const Case& c : cases)
        c.member(*m_source.model) = static_cast<chart::Color>(systemColor);
    m_settings.ReadFromChart(m_source.control, false);
    for (const Case& c : cases) {
        const com::Variant value = get(m_settings, c.path).value;
        EXPECT_EQ(value.type(), c.vt) << c.path;
        // lVal and ulVal share their storage in the variant, so ulVal shows the bits of a VT_I4
        // colour too, even though that one is negative as a number.
        EXPECT_EQ(value.ulVal & 0xFFFFFFFFu, systemColor) << c.path;
        set(m_settings, c.path, value, true);
    }
    m_settings.WriteToChart(m_target.control);
    for (const Case& c : cases)
        EXPECT_EQ(c.member(*m_target.model), static_cast<chart::Color>(systemColor)) << c.path;
}

// SetProperty converts as VariantChangeType does; a value that does not convert fails with
// DISP_E_TYPEMISMATCH and leaves the property as it was.
TEST_F(PropTransferTest, SetPropertyConvertsTheVariantToTheKind) {
    struct Case {
        const char* path;
        com::Variant input;
        const char* stored; // type:value, or null when the value does not convert
    };
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and 255.5 gives 256. True
    // becomes -1 as a number, the value of VARIANT_TRUE. In the other direction anything but zero
    // is true, so 0.25 is not rounded to 0 first. The rows without a stored text cover numbers out
    // of range, texts that are not numbers, and a null variant.
    const Case cases[] = {
        {"Aspect.Zoom", com::Variant(2.5), "3:2"},
        {"Aspect.Zoom", com::Variant(3.5), "3:4"},
        {"Aspect.Zoom", com::Variant(-2.5), "3:-2"},
        {"Aspect.Zoom", com::Variant("12"), "3:12"},
        {"Aspect.Zoom", com::Variant(true), "3:-1"},
        {"Visible", com::Variant(LONG(2)), "11:-1"},
        {"Visible", com::Variant(LONG(0)), "11:0"},
        {"Visible", com::Variant(0.25), "11:-1"},
        {"AxisLeft.Increment", com::Variant("1.5"), "5:1.5"},
        {"AxisLeft.Increment", com::Variant(LONG(3)), "5:3"},
        {"Header.Font.Name", com::Variant(LONG(42)), "8:42"},
        {"Header.Caption", com::Variant(1.25), "8:1.25"},
        {"Panel.Color", com::Variant(255.5), "19:256"},
        {"Panel.Color", com::Variant(LONG(65535)), "19:65535"},
        {"Header.Font.Color", unsignedColor(0x80000005u), nullptr}, // above the signed range
        {"Panel.Color", com::Variant(LONG(-1)), nullptr},           // below the unsigned range
        {"Aspect.Zoom", com::Variant("twelve"), nullptr},
        {"Aspect.Zoom", com::Variant(1e20), nullptr},
        {"Visible", com::Variant::null(), nullptr},
        {"AxisLeft.Increment", com::Variant("1,5x"), nullptr},
    };
    m_settings.ReadFromChart(m_source.control, false);
    for (const Case& c : cases) {
        // Taken anew for each row: a successful row puts this state back at its end, and a failed
        // one is compared with it.
        const TPropSpecifier before = get(m_settings, c.path);
        if (c.stored) {
            set(m_settings, c.path, c.input, true);
            const TPropSpecifier after = get(m_settings, c.path);
            EXPECT_EQ(show(after.value), c.stored) << c.path << " " << show(c.input);
            EXPECT_TRUE(after.doModify) << c.path;
            set(m_settings, c.path, before.value, before.doModify);
            continue;
        }
        try {
            set(m_settings, c.path, c.input, true);
            ADD_FAILURE() << c.path << " took " << show(c.input);
        } catch (const com::Error& e) {
            EXPECT_EQ(e.hr(), DISP_E_TYPEMISMATCH) << c.path;
        }
        const TPropSpecifier after = get(m_settings, c.path);
        EXPECT_EQ(show(after.value), show(before.value)) << c.path;
        // The carrier asked for a set flag while the property's own was clear, so this shows that
        // the conversion comes before either part is stored.
        EXPECT_EQ(after.doModify, before.doModify) << c.path;
    }
}

// A failed chart call raises com::Error with its code and the report of the call; the sweep
// stops there: what came before keeps what was just read or applied, what comes after is not
// visited.
TEST_F(PropTransferTest, AFailedChartCallRaisesItsReportAndStopsTheSweep) {
    struct Case {
        PropertyAccess access;
        const char* hookPath;
        HRESULT hr;
        // The text ends before the line number, so the reports can be compared by their beginning
        // without depending on where the call stands in its source.
        const char* report; // the report up to the line number
        const char* visitedBefore;
        const char* notVisited;
        // Reading one path can take several calls. For "Header.Text" the first access gets the
        // list, the second its count and the third an item, and the three rows for that path make
        // each of them fail in turn.
        int n = 1; // the access of the hook's path that fails
    };
    // A known code is reported with its system text. 0x80041234 has none here, so the report gives
    // the number in hex and as a signed decimal: 2147750452 - 4294967296 = -2147216844. Some rows
    // fail on a child object such as "AxisBottom.Title" instead of a value, and then the first
    // property of that child is already out of reach.
    const Case cases[] = {
        {PropertyAccess::Get, "AxisLeft.Labels.Font.Height", E_ACCESSDENIED,
         "'this->get_Height((long*)&Value)': Access is denied. @ PropInterfaces/",
         "AxisLeft.Labels.Font.Color", "AxisLeft.Ticks.Color"},
        {PropertyAccess::Get, "AxisLeft.Labels.Font.Height", HRESULT(0x80041234u),
         "(this->get_Height((long*)&Value)) Error: 80041234 (-2147216844) @ PropInterfaces/",
         "AxisLeft.Labels.Font.Color", "AxisLeft.Ticks.Color"},
        {PropertyAccess::Get, "Panel.BorderStyle", E_ACCESSDENIED,
         "'this->get_BorderStyle((Teechart_tlb::EBorderStyle*)&Value)': Access is denied. @ "
         "PropInterfaces/",
         "Panel.BevelOffset", "Panel.Color"},
        {PropertyAccess::Get, "AxisBottom.Title", E_ACCESSDENIED,
         "'this->get_Title((Teechart_tlb::IAxisTitle**)&Value)': Access is denied. @ "
         "PropInterfaces/",
         "AxisBottom.Ticks.Visible", "AxisBottom.Title.Angle"},
        {PropertyAccess::Get, "Axis", E_ACCESSDENIED,
         "'this->get_Axis((Teechart_tlb::IAxes**)&Value)': Access is denied. @ PropInterfaces/",
         "Visible", "AxisLeft.Automatic"},
        {PropertyAccess::Get, "Header.Text", E_ACCESSDENIED,
         "'this->get_Text((Teechart_tlb::IStrings**)&Value)': Access is denied. @ PropInterfaces/",
         "Header.Color", "Header.Brush.Color"},
        {PropertyAccess::Get, "Header.Text", E_ACCESSDENIED,
         "'this->get_Count((long*)&Value)': Access is denied. @ PropInterfaces/", "Header.Color",
         "Header.Brush.Color", 2},
        {PropertyAccess::Get, "Header.Text", E_ACCESSDENIED,
         "'this->get_Item(Index, (VARIANT*)&Value)': Access is denied. @ PropInterfaces/",
         "Header.Color", "Header.Brush.Color", 3},
        {PropertyAccess::Get, "Header.Font.Bold", E_ACCESSDENIED,
         "'this->get_Bold((TOLEBOOL*)&Value)': Access is denied. @ PropInterfaces/",
         "Header.Font.Size", "Header.Font.Italic"},
        {PropertyAccess::Get, "Footer.Font.Name", E_ACCESSDENIED,
         "'this->get_Name((BSTR*)&Value)': Access is denied. @ PropInterfaces/",
         "Footer.Brush.Style", "Footer.Font.Size"},
    };
    for (const Case& c : cases) {
        TestChart source;
        // Clears all flags before the hook is in place. The failing read afterwards sets them one
        // by one, so the flags show how far it got.
        m_settings.ReadFromChart(source.control, false);
        source.model->setFailureHook(chart::failNthAccess(c.access, c.hookPath, c.n, c.hr));
        // The failure raises a message box, and the scripted service needs an answer waiting for
        // it before the call is made.
        m_boxes->push(ui::Answer::Yes);
        try {
            m_settings.ReadFromChart(source.control, true);
            ADD_FAILURE() << c.hookPath << " did not fail";
        } catch (const com::Error& e) {
            EXPECT_EQ(e.hr(), c.hr);
            EXPECT_EQ(std::string(e.what()).substr(0, std::string(c.report).size()), c.report);
            EXPECT_EQ(e.source(), "PropInterfaces");
        }
        // These two paths surround the failing call in traversal order: the first was read with
        // its flag set, the second still has the clear flag of the earlier read.
        EXPECT_TRUE(get(m_settings, c.visitedBefore).doModify) << c.hookPath;
        EXPECT_FALSE(get(m_settings, c.notVisited).doModify) << c.hookPath;
    }
}

TEST_F(PropTransferTest, AFailedChartWriteRaisesAndLeavesTheRestUnapplied) {
    struct Case {
        chart::FailureHook hook;
        const char* report;
        const char* applied;
        const char* notApplied;
    };
    // Builds a hook that refuses each write to one path and lets reads and other paths through.
    // The path is captured by value, because the hook is called long after this function's own
    // parameter is gone.
    const auto always = [](std::string path) -> chart::FailureHook {
        return [path](PropertyAccess access, const std::string& p) {
            return access == PropertyAccess::Set && p == path ? E_ACCESSDENIED : S_OK;
        };
    };
    // Each row names a property that is applied before the failing one and another that would
    // follow it. They come from different levels of the tree, from the panel's direct properties
    // down to the font of an axis' labels, to show that an error deep inside ends the whole write.
    const Case cases[] = {
        {always("Panel.Color"),
         "'obj->set_Color( (OLE_COLOR) m_rep.m_value.prop)': Access is denied. @ PropInterfaces/",
         "Panel.BorderStyle", "Panel.MarginLeft"},
        {always("AxisLeft.Labels.Font.Bold"),
         "'obj->set_Bold( (TOLEBOOL) m_rep.m_value.prop)': Access is denied. @ PropInterfaces/",
         "AxisLeft.Labels.Font.Size", "AxisLeft.Labels.Font.Italic"},
        {always("AxisLeft.Labels.Font.Charset"),
         "'obj->set_Charset( (short) m_rep.m_value.prop)': Access is denied. @ PropInterfaces/",
         "AxisLeft.Labels.Font.Strikethrough", "AxisLeft.Labels.Font.Color"},
        {always("Header.Brush.Style"),
         "'obj->set_Style( (Teechart_tlb::EBrushStyle) m_rep.m_value.prop)': Access is denied. @ "
         "PropInterfaces/",
         "Header.Brush.Color", "Header.Font.Size"},
        {always("AxisLeft.Minimum"),
         "'obj->set_Minimum( (double) m_rep.m_value.prop)': Access is denied. @ PropInterfaces/",
         "AxisLeft.Maximum", "AxisLeft.MinorTickCount"},
        {always("Header.Font.Name"),
         "'obj->set_Name(val.c_bstr())': Access is denied. @ PropInterfaces/", "Header.Visible",
         "Header.Font.Size"},
        {always("Aspect.Zoom"),
         "'obj->set_Zoom( (long) m_rep.m_value.prop)': Access is denied. @ PropInterfaces/",
         "Aspect.Elevation", "Aspect.ZoomText"},
        // The list's Clear fails too; its result is not looked at.
        {always("Header.Text"), "'istrings->Add(v, &item)': Access is denied. @ PropInterfaces/",
         "Header.Color", "Header.Brush.Color"},
    };
    changeEveryCoveredProperty(*m_source.model);
    // The bounds of an axis are written only while these flags are false. They are set explicitly
    // here because the row for "AxisLeft.Minimum" expects its call to be made and to fail.
    m_source.model->LeftAxis.Automatic = false;
    m_source.model->LeftAxis.AutomaticMinimum = false;
    m_source.model->LeftAxis.AutomaticMaximum = false;
    m_settings.ReadFromChart(m_source.control, true);
    const auto source = snapshot(*m_source.model);
    for (const Case& c : cases) {
        // A fresh chart for each row, since the part applied before a failure stays in the chart
        // and would blur the next comparison.
        TestChart target;
        const auto before = snapshot(*target.model);
        target.model->setFailureHook(c.hook);
        m_boxes->push(ui::Answer::Yes);
        try {
            m_settings.WriteToChart(target.control);
            ADD_FAILURE() << c.report;
        } catch (const com::Error& e) {
            EXPECT_EQ(e.hr(), E_ACCESSDENIED);
            EXPECT_EQ(std::string(e.what()).substr(0, std::string(c.report).size()), c.report);
        }
        // Takes the hook away before the snapshot, so that reading the result does not run through
        // it.
        target.model->setFailureHook({});
        const auto after = snapshot(*target.model);
        // The source differs from a new chart on both paths, so equality with the source means
        // applied, and equality with the earlier snapshot means untouched.
        EXPECT_EQ(after.at(modelPath(c.applied)), source.at(modelPath(c.applied))) << c.report;
        EXPECT_EQ(after.at(modelPath(c.notApplied)), before.at(modelPath(c.notApplied)))
            << c.report;
    }
}

TEST_F(PropTransferTest, AnEmptyChartIsNeverCalledThrough) {
    // Runs a call that must fail on an empty reference. rfind with position 0 tests only the start
    // of the text, which leaves the line number at the end of the message free.
    const auto expectEmptyReference = [](auto&& operation) {
        try {
            operation();
            ADD_FAILURE() << "no failure";
        } catch (const PH_PropSettings::Exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind("intf != 0 @ PropInterfaces/", 0), 0u)
                << e.what();
        }
    };
    m_settings.ReadFromChart(m_source.control, true);
    expectEmptyReference([&] { m_settings.ReadFromChart(nullptr, true); });
    EXPECT_TRUE(get(m_settings, "ClipPoints").doModify); // nothing was read

    expectEmptyReference([&] { m_settings.WriteToChart(nullptr); });
    // With the flags clear there is no property of the root left to write, so the second failure
    // has to come from fetching the child objects, which happens whether or not anything is
    // marked.
    m_settings.ReadFromChart(m_source.control, false);
    expectEmptyReference([&] { m_settings.WriteToChart(nullptr); }); // the children's objects
}

} // namespace
