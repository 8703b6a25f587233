// The depth chart: one series per element of the group with its margin, the tracking of the
// pointer, the labels, the pop-up menu DPPop, and which chart is in front.
#include "Viewer/forms/DepthViewForm.h"
#include "Viewer/view/DepthChartDisplay.h"
#include "Viewer/view/tests/ViewCtlFixture.h"
#include "platform/forms/Forms.h"
#include "platform/ui/FakeToolBar.h"
#include "platform/uiqt/QtPopupMenu.h"
#include "platform/vb/Error.h"

#include <gtest/gtest.h>
#include <optional>

using namespace viewctltest;

namespace {

constexpr LONG Group = 3001;

struct DepthGiven {
    const char* name;
    int16_t cycle;
    double etchSeconds;
    std::optional<double> area; // none: no composition group
    LONG group = Group;
};

class DepthPartTest : public ViewCtlTest {
protected:
    // A spectrum of the given name, cycle and etch time, whose first group's first peak has the
    // area, added to the view's document.
    Object add(const DepthGiven& g) {
        auto spectrum =
            com::createInstance<ISpectrumDataset>(std::string("MirlReduce.SpectrumDataset"));
        com::check(spectrum->put_Name(com::Bstr(g.name).get()));
        com::check(spectrum->put_GroupID(g.group));
        com::check(spectrum->put_Cycle(g.cycle));
        com::ComPtr<IPropertyList> list;
        com::check(spectrum->get_Properties(list.put()));
        com::check(list->Add(com::Bstr("Color").get(), com::Variant(LONG(0x00FF00 + g.cycle))));
        com::check(
            list->Add(com::Bstr("EtchTime").get(), com::Variant(DATE(g.etchSeconds / 86400.0))));
        if (g.area) {
            const auto group =
                com::createInstance<IDispatch>(std::string("MirlReduce.CompositionGroup"));
            const auto peak = com::createInstance<IDispatch>(std::string("MirlReduce.Peak"));
            com::putProperty(peak.get(), "Area", com::Variant(*g.area));
            com::callMethod(objectOf(com::getProperty(group.get(), "Peaks")).get(), "Add",
                            std::vector<com::Variant>{com::Variant(peak.get())});
            com::callMethod(objectOf(com::getProperty(spectrum.get(), "CompositionGroups")).get(),
                            "Add", std::vector<com::Variant>{com::Variant(group.get())});
        }
        const Object s(static_cast<IDispatch*>(spectrum.get()));
        com::callMethod(objectOf(com::getProperty(doc().get(), "Datasets")).get(), "Add",
                        std::vector<com::Variant>{com::Variant(s.get())});
        return s;
    }

    void addAll(const std::vector<DepthGiven>& given) {
        for (const DepthGiven& g : given)
            add(g);
        com::callMethod(view(), "HookupSpec");
        com::putProperty(view(), "CGrpID", com::Variant(Group));
    }

    void recordDPTrack() {
        m_sink->on("DPTrack", [this](com::EventArgs& args) {
            m_tracks.push_back(args[1].toString() + "@" + args[0].toString());
        });
    }

    chart::Chart& depth() { return m_view->DepthChart().chart(); }
    ui::Tool& toggle() { return m_view->ActiveBar1().Bands("mnuGBand").Tools("mnuCToggle"); }
    std::vector<Object> links() { return itemsOf(view(), "DPCol"); }
    void paintDepth() {
        m_window.show();
        m_view->DepthChart().resize(600, 400);
        m_view->DepthChart().grab();
    }

