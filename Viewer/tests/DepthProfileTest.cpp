#include "Viewer/prefs/DepthProfile.h"

#include "Viewer/tests/DepthProfileSamples.h"
#include "platform/chart/Chart.h"
#include "platform/chart/control/ChartControl.h"
#include "platform/testsupport/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using depthtest::DepthProfileServerTest;
using viewer::DepthProfile;
using viewer::DepthViewSettings;

namespace {

bool sameSettings(const DepthViewSettings& a, const DepthViewSettings& b) {
    return a.Separation == b.Separation && a.Stagger == b.Stagger && a.Orient == b.Orient &&
           a.View == b.View;
}

std::string written(const DepthViewSettings& settings) {
    std::ostringstream out;
    viewer::WriteViewSettings(out, settings);
    return out.str();
}

} // namespace

TEST(DepthViewSettings, ReadsPairsInAnyOrderAndCaseAndStopsAtTheFirstBrokenOne) {
    const DepthViewSettings defaults;
    const struct Case {
        const char* text;
        DepthViewSettings expected;
    } cases[] = {
        {"", defaults},
        {"\"Seperation\",.2\r\n\"Stagger\",#FALSE#\r\n\"Orient\",1\r\n\"View\",0\r\n",
         {0.2, false, 1, 0}},
        {"\"VIEW\",1\n\"orient\",1\n\"stagger\",#false#\n\"SEPERATION\",0.5\n", {0.5, false, 1, 1}},
        {"\"Colour\",12\n\"View\",0\n", {0.05, true, 0, 0}},
        {"\"View\",0\n\"Stagger\",maybe\n\"Orient\",1\n", {0.05, true, 0, 0}},
        {"\"View\",1\n\"Seperation\",1.5\n", {0.05, true, 0, 1}},
        {"\"View\",7\n", defaults},
        {"\"Orient\"", defaults},
        {"\"Seperation\",0.3\n\"Orient\",", {0.3, true, 0, 2}},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        const DepthViewSettings read = viewer::ReadViewSettings(in);
        EXPECT_TRUE(sameSettings(read, c.expected)) << c.text;
    }
}

TEST(DepthViewSettings, WritesFourQuotedPairsThatReadBack) {
    const DepthViewSettings settings{0.25, false, 1, 1};
    EXPECT_EQ(written(settings),
              "\"Seperation\",0.25\r\n\"Stagger\",#FALSE#\r\n\"Orient\",1\r\n\"View\",1\r\n");
    EXPECT_EQ(written({}),
              "\"Seperation\",0.05\r\n\"Stagger\",#TRUE#\r\n\"Orient\",0\r\n\"View\",2\r\n");
    std::istringstream in(written(settings));
    EXPECT_TRUE(sameSettings(viewer::ReadViewSettings(in), settings));
}

TEST(DepthViewSettings, FirstStartWithoutTheFileGivesTheDefaults) {
    testsupport::TempDir dir;
    const auto file = dir / viewer::DepthSettingsFileName;
    EXPECT_TRUE(sameSettings(viewer::LoadViewSettings(file), DepthViewSettings{0.05, true, 0, 2}));
    ASSERT_TRUE(viewer::SaveViewSettings(file, {0.1, true, 1, 0}));
    EXPECT_TRUE(sameSettings(viewer::LoadViewSettings(file), DepthViewSettings{0.1, true, 1, 0}));
    EXPECT_FALSE(viewer::SaveViewSettings(dir / "missing" / "Omnira.ini", {}));
}

TEST(DepthViewSettings, SeparationEntryTakesNumbersFromZeroToPointNinetyNine) {
    const struct Case {
        const char* text;
        std::optional<double> expected;
    } cases[] = {{"0.05", 0.05}, {"0", 0.0},   {".99", 0.99}, {" 0.5 ", 0.5}, {"1.5", {}},
                 {"0.991", {}},  {"-0.1", {}}, {"abc", {}},   {"", {}},       {"0.1x", {}}};
    for (const Case& c : cases)
        EXPECT_EQ(viewer::ParseSeparation(c.text), c.expected) << c.text;
    EXPECT_EQ(viewer::SeparationText(0.05), "0.05");
}

