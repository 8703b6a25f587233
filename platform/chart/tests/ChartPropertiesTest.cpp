/*
 * Exercises access to chart properties by dotted path and checks that each path leads to its own
 * struct member. A helper turns a chart into a map from path to type and text, and several tests
 * compare such maps taken before and after a step, so a stray side effect shows up as a
 * difference. Series paths carry an index, so tests add the series before using them. The last
 * test installs failure hooks to make a chosen access fail and checks what the caller's variables
 * and the chart hold afterwards.
 */
#include "platform/chart/Chart.h"
#include "platform/chart/tests/ChartTestValues.h"

#include <gtest/gtest.h>
#include <map>

using chart::Chart;
using chart::testing::changed;
using com::Variant;

namespace {

// Every property as path -> text of its value, to compare whole property trees.
std::map<std::string, std::string> dump(const Chart& c) {
    std::map<std::string, std::string> out;
    Chart::PropertyValues values;
    EXPECT_EQ(c.readProperties("", values), S_OK);
    // Checked on the vector, because the map would fold a duplicate path into one entry.
    EXPECT_EQ(values.size(), c.propertyPaths().size());
    for (const auto& [path, v] : values)
        out[path] = std::to_string(v.type()) + ":" + v.toString();
    return out;
}

} // namespace

TEST(ChartProperties, SetThenGetByPathTable) {
    struct Case {
        const char* path;
        Variant in;
        VARTYPE type;
        std::string out;
    };
    // Conversion goes to the property's own type, whatever comes in: LONG 3 reads back from a
    // boolean as -1, the text 12 from Aspect.Zoom as the integer 12, and 0x00FF00 as 65280.
    const Case cases[] = {
        {"Header.Visible", Variant(false), VT_BOOL, "0"},
        {"Header.Visible", Variant(LONG(3)), VT_BOOL, "-1"},
        {"Aspect.Rotation", Variant(LONG(20)), VT_I4, "20"},
        {"Aspect.Zoom", Variant("12"), VT_I4, "12"},
        {"AxisLeft.Minimum", Variant(1.5), VT_R8, "1.5"},
        {"axisleft.labels.valueformat", Variant("0.00"), VT_BSTR, "0.00"},
        {"Header.Font.Charset", Variant(SHORT(2)), VT_I4, "2"},
        {"Legend.Color", Variant(LONG(0x00FF00)), VT_I4, "65280"},
        {"Header.Text", Variant("first\nsecond"), VT_BSTR, "first\nsecond"},
        {"AxisBottom.Title.Caption", Variant("Binding energy"), VT_BSTR, "Binding energy"},
    };
    for (const Case& c : cases) {
        Chart chart;
        ASSERT_EQ(chart.setProperty(c.path, c.in), S_OK) << c.path;
        Variant v;
        ASSERT_EQ(chart.getProperty(c.path, v), S_OK) << c.path;
        EXPECT_EQ(v.type(), c.type) << c.path;
        EXPECT_EQ(v.toString(), c.out) << c.path;
    }
}

TEST(ChartProperties, PathsReachTheMembers) {
    Chart chart;
    ASSERT_EQ(chart.setProperty("Header.Text", Variant("a\nb")), S_OK);
    EXPECT_EQ(chart.Header.Text, (std::vector<std::string>{"a", "b"}));
    // An empty text gives no lines at all, not a single empty line.
    ASSERT_EQ(chart.setProperty("Header.Text", Variant("")), S_OK);
    EXPECT_TRUE(chart.Header.Text.empty());

    ASSERT_EQ(chart.setProperty("AxisRight.GridPen.Width", Variant(LONG(3))), S_OK);
    EXPECT_EQ(chart.RightAxis.GridPen.Width, 3);
    EXPECT_EQ(chart.LeftAxis.GridPen.Width, 1);

    // A system colour passed unsigned keeps its bits in the signed holder.
    VARIANT u;
    VariantInit(&u);
    u.vt = VT_UI4;
    u.ulVal = 0x80000005u;
    ASSERT_EQ(chart.setProperty("Panel.Color", Variant(u)), S_OK);
    // The signed member holds -2147483643 here, so the cast back compares the bits.
    EXPECT_EQ(static_cast<uint32_t>(chart.Panel.Color), 0x80000005u);

    chart.AddSeries(chart::scFastLine);
    ASSERT_EQ(chart.setProperty("Series0.Pen.Style", Variant(LONG(chart::psDash))), S_OK);
    EXPECT_EQ(chart.SeriesList[0].Pen.Style, chart::psDash);
}

