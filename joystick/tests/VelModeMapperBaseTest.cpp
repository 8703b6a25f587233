#include "joystick/VelModeMapperBase.h"

#include "common/Exception.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using joystick::TVelModeMapperBase;

TEST(VelModeMapperBaseTest, TheWorkedExamplesMapAsStated) {
    struct Case {
        uint8_t mode;
        int32_t position;
        double velocity;
        double tolerance;
    };
    const Case cases[] = {
        {0, 65536, 2.73, 1e-12},  {1, 65536, 5.5, 1e-12},   {2, 65536, 5.5, 1e-9},
        {0, 0, -2.73, 1e-12},     {1, 0, -5.5, 1e-12},      {2, 0, -5.5, 1e-9},
        {0, 32768, 0, 0},         {1, 32768, 0, 0},         {2, 32768, 0, 0},
        {0, 49152, 1.365, 1e-12}, {2, 49152, 0.0400, 5e-5}, {0, 70000, 2.73, 1e-12},
        {1, -5, -5.5, 1e-12},     {7, 65536, 2.73, 1e-12}, // an unknown mode maps as slow
    };
    for (const Case& c : cases) {
        TVelModeMapperBase m;
        m.set_MapMode(c.mode);
        EXPECT_NEAR(m.Velocity(c.position), c.velocity, c.tolerance)
            << "mode " << int(c.mode) << " position " << c.position;
    }
    TVelModeMapperBase log;
    log.set_MapMode(2);
    EXPECT_NEAR(log.LogScale(), 5.5 / (std::exp(9.8304) - 1), 1e-15);
    EXPECT_NEAR(log.LogScale(), 0.00029587, 1e-8);
}

TEST(VelModeMapperBaseTest, SettersRefuseWhatHasNoMeaning) {
    TVelModeMapperBase m;
    EXPECT_THROW(m.set_VMaxSlow(0), Exception);
    try {
        m.set_VMaxFast(-1);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TVelModeMapper::set_VMaxFast(): velocity <= 0");
    }
    EXPECT_EQ(m.Data().VMaxFast, 5.5);
    m.set_Lamda(0); // e^0 - 1 = 0: refused
    EXPECT_EQ(m.Data().Lamda, 0.0003);
    m.set_Lamda(0.001);
    EXPECT_EQ(m.Data().Lamda, 0.001);
}

TEST(VelModeMapperBaseTest, RecordsFromOutsideAreCheckedFieldByField) {
    using Data = TVelModeMapperBase::VelocityMapperData;
    EXPECT_TRUE(TVelModeMapperBase::IsValidRecord(Data{}, 10));
    auto bad = [](auto change) {
        Data d;
        change(d);
        return !TVelModeMapperBase::IsValidRecord(d, 10);
    };
    EXPECT_TRUE(bad([](Data& d) { d.VMaxSlow = 0; }));
    EXPECT_TRUE(bad([](Data& d) { d.VMaxFast = 11; }));
    EXPECT_TRUE(bad([](Data& d) { d.VMaxLog = std::nan(""); }));
    EXPECT_TRUE(bad([](Data& d) { d.AxisMin = d.AxisMax; }));
    EXPECT_TRUE(bad([](Data& d) { d.AxisCentre = 70000; }));
    EXPECT_TRUE(bad([](Data& d) { d.Lamda = 0; }));
    EXPECT_TRUE(bad([](Data& d) { d.Lamda = 1e6; }));
    EXPECT_TRUE(bad([](Data& d) { d.MapMode = 3; }));
}

} // namespace
