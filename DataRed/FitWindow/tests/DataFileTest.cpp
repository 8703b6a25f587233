/*
 * Checks CDataFile, a table of 32-bit count columns over evenly spaced energies. Three cases start
 * from hundredPoints(), whose single column holds its own index at each point, so a wrong index
 * shows up as a wrong count. The rest build small tables for one rule each: the reported range of
 * a flat column, the merging of info lines, the sign of the window width and the shapes the
 * constructor refuses.
 */
#include "DataRed/FitWindow/DataFile.h"

#include "common/Exception.h"

#include <gtest/gtest.h>
#include <numeric>

namespace {

CDataFile hundredPoints() {
    // A width of 50.0 over 100 points gives a step of 0.5, so point i lies at 280.0 + i * 0.5.
    std::vector<int32_t> values(100);
    std::iota(values.begin(), values.end(), 0);
    return CDataFile(nullptr, values, 1, 100, 50.0, 280.0);
}

TEST(CDataFile, ColumnOfEqualCountsReportsMaximumOneAboveMinimum) {
    const std::vector<int32_t> fives(10, 5);
    const CDataFile data(nullptr, fives, 1, 10, 5.0, 100.0);
    // The maximum is one above the minimum so that a flat column still spans a range that is not
    // empty.
    EXPECT_EQ(data.ColumnMin(0), 5);
    EXPECT_EQ(data.ColumnMax(0), 6);
}

TEST(CDataFile, EnergyGrowsWithIndexAndIndexOfEnergyIsRangeChecked) {
    const CDataFile data = hundredPoints();
    EXPECT_DOUBLE_EQ(data.EnergyOfIndex(99), 329.5);
    // The upper limit is 280 + 100 * 0.5 = 330.0, one step past the last point, and is still
    // accepted; 330.1 would be index 100.2 and throws.
    EXPECT_DOUBLE_EQ(data.GetIndexofBE(330.0), 100.0);
    EXPECT_EQ(data.PointIndexOfBE(285.1), 10);
    try {
        data.GetIndexofBE(330.1);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "GetIndexofBE: be out of range!");
    }
    EXPECT_THROW(data.GetIndexofBE(279.9), Exception);
    // Passing true lifts the range check: (270 - 280) / 0.5 = -20.
    EXPECT_NEAR(data.GetIndexofBE(270.0, true), -20.0, 1e-9);
}

TEST(CDataFile, DataPointerOutsideTheCountsFailsWithTheIndex) {
    CDataFile data = hundredPoints();
    EXPECT_EQ(*data.GetDataPtr(42, 0), 42);
    *data.GetDataPtr(42, 0) = 7;
    EXPECT_EQ(data.Column(0)[42], 7);
    try {
        data.GetDataPtr(100, 0);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "CDataFile::GetDataPtr: index 100 out of range");
    }
    try {
        data.GetDataPtr(0, 1);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "CDataFile::GetDataPtr: col out of range");
    }
}

TEST(CDataFile, AddedColumnFillsOnlyItsPoints) {
    CDataFile data = hundredPoints();
    const std::vector<int32_t> values(20, 9);
    // The 0 fills the points outside the run; the 20 values go to points 30 to 49. The result is
    // the new column's index.
    EXPECT_EQ(data.AddColumn(nullptr, 30, 0, 20, values), 1u);
    const auto column = data.Column(1);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(column[static_cast<std::size_t>(i)], (i >= 30 && i < 50) ? 9 : 0) << i;
    EXPECT_EQ(data.NumberOfColumns(), 2u);
    // Room is limited to the points after the offset.
    EXPECT_EQ(data.AddColumn(nullptr, 90, 3, 20, values), 2u);
    EXPECT_EQ(data.Column(2)[89], 3);
    EXPECT_EQ(data.Column(2)[99], 9);
}

TEST(CDataFile, InfoLinesAreSortedWithoutCase) {
    const std::vector<std::string> info{"Name=x", "lowbe=1", "WindowWidth=2", "Name=x"};
    const std::vector<int32_t> values(4, 1);
    CDataFile data(&info, values, 1, 4, 2.0, 1.0);
    const std::vector<std::string> more{"Area=3"};
    data.AddColumn(&more, 0, 0, 4, values);
    // Ignoring case puts lowbe between Area and Name, where byte order would put it last. The
    // repeated Name=x is kept once.
    EXPECT_EQ(data.Info(),
              (std::vector<std::string>{"Area=3", "lowbe=1", "Name=x", "WindowWidth=2"}));
}

TEST(CDataFile, WindowWidthIsStoredAsItsAbsoluteValue) {
    const std::vector<int32_t> values(10, 1);
    const CDataFile data(nullptr, values, 1, 10, -5.0, 100.0);
    EXPECT_DOUBLE_EQ(data.WindowWidth(), 5.0);
    EXPECT_DOUBLE_EQ(data.Step(), 0.5);
}

} // namespace

#include "DataRed/FitWindow/tests/FitWindowTestSupport.h"

namespace {

TEST(CDataFile, InvalidShapeIsAssertedThenRefused) {
    struct Case {
        uint32_t ncols;
        uint32_t npts;
        double ww;
        const char* assertion;
    };
    // Each shape breaks one rule only, so a single question is expected per case.
    const Case cases[] = {{1, 0, 1.0, "npts>=1"}, {0, 4, 1.0, "ncols>0"}, {1, 4, 0.0, "ww!=0.0"}};
    for (const auto& c : cases) {
        fitwindowtest::ScriptedBoxes s;
        s.boxes->push(ui::Answer::No); // go on past the assertion
        const std::vector<int32_t> values(4, 1);
        EXPECT_THROW(CDataFile(nullptr, values, c.ncols, c.npts, c.ww, 0.0), Exception);
        ASSERT_EQ(s.boxes->questions().size(), 1u);
        EXPECT_NE(s.boxes->questions()[0].text.find(c.assertion), std::string::npos);
    }
}

} // namespace