// Each path, set to a new value, changes what it reads and nothing else: no two paths share a
// member and no path is wired to the wrong one.
TEST(ChartProperties, EveryPathRoundTripsAndIsIndependent) {
    Chart chart;
    chart.AddSeries(chart::scLine);
    chart.AddSeries(chart::scArea);
    const auto paths = chart.propertyPaths();
    // Keeps the loop below from passing on a list that came out short or empty.
    ASSERT_GT(paths.size(), 300u);
    for (const std::string& path : paths) {
        // Changes pile up in the one chart, so the comparison base is taken anew for each path.
        const auto before = dump(chart);
        Variant v;
        ASSERT_EQ(chart.getProperty(path, v), S_OK) << path;
        const Variant next = changed(v);
        ASSERT_EQ(chart.setProperty(path, next), S_OK) << path;
        const auto after = dump(chart);
        // A value stored in a shared member would count 2 differences and a set without effect 0;
        // at throws if a path appears that was not there before.
        int differences = 0;
        for (const auto& [p, text] : after)
            differences += before.at(p) != text;
        EXPECT_EQ(differences, 1) << path;
        Variant back;
        ASSERT_EQ(chart.getProperty(path, back), S_OK);
        EXPECT_EQ(back.type(), v.type()) << path;
        EXPECT_EQ(back.toString(), next.toString()) << path;
    }
}