    std::vector<std::string> m_tracks;
};

// The carbon, oxygen, carbon group: carbon at 0 s and 60 s, oxygen at 0 s.
const std::vector<DepthGiven> carbonOxygen = {
    {"C 1s", 1, 0, 1000.0},
    {"O 1s", 1, 0, 5000.0},
    {"c 1S", 2, 60, 3000.0},
    {"N 1s", 1, 0, 99999.0, 17}, // another group
};

TEST_F(DepthPartTest, EachElementGetsOneSeriesAndTheMarginSpansTheValues) {
    site();
    addAll(carbonOxygen);
    com::callMethod(view(), "RecomputeDP");

    ASSERT_EQ(depth().SeriesCount(), 3u);
    const chart::Series& carbon = depth().SeriesList[0];
    EXPECT_EQ(carbon.Kind, chart::scFastLine);
    EXPECT_EQ(carbon.XValues, (std::vector<double>{0, 60}));
    EXPECT_EQ(carbon.YValues, (std::vector<double>{1000, 3000}));
    EXPECT_EQ(carbon.Color, 0x00FF01) << "the first spectrum's Color";
    const chart::Series& oxygen = depth().SeriesList[1];
    EXPECT_EQ(oxygen.XValues, (std::vector<double>{0}));
    EXPECT_EQ(oxygen.YValues, (std::vector<double>{5000}));
    const chart::Series& margin = depth().SeriesList[2];
    EXPECT_EQ(margin.Kind, chart::scLine);
    EXPECT_EQ(margin.XValues, (std::vector<double>{0, 0}));
    ASSERT_EQ(margin.YValues.size(), 2u);
    EXPECT_DOUBLE_EQ(margin.YValues[0], 800);
    EXPECT_DOUBLE_EQ(margin.YValues[1], 5210);
    EXPECT_EQ(margin.PointColor(0), depth().BackWall.Brush.Color);

    const auto items = links();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(com::getProperty(items[0].get(), "elname").toString(), "C 1s");
    EXPECT_EQ(com::getProperty(items[1].get(), "elname").toString(), "O 1s");
    const Object series = objectOf(com::getProperty(items[1].get(), "series"));
    ASSERT_TRUE(series);
    EXPECT_EQ(com::getProperty(series.get(), "Count").toLong(), 1);
    EXPECT_DOUBLE_EQ(depth().BottomAxis.Increment, 6);
    EXPECT_EQ(depth().BottomAxis.Labels.ValueFormat, "#,###.#");

    // A rebuild starts over.
    com::callMethod(view(), "RecomputeDP");
    EXPECT_EQ(depth().SeriesCount(), 3u);
    EXPECT_EQ(links().size(), 2u);
}

// What the chart shows is said on it: its title, the element of each line in the legend (the
// margin left out), and its axes with their units.
TEST_F(DepthPartTest, TheChartIsTitledItsLinesNamedAndItsAxesLabelled) {
    site();
    addAll(carbonOxygen);
    com::callMethod(view(), "RecomputeDP");
    EXPECT_EQ(depth().Header.Text, std::vector<std::string>{"Depth profile"});
    EXPECT_TRUE(depth().Legend.Visible);
    EXPECT_EQ(depth().BottomAxis.Title.Caption, "Etch time (s)");
    EXPECT_EQ(depth().LeftAxis.Title.Caption, "Peak area (counts·eV)");
    ASSERT_EQ(depth().SeriesCount(), 3u);
    EXPECT_EQ(depth().SeriesList[0].Title, "C 1s");
    EXPECT_EQ(depth().SeriesList[1].Title, "O 1s");
    EXPECT_TRUE(depth().SeriesList[0].ShowInLegend);
    EXPECT_FALSE(depth().SeriesList[2].ShowInLegend) << "the margin";
}

TEST_F(DepthPartTest, WithoutAGroupTheChartAndTheLinksStayEmpty) {
    site();
    addAll(carbonOxygen);
    com::callMethod(view(), "RecomputeDP");
    com::putProperty(view(), "CGrpID", com::Variant(LONG(0)));
    com::callMethod(view(), "RecomputeDP");
    EXPECT_EQ(depth().SeriesCount(), 0u);
    EXPECT_TRUE(links().empty());
}

TEST_F(DepthPartTest, ASpectrumWithoutAGroupCountsZeroAndOneWithoutAPeakNothing) {
    site();
    addAll({{"C 1s", 1, 0, std::nullopt}, {"C 1s", 2, 30, 400.0}});
    com::callMethod(view(), "RecomputeDP");
    ASSERT_GE(depth().SeriesCount(), 1u);
    EXPECT_EQ(depth().SeriesList[0].YValues, (std::vector<double>{0, 400}));
}

TEST_F(DepthPartTest, VerticalLabelsShowThousandsAndMillions) {
    struct Case {
        chart::AxisKind axis;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {chart::AxisKind::Left, 1500, "1.5K"},       {chart::AxisKind::Left, 2500000, "2.5M"},
        {chart::AxisKind::Left, 999, "999"},         {chart::AxisKind::Left, 999999, "999.999K"},
        {chart::AxisKind::Bottom, 1234.5, "1234.5"},
    };
    site();
    depth().BottomAxis.Labels.ValueFormat = "#,###.#";
    for (const Case& c : cases)
        EXPECT_EQ(depth().AxisLabelText(c.axis, c.value), c.text) << c.value;
    EXPECT_EQ(depth().AxisLabelText(chart::AxisKind::Left, 1500, 0), "1,500")
        << "a series' own label stays";
}

TEST_F(DepthPartTest, ThePointerChoosesTheSpectrumOfTheElementAtItsEtchTime) {
    site();
    recordDPTrack();
    addAll(carbonOxygen);
    const auto all = spectra();
    com::putProperty(view(), "CSpectrum", com::Variant(all[1].get()));
    com::putProperty(view(), "CElement", com::Variant("c 1s"));
    com::callMethod(view(), "RecomputeDP");
    paintDepth(); // lays the chart out
    struct Case {
        int pixelsPastPlot; // left of the plot (negative) or right of it
        const char* current;
        const char* track;
    };
    const Case cases[] = {{-20, "C 1s", "c 1s@1"}, {+20, "c 1S", "c 1s@2"}};
    for (const Case& c : cases) {
        const chart::Rect plot = depth().ChartRect;
        depth().MouseX =
            c.pixelsPastPlot < 0 ? plot.Left + c.pixelsPastPlot : plot.Right + c.pixelsPastPlot;
        m_tracks.clear();
        paintDepth();
        EXPECT_EQ(nameOf(com::getProperty(view(), "CSpectrum")), c.current);
        EXPECT_EQ(m_tracks, (std::vector<std::string>{c.track}));
    }
    EXPECT_FALSE(com::getProperty(graphOf(all[1].get()).get(), "Visible").toBool())
        << "the spectrum current before is hidden";
    EXPECT_TRUE(com::getProperty(graphOf(all[2].get()).get(), "Visible").toBool());
}

TEST_F(DepthPartTest, WithoutASpectrumOfTheElementTheTrackingLeavesNoneCurrent) {
    site();
    recordDPTrack();
    addAll(carbonOxygen);
    com::putProperty(view(), "CSpectrum", com::Variant(spectra()[0].get()));
    com::callMethod(view(), "RecomputeDP");
    paintDepth();
    EXPECT_EQ(nameOf(com::getProperty(view(), "CSpectrum")), "-");
    EXPECT_EQ(m_tracks, (std::vector<std::string>{"@0"}));
}

TEST_F(DepthPartTest, AClickOnAnElementSeriesMakesItTheCurrentElement) {
    site();
    recordDPTrack();
    addAll(carbonOxygen);
    com::putProperty(view(), "ccycle", com::Variant(SHORT(4)));
    com::callMethod(view(), "RecomputeDP");
    depth().OnClickSeries.fire(1, 0, chart::mbLeft, 0, 0, 0);
    EXPECT_EQ(com::getProperty(view(), "CElement").toString(), "O 1s");
    EXPECT_EQ(m_tracks, (std::vector<std::string>{"O 1s@4", "O 1s@4"}));
    m_tracks.clear();
    depth().OnClickSeries.fire(2, 0, chart::mbLeft, 0, 0, 0); // the margin
    EXPECT_EQ(com::getProperty(view(), "CElement").toString(), "O 1s");
    EXPECT_TRUE(m_tracks.empty());
}

TEST_F(DepthPartTest, SettingTheElementTellsTheHosts) {
    site();
    recordDPTrack();
    com::putProperty(view(), "ccycle", com::Variant(SHORT(2)));
    com::putProperty(view(), "CElement", com::Variant(12));
    EXPECT_EQ(com::getProperty(view(), "CElement").toString(), "12");
    EXPECT_EQ(m_tracks, (std::vector<std::string>{"12@2"}));
}

TEST_F(DepthPartTest, MaxCycleTakesTheNamesakesOfTheGroup) {
    site();
    addAll({{"C 1s", 1, 0, 1.0}, {"c 1S", 5, 0, 1.0}, {"C 1s", 9, 0, 1.0, 17}});
    struct Case {
        const char* name;
        int16_t cycle;
        LONG group;
        SHORT expected;
    };
    const Case cases[] = {{"C 1s", 2, Group, 5}, {"C 1s", 7, Group, 7}, {"O 1s", 3, Group, 3}};
    for (const Case& c : cases) {
        auto outside =
            com::createInstance<ISpectrumDataset>(std::string("MirlReduce.SpectrumDataset"));
        com::check(outside->put_Name(com::Bstr(c.name).get()));
        com::check(outside->put_Cycle(c.cycle));
        com::check(outside->put_GroupID(c.group));
        const std::vector<com::Variant> args{com::Variant(static_cast<IDispatch*>(outside.get()))};
        EXPECT_EQ(com::callMethod(view(), "maxCycle", args).toLong(), c.expected) << c.name;
    }
}

TEST_F(DepthPartTest, TheSpectrumChartIsInFrontAtStartAndShowChartOneBringsTheDepthChart) {
    site();
    EXPECT_EQ(com::getProperty(view(), "ChartShowing").toLong(), 1);
    EXPECT_FALSE(com::getProperty(view(), "IsDPloaded").toBool());
    const Object spectrumChart = objectOf(com::getProperty(view(), "miGSControl"));
    EXPECT_EQ(objectOf(com::getProperty(view(), "ActiveChart")).get(), spectrumChart.get());

    struct Case {
        SHORT mode;
        bool depth;
    };
    const Case cases[] = {{1, true}, {2, false}, {1, true}, {0, false}};
    for (const Case& c : cases) {
        com::callMethod(view(), "ShowChart", std::vector<com::Variant>{com::Variant(c.mode)});
        EXPECT_EQ(com::getProperty(view(), "IsDPloaded").toBool(), c.depth) << c.mode;
        EXPECT_EQ(com::getProperty(view(), "ChartShowing").toLong(), c.depth ? 0 : 1) << c.mode;
        EXPECT_EQ(m_view->graph1().isHidden(), c.depth) << c.mode;
        const Object front = objectOf(com::getProperty(view(), "ActiveChart"));
        EXPECT_EQ(front.get() == spectrumChart.get(), !c.depth) << c.mode;
    }
}

TEST_F(DepthPartTest, ClearDPActsOnlyWhileTheDepthChartIsInFront) {
    site();
    addAll(carbonOxygen);
    com::callMethod(view(), "RecomputeDP");
    com::callMethod(view(), "ClearDP");
    EXPECT_EQ(depth().SeriesCount(), 3u) << "the spectrum chart was in front";

    com::callMethod(view(), "ShowChart", std::vector<com::Variant>{com::Variant(SHORT(1))});
    com::callMethod(view(), "ClearDP");
    EXPECT_EQ(depth().SeriesCount(), 0u);
    EXPECT_EQ(links().size(), 2u) << "the links stay";
    EXPECT_TRUE(m_view->DepthChart().isHidden());
    EXPECT_FALSE(m_view->graph1().isHidden());
    EXPECT_FALSE(toggle().Checked());
}

TEST_F(DepthPartTest, DPListMakesTheToggleAvailable) {
    site();
    for (bool value : {true, false}) {
        const std::vector<com::Variant> args{com::Variant(value)};
        EXPECT_TRUE(com::callMethod(view(), "DPList", args).toBool());
        EXPECT_EQ(toggle().Enabled(), value);
    }
}

TEST_F(DepthPartTest, TheRightButtonOpensDPPopWhoseSecondItemToggles) {
    site();
    addAll(carbonOxygen);
    m_window.show();
    auto& menu = dynamic_cast<ui::QtPopupMenu&>(m_view->DPPop());
    ASSERT_EQ(menu.Count(), 2);
    EXPECT_EQ(menu.Item(0).Caption(), "Show Depth Profile Viewer");
    EXPECT_EQ(menu.Item(1).Caption(), "Toggle Depth Profile");

    depth().OnMouseUp.fire(chart::mbLeft, 0, 10, 10);
    EXPECT_FALSE(menu.isVisible());
    depth().OnMouseUp.fire(chart::mbRight, 0, 10, 10);
    EXPECT_TRUE(menu.isVisible());
    menu.action(1).trigger();
    menu.hide();
    EXPECT_TRUE(toggle().Checked());
    EXPECT_EQ(depth().SeriesCount(), 3u) << "rebuilt";
    menu.action(1).trigger();
    EXPECT_FALSE(toggle().Checked());
    EXPECT_EQ(com::getProperty(view(), "ChartShowing").toLong(), 1);
}

TEST_F(DepthPartTest, TheFirstItemShowsTheDepthProfileViewerForThisView) {
    site();
    com::putProperty(view(), "CElement", com::Variant("C 1s"));
    auto& menu = dynamic_cast<ui::QtPopupMenu&>(m_view->DPPop());
    menu.action(0).trigger();
    auto* window = dynamic_cast<viewerforms::frmDepthView*>(forms::Forms::find("frmDepthView"));
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->GHost().get(), view());
    const Object front = objectOf(com::getProperty(view(), "ActiveChart"));
    EXPECT_EQ(front.get(), static_cast<IDispatch*>(window->DepthView().control().get()));
    EXPECT_EQ(window->DepthView().chart().BottomAxis.Title.Caption, "Binding energy (eV)");
    EXPECT_EQ(window->DepthView().chart().LeftAxis.Title.Caption, "Counts");
    window->unload();
}

