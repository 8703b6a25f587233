// A V1 curve's set-up, its setters while prepared and locked, and its result, without a
// spectrometer (the sweep itself runs on the simulator, tests/simulator).
#include "VtSetup/calibration/V1Curve.h"

#include "common/Exception.h"
#include "platform/ui/ScriptedMessageService.h"

#include <gtest/gtest.h>

namespace {

using vtsetup::TV1Curve;

TEST(V1Curve, SetupSweepsFromTheLowerEndWithTheDefaultsOfATest) {
    struct SweepCase {
        double start, end, step;
        double v1Start;
        int32_t points;
    };
    const SweepCase cases[] = {
        {700, 875, 25, 700, 8},
        {875, 700, 25, 700, 8}, // an end below the start sweeps from it upwards
        {180, 320, 10, 180, 15},
        {0, 10, 3, 0, 4}, // 3.33 + 1 truncated
    };
    for (const auto& c : cases) {
        TV1Curve curve;
        curve.Setup(84, c.start, c.end, c.step);
        EXPECT_EQ(curve.V1Start(), c.v1Start);
        EXPECT_EQ(curve.NumPoints(), c.points);
        EXPECT_EQ(curve.SecsPerStep(), 20);
        EXPECT_EQ(curve.Resolution(), 3);
        EXPECT_EQ(curve.Spot(), 3);
        EXPECT_FALSE(curve.Valid());
        EXPECT_EQ(curve.NumCounts(), 0);
        EXPECT_EQ(curve.V1Max(), -1000.0);
    }
}

TEST(V1Curve, AStepOfZeroIsReportedAndSweepsNothing) {
    auto boxes = std::make_shared<ui::ScriptedMessageService>();
    const ui::ScopedService scope(boxes);
    boxes->push(ui::Answer::No);
    TV1Curve curve;
    curve.Setup(84, 700, 875, 0);
    ASSERT_EQ(boxes->questions().size(), 1u);
    EXPECT_EQ(boxes->questions()[0].caption, "_ASSERTE: ");
    EXPECT_EQ(boxes->questions()[0].text.rfind("step!=0.0 @ ", 0), 0u);
    EXPECT_EQ(curve.NumPoints(), 0);
}

TEST(V1Curve, SettersRefuseUnacceptableValuesAndKeepTheirOwn) {
    TV1Curve curve;
    curve.Setup(84, 700, 875, 25);
    curve.SetSecsPerStep(0);
    curve.SetSecsPerStep(-3);
    EXPECT_EQ(curve.SecsPerStep(), 20);
    curve.SetSecsPerStep(5);
    EXPECT_EQ(curve.SecsPerStep(), 5);
    curve.SetResolution(4);
    EXPECT_EQ(curve.Resolution(), 3);
    curve.SetResolution(0);
    EXPECT_EQ(curve.Resolution(), 0);
    curve.SetSpot(0);
    EXPECT_EQ(curve.Spot(), 3);
    curve.SetSpot(8);
    EXPECT_EQ(curve.Spot(), 8);
    curve.SetVr(-12.5);
    EXPECT_EQ(curve.Vr(), -12.5);
}

TEST(V1Curve, CountsPastTheLastAreRefused) {
    TV1Curve curve;
    curve.Setup(84, 700, 875, 25);
    EXPECT_THROW(curve.Count(0), Exception);
    try {
        curve.Count(-1);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid index in V1 curve");
    }
}

TEST(V1Curve, RunningWithoutAControllerChangesNothing) {
    TV1Curve curve;
    curve.Setup(84, 700, 875, 25);
    try {
        curve.Run(nullptr);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "V1Curve: spectrometer controller not available");
    }
    EXPECT_FALSE(curve.Locked());
    EXPECT_FALSE(curve.Valid());
}

} // namespace
