/*
 * Saves charts to a file in a temporary directory and loads them back, checking that properties
 * and series points survive, that a bad file leaves the target chart as it was, and that the older
 * format still loads. One helper builds a chart with awkward values and another flattens a chart
 * into strings, so a single vector comparison covers its property tree.
 */
#include "platform/chart/ChartFile.h"

#include "platform/testsupport/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using chart::Chart;

// The damage test searches the saved text for -12.375 and for the two points of the first series,
// so changing them here means changing its patterns too.
Chart lookedAfter() {
    Chart c;
    c.Header.Text = {"Survey of C 1s", "second \\ line"};
    c.setProperty("AxisLeft.Minimum", com::Variant(-12.375));
    c.setProperty("AxisBottom.Inverted", com::Variant(true));
    c.setProperty("Panel.Color", com::Variant(LONG(0x00C0FFEE)));
    auto& s = c.AddSeries(chart::scArea);
    // A fixed number of decimals would turn 1e-300 into 0, so this point shows that the file keeps
    // very small values.
    s.AddXY(280.25, 1e-300);
    s.AddXY(281, 12345.678);
    c.AddSeries(chart::scPoint);
    c.setProperty("Series0.Pen.Width", com::Variant(LONG(3)));
    return c;
}

// Every property as "path=type:value".
std::vector<std::string> tree(const Chart& c) {
    Chart::PropertyValues values;
    EXPECT_EQ(c.readProperties("", values), S_OK);
    std::vector<std::string> out;
    for (const auto& [path, value] : values)
        out.push_back(path + "=" + std::to_string(value.vt) + ":" + value.toString());
    return out;
}

class ChartFileTest : public ::testing::Test {
protected:
    std::string file() const { return (m_dir / "look.chart").string(); }
    testsupport::TempDir m_dir;
};

TEST_F(ChartFileTest, AChartComesBackWholeFromItsFile) {
    const Chart original = lookedAfter();
    chart::SaveChartFile(original, file());
    Chart back;
    int drawn = 0;
    back.OnAfterDraw.add([&] { ++drawn; });
    chart::LoadChartFile(back, file());
    EXPECT_EQ(tree(back), tree(original));
    ASSERT_EQ(back.SeriesList.size(), 2u);
    EXPECT_EQ(back.SeriesList[0].Kind, chart::scArea);
    EXPECT_EQ(back.SeriesList[0].XValues, original.SeriesList[0].XValues);
    EXPECT_EQ(back.SeriesList[0].YValues, original.SeriesList[0].YValues);
    EXPECT_EQ(back.SeriesList[1].Count(), 0);
    // The handler was registered before the load, so it fires only if loading left the chart's
    // handlers in place.
    back.OnAfterDraw.fire();
    EXPECT_EQ(drawn, 1) << "the chart keeps its own handlers";
}

TEST_F(ChartFileTest, AMissingOrDamagedFileIsRefusedAndChangesNothing) {
    Chart c = lookedAfter();
    const auto before = tree(c);
    EXPECT_THROW(chart::LoadChartFile(c, file()), std::runtime_error);
    chart::SaveChartFile(lookedAfter(), file());
    // Starts from the intact file each time and writes a second one, so damages never add up.
    const auto damage = [&](const std::string& from, const std::string& to) {
        std::ifstream in(file());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        std::ofstream(file() + ".damaged") << text;
    };
    // In order: an unknown format, a count one above the stored points, a text that is no number,
    // a text type for a numeric property and an unknown path.
    const std::pair<std::string, std::string> damages[] = {
        {"Format=2", "Format=3"},
        {"Points=2", "Points=3"},
        {"AxisLeft.Minimum=d:-12.375", "AxisLeft.Minimum=d:lots"},
        {"AxisLeft.Minimum=d:-12.375", "AxisLeft.Minimum=s:lots"},
        {"AxisLeft.Minimum=d:-12.375", "AxisLeft.Nothing=d:1"},
    };
    for (const auto& [from, to] : damages) {
        damage(from, to);
        EXPECT_THROW(chart::LoadChartFile(c, file() + ".damaged"), std::runtime_error) << to;
        EXPECT_EQ(tree(c), before) << to;
        EXPECT_EQ(c.SeriesList.size(), 2u) << to;
    }
}

// Files of the first format numbered the kinds line 0, fast line 1, point 2, area 3.
TEST_F(ChartFileTest, AFirstFormatFileKeepsItsSeriesKinds) {
    std::ofstream out(file());
    out << "[Chart]\nFormat=1\nSeries=4\n";
    for (int n = 0; n < 4; ++n)
        out << "[Series" << n << "]\nKind=" << n << "\nPoints=1\nX=1\nY=2\n";
    // Closing writes out the buffered text before the load opens the file.
    out.close();
    Chart back;
    chart::LoadChartFile(back, file());
    ASSERT_EQ(back.SeriesList.size(), 4u);
    const int32_t kinds[] = {chart::scLine, chart::scFastLine, chart::scPoint, chart::scArea};
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(back.SeriesList[n].Kind, kinds[n]) << n;
}

} // namespace
