// The background subtraction in place on the sample project's C 1s dataset: the background of an
// area peak between the link's ends, the shifted sides and the lift, checked against the
// reduction server's own background for the same region; and the cases that leave the counts as
// they were.
#include "Viewer/graph/BackGround.h"
#include "Viewer/modes/tests/MarkingModeFixture.h"
#include "Viewer/prefs/EndPointAvg.h"
#include "Viewer/toolkit/ToolKit.h"
#include "platform/com/Rounding.h"
#include "platform/registry/RegistryComponent.h"
#include "platform/ui/KeyCodes.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

using markingtest::get;
using markingtest::Object;
using markingtest::objectOf;
using Counts = std::vector<LONG>;

constexpr const char* NoZeroMessage = "Subtracting background failed. No points are at zero.";

std::string configurationValue(const char* name) {
    reg::RegistryObject registry;
    registry.OpenKey(HKEY_LOCAL_MACHINE, viewer::ConfigurationKeyPath);
    return registry.ReadValue(name);
}

void setConfigurationValue(const char* name, const std::string& text) {
    reg::RegistryObject registry;
    registry.OpenKey(HKEY_LOCAL_MACHINE, viewer::ConfigurationKeyPath);
    registry.WriteValue(text, name);
}

void removeConfigurationValue(const char* name) {
    reg::Key key;
    ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, viewer::ConfigurationKeyPath, KEY_ALL_ACCESS),
              ERROR_SUCCESS);
    RegDeleteValue(key.get(), name); // a value already missing is what is wanted
}

// An engine of code "SB" on the view with C 1s current, given the view's chart and document and a
// drag link of its own.
class BackgroundSubtractTest : public markingtest::MarkingModeTest {
protected:
    BackgroundSubtractTest() {
        com::putProperty(m_engine.get(), "ChartObj", get(view(), "miGSControl"));
        com::putProperty(m_engine.get(), "viewctl", com::Variant(view()));
        com::putProperty(m_engine.get(), "SpecDoc", com::Variant(doc().get()));
        com::putProperty(m_engine.get(), "Gmode", com::Variant("SB"));
        com::putProperty(m_engine.get(), "Datalink", com::Variant(m_dlink.get()));
        removeConfigurationValue(viewer::EndPointAvgValue);
    }
    ~BackgroundSubtractTest() override { list().setPk(nullptr); }

    viewer::ToolKit& engine() { return dynamic_cast<viewer::ToolKit&>(*m_engine.get()); }
    com::ComPtr<ISpectrumDataset> dataset() { return current().query<ISpectrumDataset>(); }

    // The link's ends at the stored energies of two channels.
    void mark(Object linkObject, LONG first, LONG second, int16_t type) {
        com::putProperty(linkObject.get(), "DataX", com::Variant(energyOf(first)));
        com::putProperty(linkObject.get(), "DataDX", com::Variant(energyOf(second)));
        com::putProperty(linkObject.get(), "bgtype", com::Variant(type));
    }
    void mark(LONG first, LONG second, int16_t type) { mark(m_dlink, first, second, type); }
    double energyOf(LONG channel) {
        const double be = beOf(channel);
        EXPECT_EQ(channelOf(be), channel);
        return be;
    }

    Counts counts() {
        Counts all(static_cast<std::size_t>(get(current().get(), "Npts").toLong()));
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = static_cast<LONG>(countOf(static_cast<LONG>(i)));
        return all;
    }
    // The counts the dataset's series shows, by channel (point k shows channel Npts - 1 - k).
    Counts drawnCounts() {
        const LONG position =
            get(viewctltest::graphOf(current().get()).get(), "grapharray").toLong();
        const chart::Series& series = graph().SeriesList.at(static_cast<std::size_t>(position));
        return Counts(series.YValues.rbegin(), series.YValues.rend());
    }
    std::size_t groupCount() {
        return viewctltest::itemsOf(current().get(), "CompositionGroups").size();
    }

