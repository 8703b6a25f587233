#include "Viewer/prefs/DynamicPref.h"

#include "platform/registry/TRegistry.h"
#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class DynamicPrefTest : public ::testing::Test {
protected:
    testsupport::ScopedRegistry m_registry;
};

TEST_F(DynamicPrefTest, IncrementsOfTheLeftAxis) {
    struct Case {
        double ymin, ymax;
        bool backGdSub;
        double fine, coarse;
    };
    const Case cases[] = {
        {0, 3456, false, 500, 200},
        {0, 96, false, 20, 10},
        {0, 2500, false, 500, 200},
        {0, 7, false, 5, 2},
        {1000, 4456, true, 500, 200},
        {0, 3456.25, false, 500, 200},
        {0, 5.5, false, 0, 0},
        {0, -40, false, 0, 0},
        {0, 123456, false, 20000, 10000},
        // A next digit of 5 does not round the lead up: rounding would give 1000/500 and
        // 2000/1000.
        {0, 3500, false, 500, 200},
        {0, 6500, false, 1000, 500},
    };
    DynamicPref pref;
    pref.setBackGdSub(false);
    for (const auto& c : cases) {
        pref.UpdateYMinMax(c.ymin, c.ymax);
        pref.setBackGdSub(c.backGdSub);
        pref.setYMode(AUTO_FINE);
        EXPECT_DOUBLE_EQ(pref.ComputeLeftInc(), c.fine) << c.ymax;
        pref.setYMode(AUTO_COARSE);
        EXPECT_DOUBLE_EQ(pref.ComputeLeftInc(), c.coarse) << c.ymax;
        EXPECT_DOUBLE_EQ(pref.YInc(), c.coarse) << "the increment is stored";
    }
}

TEST_F(DynamicPrefTest, IncrementsOfTheBottomAxis) {
    struct Case {
        double xmin, xmax, fine, coarse;
    };
    const Case cases[] = {{280, 300.5, 5, 2}, {0, 1100, 200, 100}, {285, 285.96, 0.2, 0.1}};
    DynamicPref pref;
    for (const auto& c : cases) {
        pref.UpdateXMinMax(c.xmin, c.xmax);
        pref.setXMode(AUTO_FINE);
        EXPECT_DOUBLE_EQ(pref.ComputeBottomInc(), c.fine) << c.xmax;
        pref.setXMode(AUTO_COARSE);
        EXPECT_DOUBLE_EQ(pref.ComputeBottomInc(), c.coarse) << c.xmax;
    }
}

TEST_F(DynamicPrefTest, AutoAndFixedModesKeepTheStoredIncrement) {
    DynamicPref pref;
    pref.UpdateXMinMax(280, 300.5);
    pref.UpdateYMinMax(0, 3456);
    pref.setXInc(7);
    pref.setYInc(9);
    for (const int16_t mode : {int16_t(Auto), int16_t(FIXED)}) {
        pref.UdateMode(mode, mode);
        EXPECT_EQ(pref.ComputeBottomInc(), 0);
        EXPECT_EQ(pref.ComputeLeftInc(), 0);
        EXPECT_EQ(pref.XInc(), 7);
        EXPECT_EQ(pref.YInc(), 9);
    }
}

TEST_F(DynamicPrefTest, AFirstStartWritesTheDefaultsAndALaterOneReadsWhatWasStored) {
    {
        DynamicPref first;
        EXPECT_EQ(first.XInc(), 1);
        EXPECT_EQ(first.YInc(), 1);
        EXPECT_EQ(first.XMode(), Auto);
        EXPECT_EQ(first.xmin(), 0);
        EXPECT_EQ(first.XMax(), 1);
        EXPECT_EQ(first.YMax(), 1);
        EXPECT_EQ(first.Title(), "Title");
        EXPECT_EQ(first.Footer(), "Footer");
        EXPECT_TRUE(first.HoldT());
        EXPECT_TRUE(first.HoldF());
        EXPECT_TRUE(first.BackGdSub());

        first.UpdateXMinMax(280.25, 300.5);
        first.UpdateYMinMax(10, 4456);
        first.UdateMode(AUTO_FINE, AUTO_COARSE);
        first.UdateBkSubtract(0);
        first.UpdateTitles("C 1s \"survey\"", "", false, true);
        first.setColor("red");
        first.UpdateRegistry();
    }
    DynamicPref later;
    EXPECT_EQ(later.xmin(), 280.25);
    EXPECT_EQ(later.XMax(), 300.5);
    EXPECT_EQ(later.YMin(), 10);
    EXPECT_EQ(later.YMax(), 4456);
    EXPECT_EQ(later.XMode(), AUTO_FINE);
    EXPECT_EQ(later.YMode(), AUTO_COARSE);
    EXPECT_FALSE(later.BackGdSub());
    EXPECT_EQ(later.Title(), "C 1s \"survey\"");
    EXPECT_EQ(later.Footer(), "");
    EXPECT_FALSE(later.HoldT());
    EXPECT_TRUE(later.HoldF());
    EXPECT_EQ(later.Color(), "") << "the colour is not stored";
}

} // namespace
