#include "VeltroCyUsbController/SettingsBlock.h"

#include "common/Exception.h"

#include <gtest/gtest.h>

namespace {

using namespace veltro;

TEST(SettingsBlockTest, SupplyCodesPackForEveryTypeAndRange) {
    struct Case {
        int32_t type, range, code0, code1;
        uint8_t b2, b3, b4, b5, b6;
    };
    const Case cases[] = {
        {0, 0, 0x1234, 0x0ABC, 0x34, 0x12, 0x00, 0xBC, 0x0A},
        {1, 2, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF},  // 8701d: 16 bits, no range code
        {2, 0, 0x2ABCD, 0x0102, 0xF3, 0xAA, 0x07, 0x02, 0x01}, // range 0 gives 3
        {2, 1, 0x00001, 0, 0x00, 0x00, 0x06, 0, 0},            // range 1 gives 2
        {2, 2, 0x3FFFF, 0, 0xFF, 0xFF, 0x0C, 0, 0},            // range 2 gives 0
        {2, 7, 0x00000, 0, 0x00, 0x00, 0x02, 0, 0},            // any other range gives 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.range << " " << c.code0);
        TSettingsBlock block{};
        PackSupplyCodes(block, c.code0, c.code1, c.type, c.range);
        EXPECT_EQ(block[2], c.b2);
        EXPECT_EQ(block[3], c.b3);
        EXPECT_EQ(block[4], c.b4);
        EXPECT_EQ(block[5], c.b5);
        EXPECT_EQ(block[6], c.b6);
        int32_t code0 = -1, code1 = -1;
        UnpackSupplyCodes(block, c.type, code0, code1);
        EXPECT_EQ(code0, c.code0);
        EXPECT_EQ(code1, c.code1);
    }
}

TEST(SettingsBlockTest, CodesOutsideTheirSupplyAreRefusedNotWrapped) {
    struct Case {
        int32_t type, code0, code1;
        const char* message;
    };
    const Case cases[] = {
        {0, -1, 0, "V0 supply code -1 is outside 0 to 65535"},
        {0, 65536, 0, "V0 supply code 65536 is outside 0 to 65535"},
        {1, 70000, 0, "V0 supply code 70000 is outside 0 to 65535"},
        {2, 262144, 0, "V0 supply code 262144 is outside 0 to 262143"},
        {2, 0, 65536, "V1 supply code 65536 is outside 0 to 65535"},
        {0, 0, -3, "V1 supply code -3 is outside 0 to 65535"},
    };
    for (const Case& c : cases) {
        TSettingsBlock block{};
        block[2] = 0x5A;
        try {
            PackSupplyCodes(block, c.code0, c.code1, c.type, 0);
            ADD_FAILURE() << c.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(block[2], 0x5A); // nothing written
    }
    EXPECT_NO_THROW(CheckSupplyCodes(262143, 65535, 2));
}

TEST(SettingsBlockTest, ResolutionBitsAndSpotCodesRoundTrip) {
    const uint8_t bits[] = {0x08, 0x04, 0x02, 0x01, 0x00};
    for (const int32_t type : {0, 1, 2})
        for (int index = 0; index < 5; ++index) {
            TSettingsBlock block{};
            SetResolutionBits(block, index, type);
            EXPECT_EQ(block[type == 2 ? 7 : 4], bits[index]);
            EXPECT_EQ(block[type == 2 ? 4 : 7], 0);
            EXPECT_EQ(ResolutionOfBits(block, type), index);
        }
    TSettingsBlock mixed{};
    mixed[4] = 0x06; // the first set bit from bit 3 down
    EXPECT_EQ(ResolutionOfBits(mixed, 0), 1);

    const uint8_t codes[] = {0, 9, 10, 11, 12, 1, 2, 3, 4};
    for (int spot = 0; spot <= 8; ++spot) {
        EXPECT_EQ(SpotCode(spot), codes[spot]) << spot;
        EXPECT_EQ(SpotOfCode(codes[spot]), spot);
    }
}

TEST(SettingsBlockTest, ApertureBitsKeepTheGuns) {
    TSettingsBlock block{};
    block[9] = 0x03;
    for (const int aperture : {1, 2, 0}) {
        SetApertureBitsOf(block, aperture);
        EXPECT_EQ(ApertureOf(block), aperture);
        EXPECT_EQ(block[9] & 3, 3);
    }
    block[9] = 4;
    EXPECT_EQ(ApertureOf(block), 0);
}

TEST(SettingsBlockTest, VoltagesAndCodesFollowTheCalibration) {
    TInstrumentConstants c;
    double v0 = 0, v1 = 0;
    CalculateV0V1ByResolution(c, 1000.0, 3, 0.0, v0, v1);
    EXPECT_DOUBLE_EQ(v0, 1486.6 - 1000.0 - 163.1);
    EXPECT_DOUBLE_EQ(v1, 0.511811 * v0 + 217.363701);
    int32_t code0 = 0, code1 = 0;
    VoltsToCodes(c, 100.99, -5, code0, code1);
    EXPECT_EQ(code0, 4039); // truncated
    EXPECT_EQ(code1, 0);    // a negative V1 gives 0
    VoltsToCodes(c, -0.01, 1, code0, code1);
    EXPECT_EQ(code0, 0); // toward zero
    c.SupplyType = 2;
    for (const auto& [range, expected] :
         {std::pair(0, 128000), std::pair(1, 16390), std::pair(2, 8000)}) {
        c.SupplyRange = range;
        VoltsToCodes(c, 100, 0, code0, code1);
        EXPECT_EQ(code0, expected);
        CodesToVolts(c, code0, 80, v0, v1);
        EXPECT_NEAR(v0, 100, 0.01);
        EXPECT_DOUBLE_EQ(v1, 2.0);
    }
}

TEST(SettingsBlockTest, SettleTimesFollowTheVoltageStep) {
    struct Case {
        double oldV0, oldV1, newV0, newV1;
        int32_t ms;
    };
    const Case cases[] = {
        {100, 100, 111, 100, 200}, {100, 100, 105, 100, 10},  {100, 100, 100, 100, 0},
        {400, 400, 397, 398, 20},  {250, 250, 247, 248, 30},  {400, 400, 393, 392, 30},
        {250, 250, 243, 242, 50},  {150, 150, 143, 142, 100}, {300, 300, 150, 150, 1000},
        {300, 300, 50, 50, 5000},  {300, 300, 5, 5, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettleTime(c.oldV0, c.oldV1, c.newV0, c.newV1), c.ms)
            << c.oldV0 << " -> " << c.newV0;
}

} // namespace