TEST(ChartProperties, RefusedAccessLeavesEveryValue) {
    struct Case {
        const char* path;
        Variant in;
        HRESULT expected;
    };
    // Unknown names include a node without a property and the empty path. 70000 fits a LONG but is
    // still an overflow for the charset, and 1e12 lies beyond the 32-bit limit of 2147483647.
    const Case cases[] = {
        {"AxisLeft.Nothing", Variant(LONG(1)), DISP_E_UNKNOWNNAME},
        {"AxisLeft", Variant(LONG(1)), DISP_E_UNKNOWNNAME},
        {"Axis.Left.Minimum", Variant(1.0), DISP_E_UNKNOWNNAME},
        {"Series0.Color", Variant(LONG(1)), DISP_E_UNKNOWNNAME},
        {"", Variant(LONG(1)), DISP_E_UNKNOWNNAME},
        {"AxisLeft.Minimum", Variant("abc"), DISP_E_TYPEMISMATCH},
        {"Header.Visible", Variant("maybe"), DISP_E_TYPEMISMATCH},
        {"Aspect.Zoom", Variant::null(), DISP_E_TYPEMISMATCH},
        {"Legend.Color", Variant("red"), DISP_E_TYPEMISMATCH},
        {"Header.Font.Charset", Variant(LONG(70000)), DISP_E_OVERFLOW},
        {"Panel.BevelWidth", Variant(1e12), DISP_E_OVERFLOW},
    };
    for (const Case& c : cases) {
        Chart chart;
        const auto before = dump(chart);
        EXPECT_EQ(chart.setProperty(c.path, c.in), c.expected) << c.path;
        EXPECT_EQ(dump(chart), before) << c.path;
    }
    Chart chart;
    // 42 is a marker: a refused get must leave the caller's variant alone.
    Variant out(LONG(42));
    EXPECT_EQ(chart.getProperty("Legend.Nothing", out), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(out.toLong(), 42);
}

TEST(ChartProperties, PathsUnderANode) {
    Chart chart;
    const auto axis = chart.propertyPaths("axisleft");
    ASSERT_FALSE(axis.empty());
    // rfind with start 0 matches only at the beginning, so this tests for the prefix, in the
    // listed spelling though the query was lower case.
    for (const std::string& p : axis)
        EXPECT_EQ(p.rfind("AxisLeft.", 0), 0u) << p;
    const auto font = chart.propertyPaths("Header.Font");
    EXPECT_EQ(font.size(), 9u);
    // Axis begins several paths but is no node itself, so matching goes by whole path parts.
    EXPECT_TRUE(chart.propertyPaths("Axis").empty());
    EXPECT_TRUE(chart.propertyPaths("Nothing").empty());
}

TEST(ChartProperties, LookReadFromOneChartAppliesToAnother) {
    Chart from;
    from.AddSeries(chart::scLine);
    from.AddSeries(chart::scPoint);
    from.Header.Text = {"Survey", "C 1s"};
    from.BottomAxis.Inverted = true;
    from.LeftAxis.Labels.Font.Name = "Courier";
    from.Aspect.View3D = true;
    from.Panel.Color = static_cast<int32_t>(0x80000005u);
    from.SeriesList[1].Pen.Width = 4;
    from.Footer.Frame.Style = chart::psDot;

    Chart to;
    to.AddSeries(chart::scLine);
    to.AddSeries(chart::scPoint);
    ASSERT_NE(dump(to), dump(from));
    for (const std::string& path : from.propertyPaths()) {
        Variant v;
        ASSERT_EQ(from.getProperty(path, v), S_OK);
        ASSERT_EQ(to.setProperty(path, v), S_OK) << path;
    }
    EXPECT_EQ(dump(to), dump(from));
}

TEST(ChartProperties, InjectedFailureHitsOnlyTheNthAccess) {
    Chart chart;
    // The hook counts only sets of this path, in either letter case: 1.0 is the first, the set of
    // the maximum does not count, 2.0 is the second and fails, 3.0 passes again.
    chart.setFailureHook(
        chart::failNthAccess(chart::PropertyAccess::Set, "AxisLeft.Minimum", 2, E_FAIL));
    EXPECT_EQ(chart.setProperty("AxisLeft.Minimum", Variant(1.0)), S_OK);
    EXPECT_EQ(chart.setProperty("AxisLeft.Maximum", Variant(9.0)), S_OK);
    EXPECT_EQ(chart.setProperty("axisleft.minimum", Variant(2.0)), E_FAIL);
    EXPECT_EQ(chart.LeftAxis.Minimum, 1.0);
    Variant v;
    EXPECT_EQ(chart.getProperty("AxisLeft.Minimum", v), S_OK);
    EXPECT_EQ(chart.setProperty("AxisLeft.Minimum", Variant(3.0)), S_OK);
    EXPECT_EQ(chart.LeftAxis.Minimum, 3.0);

    chart.setFailureHook(
        chart::failNthAccess(chart::PropertyAccess::Get, "Header.Font.Size", 1, E_ACCESSDENIED));
    Variant out(LONG(-1));
    EXPECT_EQ(chart.getProperty("Header.Font.Size", out), E_ACCESSDENIED);
    EXPECT_EQ(out.toLong(), -1);
    EXPECT_EQ(chart.getProperty("Header.Font.Size", out), S_OK);
    EXPECT_EQ(out.toLong(), chart.Header.Font.Size);

    // Reading a whole node stops at the failed read.
    chart.setFailureHook(
        chart::failNthAccess(chart::PropertyAccess::Get, "Legend.Visible", 1, E_FAIL));
    // The same vector serves both reads, and its size afterwards must equal the path count, so
    // entries from the failed read may not remain as extras.
    Chart::PropertyValues values;
    EXPECT_EQ(chart.readProperties("Legend", values), E_FAIL);
    EXPECT_EQ(chart.readProperties("Legend", values), S_OK);
    EXPECT_EQ(values.size(), chart.propertyPaths("Legend").size());
    EXPECT_EQ(values.front().first, "Legend.Alignment");
}