    // The background the server computes for that area peak on a clone of the dataset.
    std::vector<double> serverBackground(LONG low, LONG high, LONG endPoints, int16_t type) {
        com::ComPtr<ISpectrumDataset> clone;
        com::check(dataset()->Clone(clone.put()));
        com::ComPtr<IPeak> peak;
        com::check(clone->AddAreaPeak(low, low, high, endPoints,
                                      static_cast<EnumBackgroundType>(type), VARIANT_FALSE,
                                      peak.put()));
        com::ComPtr<ICompositionGroup> group;
        com::check(peak->get_Parent(group.put()));
        com::Variant row;
        com::check(group->get_BackgroundYValues(row.out()));
        return viewer::CurveRow(row);
    }

    void expectOneBox(const std::string& caption, const std::string& text, ui::Icon icon) {
        const auto boxes = m_boxes->questions();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, caption);
        EXPECT_EQ(boxes[0].text, text);
        EXPECT_EQ(boxes[0].icon, icon);
    }

    Object m_engine = viewer::CreateToolKitObject();
    Object m_dlink = viewer::NewGraphObject("Dlink");
};

// What the subtraction must leave: region channels less their background, the sides less the
// counts at the region's edges, all raised by one lift that brings the lowest to exactly 0.
void expectSubtracted(const Counts& before, const Counts& after, const std::vector<double>& bg,
                      LONG a, LONG e) {
    ASSERT_EQ(after.size(), before.size());
    ASSERT_GE(bg.size(), static_cast<std::size_t>(e - a));
    const LONG lift = after[e] - before[e]; // channel e itself keeps its count
    EXPECT_GE(lift, 0);
    const auto inside = [&](LONG i) {
        return static_cast<LONG>(com::roundHalfEven(before[i] - bg[i - a]));
    };
    for (LONG i = a; i < e; ++i)
        EXPECT_EQ(after[i], inside(i) + lift) << "channel " << i;
    const LONG lowerShift = a < e ? inside(a) : before[a];
    for (LONG n = 0; n < a; ++n)
        EXPECT_EQ(after[n], before[n] - lowerShift + lift) << "channel " << n;
    for (LONG i = e + 1; i < static_cast<LONG>(before.size()); ++i)
        EXPECT_EQ(after[i], before[i] - before[e] + lift) << "channel " << i;
    EXPECT_EQ(*std::min_element(after.begin(), after.end()), 0);
}

// The name of a table's case, as its test's name shows it.
template <typename Case> void PrintTo(const Case& c, std::ostream* os) requires requires {
    c.name;
}
{ *os << c.name; }

struct RegionCase {
    const char* name;
    LONG first; // channels of DataX and DataDX
    LONG second;
    int16_t type;
};

class SubtractRegionTest : public BackgroundSubtractTest,
                           public ::testing::WithParamInterface<RegionCase> {};

TEST_P(SubtractRegionTest, TakesTheAreaPeaksBackgroundAndLiftsTheLowestToZero) {
    const RegionCase& c = GetParam();
    mark(c.first, c.second, c.type);
    const Counts before = counts();
    const std::size_t groups = groupCount();
    const LONG a = std::min(c.first, c.second);
    const LONG e = std::max(c.first, c.second);
    // The area peak spans the two channels whichever end comes first.
    const std::vector<double> background = serverBackground(e, a, 1, c.type);

    EXPECT_TRUE(engine().SubtractBackground());

    const Counts after = counts();
    expectSubtracted(before, after, background, a, e);
    EXPECT_EQ(drawnCounts(), after);
    EXPECT_TRUE(viewer::ToolKit::TouchingZero(dataset().get()));
    EXPECT_EQ(groupCount(), groups + 1); // the area peak stays on the dataset
    ASSERT_TRUE(engine().backgroundPeak());
    com::ComPtr<ICompositionGroup> group;
    com::check(engine().backgroundPeak()->get_Parent(group.put()));
    LONG high = 0;
    com::check(group->get_HighBEIndex(&high));
    EXPECT_EQ(high, std::min(c.first, c.second));
    EXPECT_EQ(configurationValue(viewer::EndPointAvgValue), "1");
    EXPECT_TRUE(m_boxes->questions().empty());
}