TEST(DepthProfileRules, CycleOrderAndStartIndex) {
    const struct Case {
        int32_t orient;
        int32_t count;
        viewer::CycleRange expected;
        int32_t k;
    } cases[] = {{0, 5, {5, 1, -1}, 4},
                 {1, 5, {1, 5, 1}, 4},
                 {2, 5, {5, 1, -1}, 4},
                 {0, 1, {1, 1, -1}, 0},
                 {1, 3, {1, 3, 1}, 2}};
    for (const Case& c : cases) {
        const viewer::CycleRange order = viewer::CycleOrder(c.orient, c.count);
        EXPECT_EQ(order.first, c.expected.first) << c.orient << " " << c.count;
        EXPECT_EQ(order.last, c.expected.last);
        EXPECT_EQ(order.step, c.expected.step);
        EXPECT_EQ(viewer::StartIndex(order), c.k);
    }
    EXPECT_DOUBLE_EQ(viewer::OffsetUnit(20000, 0.05), 1000);
}

TEST(DepthProfileRules, LeftAxisLabelsInThousandsAndMillions) {
    const struct Case {
        double value;
        const char* text;
        const char* expected;
    } cases[] = {{25000, "25,000", "25K"},     {2500000, "2,500,000", "2.5M"},
                 {999, "999", "999"},          {1000, "1,000", "1K"},
                 {1000000, "1,000,000", "1M"}, {1500, "1,500", "1.5K"},
                 {-5000, "-5,000", "-5,000"},  {0, "0", "0"}};
    for (const Case& c : cases)
        EXPECT_EQ(viewer::LeftAxisLabel(c.value, c.text), c.expected) << c.value;
}

TEST(DepthProfileRules, StatusTexts) {
    EXPECT_EQ(viewer::CycleStatusText(3, "C 1s"), "Cycle:3 of Element:C 1s");
    EXPECT_EQ(viewer::EnergyStatusText(284.6, 1234), "284.6 , Counts: 1234");
    EXPECT_EQ(viewer::EnergyStatusText(284.656, 20100), "284.66 , Counts: 20100");
    EXPECT_EQ(viewer::EnergyStatusText(285, 7), "285. , Counts: 7");
}