TEST_F(DepthPartTest, AChartLinkKeepsItsFieldsAndLetsTheSpectrumGo) {
    const Object link = viewer::NewGraphObject("ChartLink");
    com::putProperty(link.get(), "cycle", com::Variant(SHORT(3)));
    com::putProperty(link.get(), "elname", com::Variant("C 1s"));
    {
        const auto spectrum =
            com::createInstance<IDispatch>(std::string("MirlReduce.SpectrumDataset"));
        com::putProperty(link.get(), "spec", com::Variant(spectrum.get()));
        EXPECT_EQ(objectOf(com::getProperty(link.get(), "spec")).get(), spectrum.get());
    }
    EXPECT_FALSE(objectOf(com::getProperty(link.get(), "spec"))) << "held weakly";
    EXPECT_EQ(com::getProperty(link.get(), "cycle").toLong(), 3);
    EXPECT_EQ(com::getProperty(link.get(), "elname").toString(), "C 1s");
    EXPECT_FALSE(objectOf(com::getProperty(link.get(), "series")));
}

// The display rules on a tool bar of their own.
class RecordingCharts : public viewctl::DepthCharts {
public:
    void showDepthChart(bool depth) override { log.push_back(depth ? "depth" : "spectrum"); }
    void recompute() override { log.push_back("recompute"); }
    void clearDepthChart() override { log.push_back("clear"); }
    std::vector<std::string> log;
};