INSTANTIATE_TEST_SUITE_P(CarbonRegion, SubtractRegionTest,
                         ::testing::Values(RegionCase{"Shirley", 8, 152, 2},
                                           RegionCase{"EndsSwapped", 152, 8, 2},
                                           RegionCase{"Linear", 20, 120, 1}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(BackgroundSubtractTest, ASelectedPeakGivesTheBackgroundWithoutANewAreaOrTheRegistry) {
    list().setPk(firstPeak().query<IPeak>().get());
    mark(8, 152, 2);
    const Counts before = counts();
    const std::size_t groups = groupCount();
    com::Variant row;
    com::check(firstGroup().query<ICompositionGroup>()->get_BackgroundYValues(row.out()));

    EXPECT_TRUE(engine().SubtractBackground());

    expectSubtracted(before, counts(), viewer::CurveRow(row), 8, 152);
    EXPECT_EQ(groupCount(), groups);
    EXPECT_EQ(Object(engine().backgroundPeak().get()).get(), firstPeak().get());
    EXPECT_EQ(configurationValue(viewer::EndPointAvgValue), ""); // neither read nor written
}

TEST_F(BackgroundSubtractTest, EndsOnOneChannelShiftBothSidesByItsCount) {
    list().setPk(firstPeak().query<IPeak>().get());
    mark(80, 80, 2);
    const Counts before = counts();

    EXPECT_TRUE(engine().SubtractBackground());

    expectSubtracted(before, counts(), {}, 80, 80);
}

TEST_F(BackgroundSubtractTest, ConfiguredEndPointsReachTheServer) {
    setConfigurationValue(viewer::EndPointAvgValue, "3");
    mark(8, 152, 2);
    const Counts before = counts();
    const std::vector<double> background = serverBackground(152, 8, 3, 2);

    EXPECT_TRUE(engine().SubtractBackground());

    expectSubtracted(before, counts(), background, 8, 152);
    EXPECT_EQ(configurationValue(viewer::EndPointAvgValue), "3");
}

TEST_F(BackgroundSubtractTest, WithoutLinkOrBackgroundTypeNothingHappens) {
    const Counts before = counts();
    const std::size_t groups = groupCount();
    com::putProperty(m_engine.get(), "Datalink", com::Variant(static_cast<IDispatch*>(nullptr)));
    EXPECT_FALSE(engine().SubtractBackground());

    com::putProperty(m_engine.get(), "Datalink", com::Variant(m_dlink.get()));
    mark(8, 152, 0);
    EXPECT_FALSE(engine().SubtractBackground());

    EXPECT_EQ(counts(), before);
    EXPECT_EQ(groupCount(), groups);
    EXPECT_EQ(configurationValue(viewer::EndPointAvgValue), "");
    EXPECT_TRUE(m_boxes->questions().empty());
}

struct FailureCase {
    const char* name;
    LONG secondEnd;     // the link's DataDX channel; -1 for the last channel
    LONG raisedChannel; // a channel given a count of raisedCount first, or -1
    int32_t error;
};

class SubtractFailureTest : public BackgroundSubtractTest,
                            public ::testing::WithParamInterface<FailureCase> {};

// A failure part-way through leaves nothing of the subtraction: the selected peak's group, over
// channels 8 to 152, is narrower than a link to the last channel; a count of 100000 at the
// region's edge takes the upper side below what the 16-bit lowest count holds.
TEST_P(SubtractFailureTest, LeavesTheCountsAsTheyWere) {
    const FailureCase& c = GetParam();
    constexpr LONG RaisedCount = 100000;
    if (c.raisedChannel >= 0)
        com::check(dataset()->put_DPoint(c.raisedChannel, RaisedCount));
    list().setPk(firstPeak().query<IPeak>().get());
    const LONG last = get(current().get(), "Npts").toLong() - 1;
    mark(8, c.secondEnd < 0 ? last : c.secondEnd, 2);
    const Counts before = counts();
    m_boxes->push(ui::Answer::Ok);

    EXPECT_FALSE(engine().SubtractBackground());

    EXPECT_EQ(counts(), before);
    expectOneBox("SubtractBackground()", vb::errorText(c.error), ui::Icon::Exclamation);
}

INSTANTIATE_TEST_SUITE_P(
    Failure, SubtractFailureTest,
    ::testing::Values(FailureCase{"GroupNarrowerThanTheLink", -1, -1, vb::errSubscriptOutOfRange},
                      FailureCase{"LowestBelowSixteenBits", 152, 152, vb::errOverflow}),
    [](const auto& p) { return std::string(p.param.name); });

// Counts rising ever more slowly towards the last channel, averaged over five end points from
// channel 20 to the last: the region lies above its straight background and there is no upper
// side, so nothing goes below zero and no count comes out at zero. Refused, not shifted.
TEST_F(BackgroundSubtractTest, AResultOffZeroIsRefusedAndLeavesTheCountsAsTheyWere) {
    setConfigurationValue(viewer::EndPointAvgValue, "5");
    const LONG last = get(current().get(), "Npts").toLong() - 1;
    for (LONG i = 0; i <= last; ++i)
        com::check(dataset()->put_DPoint(i, 50000 - (i - 200) * (i - 200)));
    mark(20, last, 1);
    const Counts before = counts();
    m_boxes->push(ui::Answer::Ok);

    EXPECT_FALSE(engine().SubtractBackground());

    EXPECT_EQ(counts(), before);
    expectOneBox("Message", NoZeroMessage, ui::Icon::Stop);
}

TEST_F(BackgroundSubtractTest, TouchingZeroLooksForAPointAtZero) {
    EXPECT_FALSE(viewer::ToolKit::TouchingZero(dataset().get()));
    com::check(dataset()->put_DPoint(get(current().get(), "Npts").toLong() - 1, 0));
    EXPECT_TRUE(viewer::ToolKit::TouchingZero(dataset().get()));
}

TEST(EndPointAvgTest, ATextThatIsNoNumberReadsAsZero) {
    struct Case {
        const char* text;
        int16_t count;
    };
    for (const Case& c : {Case{"", 0}, Case{"3", 3}, Case{" 2 ", 2}, Case{"abc", 0},
                          Case{"99999", 0}, Case{"-1", -1}})
        EXPECT_EQ(viewer::EndPointAvgOf(c.text), c.count) << '"' << c.text << '"';
}

// The background mode hands its link to a real engine, and F10 runs the subtraction.
TEST_F(BackgroundSubtractTest, TheBackgroundModesF10SubtractsAlongItsLink) {
    const Object mode = viewer::NewGraphObject("SubBkgrndMode");
    com::putProperty(mode.get(), "PopDualMode", get(view(), "popSetSpecs"));
    com::putProperty(mode.get(), "ViewCtl", com::Variant(view()));
    com::putProperty(mode.get(), "ChartObj", get(view(), "miGSControl"));
    com::putProperty(mode.get(), "SpecDoc", com::Variant(doc().get()));
    ASSERT_TRUE(com::callMethod(mode.get(), "SetSubBkgrnd").toBool());
    mark(objectOf(get(mode.get(), "MarkLink")), 8, 152, 2);
    const Counts before = counts();
    const std::vector<double> background = serverBackground(152, 8, 1, 2);

    const std::array<com::Variant, 2> args{com::Variant(SHORT(ui::KeyF10)), com::Variant(SHORT(0))};
    com::callMethod(mode.get(), "Keydown", args);

    expectSubtracted(before, counts(), background, 8, 152);
    com::callMethod(mode.get(), "UnSetSubBkgrnd");
}

} // namespace