TEST_F(DepthProfileServerTest, ScofieldLinesWhoseBoundsEncloseTheEnergy) {
    const com::Variant table =
        scofield({{"C 1s", 280, 290}, {"O 1s", 525, 535}, {"C KLL", 270, 285}});
    const struct Case {
        double be;
        const char* expected;
    } cases[] = {{284.6, "C 1s  C KLL  "},
                 {530, "O 1s  "},
                 {280, "C 1s  C KLL  "},
                 {290, "C 1s  "},
                 {100, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(viewer::ScofieldLineNames(table, c.be), c.expected) << c.be;
    EXPECT_EQ(viewer::ScofieldLineNames(com::Variant(), 284.6), "");
}

TEST_F(DepthProfileServerTest, CollectsTheFittedSpectraOfTheElementAndGroupInOrder) {
    auto rows = profileRows();
    rows.insert(rows.begin() + 2, {"O 1s", depthtest::ProfileGroup, 9, 500});
    rows.push_back({"c 1S", depthtest::ProfileGroup, 6, 500});
    rows.push_back({"C 1s", 5, 7, 500});
    rows.push_back({"C 1s", depthtest::ProfileGroup, 8, 500, false});
    const auto doc = document(rows);
    const auto links = viewer::CollectCycleLinks(doc.get(), "C 1S", depthtest::ProfileGroup);
    std::vector<int16_t> cycles;
    for (const auto& link : links) {
        cycles.push_back(link.cycle);
        EXPECT_TRUE(link.spec);
        EXPECT_FALSE(link.series);
    }
    EXPECT_EQ(cycles, (std::vector<int16_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(links.back().elname, "c 1S");
    EXPECT_TRUE(viewer::CollectCycleLinks(nullptr, "C 1s", 4).empty());
}

TEST_F(DepthProfileServerTest, GetMaxYIsTheLargestCountAndReportsAFailure) {
    const auto doc = document(profileRows());
    auto links = viewer::CollectCycleLinks(doc.get(), "C 1s", depthtest::ProfileGroup);
    EXPECT_DOUBLE_EQ(viewer::GetMaxY(links, viewer::CycleOrder(0, 5)), 20000);
    EXPECT_DOUBLE_EQ(viewer::GetMaxY(links, {3, 5, 1}), 12000);
    links.insert(links.begin() + 1, viewer::ChartLink{"C 1s", nullptr, 9, {}});
    m_boxes->push(ui::Answer::Ok);
    EXPECT_DOUBLE_EQ(viewer::GetMaxY(links, {1, 6, 1}), 20000);
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].caption, "GetMaxY()");
    EXPECT_EQ(m_boxes->questions()[0].icon, ui::Icon::Exclamation);
}

namespace {

// The offset of each series over its cycle's counts, and its colour, in drawing order.
struct Drawn {
    double offset;
    chart::Color color;
    friend bool operator==(const Drawn&, const Drawn&) = default;
};

std::vector<Drawn> drawnLines(const chart::Chart& c, const std::vector<int16_t>& cyclesInOrder) {
    std::vector<Drawn> lines;
    for (std::size_t i = 0; i < c.SeriesCount() && i < cyclesInOrder.size(); ++i) {
        const chart::Series& s = c.SeriesList[i];
        const auto counts =
            depthtest::peakCounts(depthtest::PeakHeights[std::size_t(cyclesInOrder[i] - 1)]);
        EXPECT_EQ(s.Count(), depthtest::Channels);
        EXPECT_EQ(s.Kind, chart::scFastLine);
        // the first point is the last channel, the lowest energy
        EXPECT_DOUBLE_EQ(s.XValues.front(), depthtest::LowBe);
        lines.push_back({s.YValues.front() - counts.back(), s.Color});
    }
    return lines;
}

} // namespace

class DepthDrawingTest : public DepthProfileServerTest {
protected:
    DepthDrawingTest() { depth.GHost = viewControl(doc); }

    void show(int32_t view, int16_t cycle, int32_t orient = 0, bool stagger = true) {
        depth.settings = {0.05, stagger, orient, view};
        depth.ShowDepth(depth.GHost, "C 1s", depthtest::ProfileGroup, cycle, *target);
    }

    com::ComPtr<IEDoc> doc = document(profileRows());
    DepthProfile depth;
    chart::Chart model;
    std::unique_ptr<viewer::DepthChart> target = viewer::depthChartOn(model);
};

TEST_F(DepthDrawingTest, AllCyclesStackedByOrientationAndStagger) {
    const struct Case {
        int32_t orient;
        bool stagger;
        std::vector<int16_t> order;
        std::vector<double> offsets;
    } cases[] = {
        {0, true, {5, 4, 3, 2, 1}, {4000, 3000, 2000, 1000, 0}},
        {1, true, {1, 2, 3, 4, 5}, {4000, 3000, 2000, 1000, 0}},
        {0, false, {5, 4, 3, 2, 1}, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        show(viewer::AllCycles, 3, c.orient, c.stagger);
        ASSERT_EQ(model.SeriesCount(), 5u);
        std::vector<Drawn> expected;
        for (std::size_t i = 0; i < 5; ++i)
            expected.push_back({c.offsets[i], c.order[i] == 3 ? viewer::CurrentCycleColor
                                                              : viewer::OtherCycleColor});
        EXPECT_EQ(drawnLines(model, c.order), expected) << c.orient << c.stagger;
        EXPECT_FALSE(depth.rebuild());
        for (const auto& link : depth.links())
            EXPECT_TRUE(link.series);
    }
}

TEST_F(DepthDrawingTest, ANewCycleOfTheSameElementOnlyRecolours) {
    show(viewer::AllCycles, 1);
    const auto before = model.SeriesList;
    EXPECT_EQ(depth.DPTrack(4, "c 1S", *target), "Cycle:4 of Element:c 1S");
    ASSERT_EQ(model.SeriesCount(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(model.SeriesList[i].YValues, before[i].YValues);
        const int16_t cycle = depth.links()[4 - i].cycle; // cycle 5 drawn first
        EXPECT_EQ(model.SeriesList[i].Color,
                  cycle == 4 ? viewer::CurrentCycleColor : viewer::OtherCycleColor);
    }
    EXPECT_EQ(depth.element(), "C 1s");

    // another element rebuilds: none of its spectra here
    depth.DPTrack(4, "O 1s", *target);
    EXPECT_EQ(model.SeriesCount(), 0u);
    EXPECT_TRUE(depth.links().empty());
}

TEST_F(DepthDrawingTest, FirstCurrentLastDrawsThreeLinesAndRefillsTheRedOne) {
    show(viewer::FirstCurrentLast, 2);
    ASSERT_EQ(model.SeriesCount(), 3u);
    EXPECT_EQ(drawnLines(model, {5, 2, 1}), (std::vector<Drawn>{{4000, viewer::OtherCycleColor},
                                                                {3000, viewer::CurrentCycleColor},
                                                                {2000, viewer::LastCycleColor}}));
    depth.DPTrack(4, "C 1s", *target);
    ASSERT_EQ(model.SeriesCount(), 3u);
    EXPECT_EQ(drawnLines(model, {5, 4, 1}), (std::vector<Drawn>{{4000, viewer::OtherCycleColor},
                                                                {3000, viewer::CurrentCycleColor},
                                                                {2000, viewer::LastCycleColor}}));
    EXPECT_EQ(depth.links()[3].series, 1);
    EXPECT_FALSE(depth.links()[1].series);
}

TEST_F(DepthDrawingTest, CurrentCycleOnlyDrawsOneLineWithoutOffset) {
    show(viewer::CurrentCycleOnly, 2);
    ASSERT_EQ(model.SeriesCount(), 1u);
    EXPECT_EQ(drawnLines(model, {2}), (std::vector<Drawn>{{0, viewer::OtherCycleColor}}));
    depth.DPTrack(5, "C 1s", *target);
    ASSERT_EQ(model.SeriesCount(), 1u);
    EXPECT_EQ(drawnLines(model, {5}), (std::vector<Drawn>{{0, viewer::OtherCycleColor}}));
}

TEST_F(DepthDrawingTest, NothingIsDrawnWithoutAListAGroupOrAHost) {
    depth.ShowDepth(nullptr, "C 1s", depthtest::ProfileGroup, 1, *target);
    EXPECT_FALSE(depth.rebuild());
    EXPECT_EQ(model.SeriesCount(), 0u);
    depth.ShowDepth(depth.GHost, "C 1s", 0, 1, *target);
    EXPECT_EQ(model.SeriesCount(), 0u);
    depth.GHost = nullptr;
    depth.ShowDepth(viewControl(doc), "C 1s", depthtest::ProfileGroup, 1, *target);
    EXPECT_EQ(model.SeriesCount(), 0u);
    EXPECT_TRUE(depth.links().empty());
}

TEST_F(DepthDrawingTest, TheChartControlGetsTheSameDrawing) {
    auto shared = std::make_shared<chart::Chart>();
    const auto control = chart::createChartControl(shared);
    depth.settings = {0.05, true, 1, viewer::AllCycles};
    const auto onControl = viewer::depthChartOn(control);
    depth.ShowDepth(depth.GHost, "C 1s", depthtest::ProfileGroup, 2, *onControl);
    show(viewer::AllCycles, 2, 1);
    ASSERT_EQ(shared->SeriesCount(), model.SeriesCount());
    for (std::size_t i = 0; i < model.SeriesCount(); ++i) {
        EXPECT_EQ(shared->SeriesList[i].Kind, chart::scFastLine);
        EXPECT_EQ(shared->SeriesList[i].Color, model.SeriesList[i].Color);
        EXPECT_EQ(shared->SeriesList[i].XValues, model.SeriesList[i].XValues);
        EXPECT_EQ(shared->SeriesList[i].YValues, model.SeriesList[i].YValues);
    }
}

TEST_F(DepthDrawingTest, MouseReadoutShowsTheChannelAndItsLines) {
    depth.GScofield = scofield({{"C 1s", 280, 290}, {"O 1s", 525, 535}});
    show(viewer::AllCycles, 1);
    model.ChartRect = {40, 20, 1040, 320}; // 100 pixels an eV from 280 to 290
    const int32_t x = model.CalcPosValue(chart::AxisKind::Bottom, 284.6);
    const auto readout = depth.MouseReadout(model, x);
    ASSERT_TRUE(readout);
    const LONG channel = 54; // 284.6 eV
    const LONG counts = depthtest::peakCounts(20000)[channel];
    EXPECT_EQ(readout->energy, "284.6 , Counts: " + std::to_string(counts));
    EXPECT_EQ(readout->lines, "C 1s  ");

    depth.DPTrack(7, "C 1s", *target); // no such cycle
    EXPECT_FALSE(depth.MouseReadout(model, x));
}

namespace {

// Records what the markers draw.
class DepthCanvas final : public chart::Canvas {
public:
    void Line(const chart::Pen& pen, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override {
        log.push_back("line " + std::to_string(pen.Color) + " " + std::to_string(x1) + "," +
                      std::to_string(y1) + "-" + std::to_string(x2) + "," + std::to_string(y2));
    }
    void ClipRectangle(const chart::Rect& r) override {
        log.push_back("clip " + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
                      std::to_string(r.Right) + "," + std::to_string(r.Bottom));
    }
    void UnClipRectangle() override { log.push_back("unclip"); }
    std::vector<std::string> log;
};

} // namespace

TEST_F(DepthDrawingTest, MarkersComeFromTheModesLinkOrTheCurrentSpectrum) {
    auto link = viewertest::FakeDispatch::create({"DataX", "DataDX"});
    link->addProperty("DataX", com::Variant(283.0));
    link->addProperty("DataDX", com::Variant(287.5));
    auto mode = viewertest::FakeDispatch::create({"MarkLink"});
    auto view = viewControl(doc);
    com::ComPtr<IDatasetCollection> datasets;
    com::check(doc->get_Datasets(datasets.put()));
    com::ComPtr<ISpectrumDataset> current;
    com::check(datasets->get_Item(com::Variant(LONG(1)), current.put()));
    view->addProperty("CSpectrum", com::Variant(static_cast<IDispatch*>(current.get())));
    depth.LauchObj = mode.get();
    depth.ViewerCtl = view.get();

    depth.ViewChartDrawn(); // no MarkLink: 0 and the last channel's energy
    EXPECT_DOUBLE_EQ(depth.DataX, 0);
    EXPECT_DOUBLE_EQ(depth.DataDX, depthtest::LowBe);
    mode->addProperty("MarkLink", com::Variant(static_cast<IDispatch*>(link.get())));
    depth.ViewChartDrawn();
    EXPECT_DOUBLE_EQ(depth.DataX, 283.0);
    EXPECT_DOUBLE_EQ(depth.DataDX, 287.5);

    show(viewer::AllCycles, 1);
    model.ChartRect = {40, 20, 1040, 320};
    DepthCanvas canvas;
    const auto leftMaximum = [] { return 15000.0; };
    depth.SetMeasurementMarkers(model, leftMaximum, canvas);
    using chart::AxisKind;
    const std::string bottom =
        std::to_string(model.CalcPosValue(AxisKind::Left, model.axisMinimum(AxisKind::Left)));
    const std::string top = std::to_string(model.CalcPosValue(AxisKind::Left, 15000));
    const auto lineAt = [&](double be) {
        const std::string x = std::to_string(model.CalcPosValue(AxisKind::Bottom, be));
        return "line 0 " + x + "," + bottom + "-" + x + "," + top;
    };
    EXPECT_EQ(canvas.log, (std::vector<std::string>{"clip 40,20,1040,320", lineAt(283.0),
                                                    lineAt(287.5), "unclip"}));
    EXPECT_EQ(lineAt(283.0), "line 0 340," + bottom + "-340," + top);

    view->addProperty("CSpectrum", com::Variant(static_cast<IDispatch*>(nullptr)));
    canvas.log.clear();
    depth.SetMeasurementMarkers(model, leftMaximum, canvas);
    EXPECT_TRUE(canvas.log.empty()); // no current spectrum: no markers
}

TEST_F(DepthDrawingTest, AMarkerFailureIsReportedAndTheClipRemoved) {
    const auto view = viewertest::FakeDispatch::create(); // no CSpectrum member
    depth.ViewerCtl = view.get();
    show(viewer::AllCycles, 1);
    DepthCanvas canvas;
    m_boxes->push(ui::Answer::Ok);
    depth.SetMeasurementMarkers(
        model, [] { return 1.0; }, canvas);
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].caption, "SetMeasurementMarkers()");
    EXPECT_EQ(canvas.log, (std::vector<std::string>{"unclip"}));
}