const ui::ToolBarLayout toggleLayout{
    {ui::band("mnuGBand", "Graphic Band", {ui::check("mnuCToggle", "", "Toggle")})}};

TEST(DepthChartDisplay, ShowChartTwoShowsTheSpectrumChartAsZeroDoes) {
    struct Case {
        int16_t mode;
        bool checked;
        std::vector<std::string> log;
    };
    const Case cases[] = {{1, true, {"depth", "recompute"}},
                          {2, false, {"spectrum"}},
                          {0, false, {"spectrum"}},
                          {-1, false, {"spectrum"}}};
    for (const Case& c : cases) {
        ui::FakeToolBar bar(toggleLayout);
        RecordingCharts charts;
        viewctl::showChart(bar, charts, c.mode);
        EXPECT_EQ(bar.Tools("mnuCToggle").Checked(), c.checked) << c.mode;
        EXPECT_EQ(charts.log, c.log) << c.mode;
    }
}

TEST(DepthChartDisplay, ClearAndLeaveActOnlyWhileTheToggleIsChecked) {
    ui::FakeToolBar bar(toggleLayout);
    RecordingCharts charts;
    std::vector<std::string> clicks;
    const ui::Subscription subscription =
        bar.OnClick.subscribe([&](ui::Tool& tool) { clicks.push_back(tool.Name()); });
    viewctl::clearDepth(bar, charts);
    viewctl::leaveDepthChart(bar);
    EXPECT_TRUE(charts.log.empty());
    EXPECT_TRUE(clicks.empty());

    viewctl::toggleDepthChart(bar, charts);
    bar.Tools("mnuCToggle").SetEnabled(false); // a click by code still reaches the handlers
    viewctl::leaveDepthChart(bar);
    EXPECT_EQ(clicks, (std::vector<std::string>{"mnuCToggle"}));
    viewctl::clearDepth(bar, charts);
    EXPECT_EQ(charts.log, (std::vector<std::string>{"depth", "recompute", "clear", "spectrum"}));
    EXPECT_FALSE(viewctl::depthLoaded(bar));
}

TEST(DepthChartDisplay, ABarWithoutTheToggleFails) {
    ui::FakeToolBar bar({{ui::band("mnuGBand", "Graphic Band", {})}});
    RecordingCharts charts;
    EXPECT_THROW(viewctl::showChart(bar, charts, 1), vb::Error);
    EXPECT_THROW(viewctl::depthLoaded(bar), vb::Error);
    EXPECT_TRUE(charts.log.empty());
}

} // namespace
