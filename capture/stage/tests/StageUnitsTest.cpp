#include "capture/stage/StageUnits.h"

#include <gtest/gtest.h>

namespace {

using namespace capture::stage;

TEST(StageUnits, TiltAnglesAndMotorStepsConvertByOrientation) {
    const double k6k = TiltStepsPerDegree("6K4");
    const double kHpib = TiltStepsPerDegree("HPIB");
    EXPECT_EQ(k6k, 300);
    EXPECT_EQ(kHpib, 208.3333);
    EXPECT_EQ(TiltStepsPerDegree("6k4"), 0) << "compared with case";
    struct Case {
        double tilt;
        const char* mode;
        double steps;
    };
    const Case cases[] = {{55, "TLT1", 0},    {45, "TLT1", -3000}, {35, "TLT2", 0},
                          {30, "TLT2", 1500}, {55, "TLT3", 0},     {65, "TLT3", -3000},
                          {45, "TLT4", 3000}, {45, "TLT9", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(TiltToMotorSteps(c.tilt, c.mode, k6k), c.steps) << c.mode << " " << c.tilt;
        if (std::string(c.mode) != "TLT9") {
            EXPECT_EQ(MotorStepsToTilt(c.steps, c.mode, k6k), c.tilt) << c.mode << " " << c.tilt;
        }
    }
    EXPECT_EQ(MotorStepsToTilt(1000, "TLT2", kHpib), 30.2) << "30.1999992 to one decimal";
    EXPECT_EQ(MotorStepsToTilt(0, "TLT1", k6k), 55);
    EXPECT_EQ(MotorStepsToTilt(0, "TLT4", k6k), 35);
    EXPECT_EQ(MotorStepsToTilt(1234, "other", k6k), 0) << "an unknown orientation reads 0";
    EXPECT_EQ(MotorStepsToTilt(1234, "TLT1", 0), 0) << "no tilt stage: no division by zero";
}

TEST(StageUnits, ReorientationKeepsEachRowsTiltAngle) {
    const double k = 300;    // steps per degree of a 6K4 reporting 36000 steps per revolution
    const double k20 = 6000; // 36000 / 120 * 20
    const char* modes[] = {"TLT1", "TLT2", "TLT3", "TLT4"};
    for (const double angle : {20.0, 45.0, 55.0, 70.0})
        for (const char* from : modes)
            for (const char* to : modes) {
                const double v = TiltToMotorSteps(angle, from, k);
                EXPECT_NEAR(TiltToMotorSteps(angle, to, k), ReorientTiltSteps(v, from, to, k20),
                            1e-9)
                    << from << " to " << to << " at " << angle;
            }
    EXPECT_EQ(ReorientTiltSteps(-3000, "TLT1", "TLT3", k20), 3000) << "negated";
    EXPECT_EQ(ReorientTiltSteps(-3000, "TLT1", "TLT4", k20), 3000) << "k20 added";
    EXPECT_EQ(ReorientTiltSteps(-3000, "", "TLT4", k20), -3000) << "no opening orientation";
}

TEST(StageUnits, TableCoordinatesConvertAndRoundToTheNewSystem) {
    struct Case {
        double value;
        const char* from;
        const char* to;
        double expected;
    };
    const Case cases[] = {
        {25.4, "MM", "IN", 1},       {12.34, "MM", "IN", 0.486},  {12.7, "MM", "IN", 0.5},
        {0.5, "IN", "RAW", 125000},  {250000, "RAW", "MM", 25.4}, {1, "IN", "MM", 25.4},
        {25.4, "MM", "RAW", 250000}, {125000, "RAW", "IN", 0.5},  {12.345, "MM", "MM", 12.34},
        {12.355, "MM", "MM", 12.36}, {7, "MM", "FEET", 7},        {7.5, "??", "MM", 7.5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ConvertXyzValue(c.value, c.from, c.to), c.expected)
            << c.value << " " << c.from << " to " << c.to;
}

TEST(StageUnits, RCoordinatesAndLabelsConvertBetweenSystems) {
    const double k = TiltStepsPerDegree("6K4");
    struct Case {
        RCoordinate value;
        const char* from;
        const char* to;
        double s;
        RCoordinate expected;
    };
    const Case cases[] = {
        {{90, "3"}, "DEG", "RAW", 25000, {6250, "3"}},
        {{6250, "3"}, "RAW", "DEG", 25000, {90, "3"}},
        {{90, "3"}, "DEG", "RAW", 0, {90, "3"}}, // no steps per revolution: kept, not zeroed
        {{6250, "3"}, "RAW", "DEG", 0, {6250, "3"}},
        {{45, "3"}, "DEG", "TILT", 36000, {-3000, "45 Deg"}},
        {{-3000, "45 Deg"}, "TILT", "DEG", 36000, {45, "2"}},
        {{12.5, "Cu foil"}, "DEG", "DEG", 25000, {12.5, "Cu foil"}},
    };
    for (const Case& c : cases) {
        const RCoordinate got = ConvertRValue(c.value, c.from, c.to, c.s, k, "TLT1", 2);
        EXPECT_DOUBLE_EQ(got.r, c.expected.r) << c.from << " to " << c.to;
        EXPECT_EQ(got.position, c.expected.position) << c.from << " to " << c.to;
    }
}

TEST(StageUnits, ListEntriesAndStoredSystemsHaveTheirDecimals) {
    EXPECT_EQ(XyzUnitIndex("IN"), 1);
    EXPECT_EQ(XyzUnitIndex("in"), -1);
    EXPECT_EQ(RUnitIndex("TILT"), 2);
    EXPECT_EQ(XyzDecimals("RAW"), 0);
    EXPECT_EQ(XyzDecimals("IN"), 3);
    EXPECT_EQ(RDecimals("DEG"), 1);
    EXPECT_EQ(RDecimals("TLT3"), 0);
    EXPECT_FALSE(RDecimals("GRAD"));
    EXPECT_EQ(NumberText(-3000), "-3000");
    EXPECT_EQ(NumberText(-0.0), "0");
    EXPECT_EQ(NumberText(12.5), "12.5");
}

} // namespace
