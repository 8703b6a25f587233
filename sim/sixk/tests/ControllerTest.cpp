#include "sim/sixk/Controller.h"

#include <gtest/gtest.h>

namespace {

using namespace sim6k;
namespace fs = sixk::fastStatus;

uint32_t axisWord(Controller& c, int axis, double t) {
    return sixk::readWord(c.fastStatus(t), fs::axisStatus(axis));
}
int32_t encoder(Controller& c, int axis, double t) {
    return int32_t(sixk::readWord(c.fastStatus(t), fs::encoderPosition(axis)));
}
bool has(uint32_t word, unsigned bit) {
    return (word >> bit) & 1;
}

TEST(ControllerTest, CommandsAnswerWithTheirResponsesAndPrompts) {
    struct Case {
        const char* command;
        const char* output;
    };
    const Case cases[] = {
        {"NTADDR\n", "*NTADDR127,0,0,1\r\r\n> "},
        {"!@DRES\n", "*DRES25000,25000,25000,25000\r\r\n> "},
        {"!DRES25000,25000,25000,36000\n", "\r\n> "},
        {"!3DRES\n", "*3DRES25000\r\r\n> "},
        {"!4DRES\n", "*4DRES36000\r\r\n> "},
        {"!LH3,3,3,0\n", "\r\n> "},
        {"!LH\n", "*LH3,3,3,0\r\r\n> "},
        {"!MA\n", "*MA0000\r\r\n> "},
        {"!MC0:!2MA1:!MA\n", "*MA0100\r\r\n> "},
        {"!V2.5,,,0.5:!V\n", "*V2.5000,1.0000,1.0000,0.5000\r\r\n> "},
        {"SCALE\n", "*SCALE0\r\r\n> "},
        {"TNTMAC\n", "*TNTMAC0,144,85,0,26,43\r\r\n> "},
        {"!@AXSDEF0\n", "\r\n> "},
        {"\n", "\r\n> "},
        {"!1MC0:", "\r\n> "},
        {"FROB\n", "*INVALID COMMAND\r\r\n? "},
        {"TCMDER\n", "*FROB\r\r\n> "},
        {"TCMDER\n", "*\r\r\n> "},
        {"!9K\n", "*INVALID AXIS\r\r\n? "},
        {"!LH5,,,\n", "*INVALID DATA\r\r\n? "},
        {"NTADDR10,0,0\n", "*INVALID DATA\r\r\n? "},
        {"ERROK13,10,62,32:EOT13,0,0\n", "\r\n> "},
        {"ERRBAD63,0:FROB\n", "*INVALID COMMAND\r?"},
    };
    Controller c;
    Channel channel;
    for (const Case& k : cases)
        EXPECT_EQ(c.receive(channel, k.command, 0), k.output) << k.command;
}

TEST(ControllerTest, APresetMoveRunsItsTrapezoidAndEndsInTheTargetZone) {
    Controller c;
    Channel ch;
    c.receive(ch, "!1MC0:!1MA1:!1V2.500000:!1A1000.000000:!1D50000:!GO1XXX\n", 0);
    const uint32_t moving = axisWord(c, 0, 0.2);
    EXPECT_TRUE(has(moving, sixk::axisBit::Moving));
    EXPECT_TRUE(has(moving, sixk::axisBit::AtVelocity));
    EXPECT_EQ(sixk::readWord(c.fastStatus(0.2), fs::velocity(0)), 62500u);
    EXPECT_NEAR(encoder(c, 0, 0.2), 62500 * 0.2 - 78, 2); // less the ramp's lag
    const uint32_t done = axisWord(c, 0, 1.0);
    EXPECT_FALSE(has(done, sixk::axisBit::Moving));
    EXPECT_TRUE(has(done, sixk::axisBit::InTargetZone));
    EXPECT_EQ(encoder(c, 0, 1.0), 50000);
    EXPECT_EQ(axisWord(c, 1, 1.0) & 1, 0u) << "only the pattern's axis moves";
    // Redefining the present position as zero moves nothing.
    c.receive(ch, "!PSET0,,,:!PESET0,,,\n", 1.0);
    EXPECT_EQ(encoder(c, 0, 1.5), 0);
}

TEST(ControllerTest, ALimitSwitchStopsTheAxisAndRefusesMovesFurtherIn) {
    ControllerOptions options;
    options.switches[1] = {-1000.0, 1000.0, 0};
    Controller c(options);
    Channel ch;
    c.receive(ch, "!2MC0:!2MA1:!2V1:!2A100:!2D5000:!GOX1XX\n", 0);
    const uint32_t word = axisWord(c, 1, 10);
    EXPECT_FALSE(has(word, sixk::axisBit::Moving));
    EXPECT_TRUE(has(word, sixk::axisBit::PositiveLimit));
    EXPECT_EQ(encoder(c, 1, 10), 1000);
    EXPECT_EQ(sixk::readWord(c.fastStatus(10), fs::LimitStatus) & (7u << 3), 1u << 3);
    c.receive(ch, "!2D6000:!GOX1XX\n", 10);
    EXPECT_FALSE(has(axisWord(c, 1, 10.1), sixk::axisBit::Moving));
    c.receive(ch, "!2D0:!GOX1XX\n", 10.1); // away from the switch
    EXPECT_TRUE(has(axisWord(c, 1, 10.11), sixk::axisBit::Moving));
    EXPECT_FALSE(has(axisWord(c, 1, 10.11), sixk::axisBit::PositiveLimit));
    // Limits switched off: the axis passes the switch position.
    c.receive(ch, "!LH0,0,0,0:!2D2000:!GOX1XX\n", 100);
    EXPECT_EQ(encoder(c, 1, 200), 2000);
}

TEST(ControllerTest, StopKillDriveAndFaultsShowInTheAxisStatus) {
    Controller c;
    Channel ch;
    c.receive(ch, "!1MC1:!1MA1:!1V1.000000:!1A10.000000:!1D-1:!1GO\n", 0);
    EXPECT_TRUE(has(axisWord(c, 0, 1), sixk::axisBit::Continuous));
    EXPECT_TRUE(has(axisWord(c, 0, 1), sixk::axisBit::NegativeDirection));
    EXPECT_EQ(sixk::readWord(c.fastStatus(1), fs::velocity(0)), 25000u);
    c.receive(ch, "!S1000\n", 1); // ramps down over 0.1 s
    EXPECT_TRUE(has(axisWord(c, 0, 1.05), sixk::axisBit::Moving));
    EXPECT_FALSE(has(axisWord(c, 0, 1.2), sixk::axisBit::Moving));
    c.receive(ch, "!1GO\n", 2);
    c.receive(ch, "!1K\n", 3);
    EXPECT_FALSE(has(axisWord(c, 0, 3), sixk::axisBit::Moving));
    EXPECT_EQ(c.control("stall 3", 3), "ok");
    EXPECT_TRUE(has(axisWord(c, 2, 3), sixk::axisBit::Stall));
    c.receive(ch, "!@DRIVE0\n", 3);
    EXPECT_TRUE(has(axisWord(c, 3, 3), sixk::axisBit::DriveShutdown));
    c.receive(ch, "!3GO\n", 3);
    EXPECT_FALSE(has(axisWord(c, 2, 3.5), sixk::axisBit::Moving)) << "no drive, no motion";
    c.receive(ch, "!@DRIVE1\n", 4);
    EXPECT_EQ(axisWord(c, 2, 4) & ((1u << 11) | (1u << 12) | (1u << 13)), 0u);
    EXPECT_EQ(c.control("fault 9", 4), "error: axis 1 to 4 expected");
}

TEST(ControllerTest, ARunawayDriveIgnoresStopAndKillButNotTheDriveOff) {
    Controller c;
    Channel ch;
    c.receive(ch, "!2MC1:!2MA1:!2V1.000000:!2A10.000000:!2D1:!2GO\n", 0);
    EXPECT_EQ(c.control("runaway 2", 1), "ok");
    EXPECT_EQ(c.receive(ch, "!S0100\n", 1), "\r\n> ") << "taken, as a sound drive takes it";
    c.receive(ch, "!2K\n", 1);
    EXPECT_TRUE(has(axisWord(c, 1, 2), sixk::axisBit::Moving));
    EXPECT_EQ(axisWord(c, 1, 2) & 0xF800u, 0u) << "no fault shows";
    EXPECT_EQ(c.control("clear 2", 2), "ok");
    c.receive(ch, "!2K\n", 2);
    EXPECT_FALSE(has(axisWord(c, 1, 2), sixk::axisBit::Moving));
    c.receive(ch, "!2GO\n", 3);
    c.control("runaway 2", 3);
    c.receive(ch, "!@DRIVE0\n", 4);
    EXPECT_FALSE(has(axisWord(c, 1, 4), sixk::axisBit::Moving)) << "without power it stops";
}

TEST(ControllerTest, AStoredProgramRunsWithTheProgramBitSetUntilItsMotionEnds) {
    Controller c;
    Channel ch;
    EXPECT_EQ(c.receive(ch,
                        "DEL TempPr\r\nDEF TempPr\r\n1MC0:1MA1:1V1:1A100:1D2500\r\nGO1XXX\r\n"
                        "T0.5\r\nEND\r\n",
                        0),
              "\r\n> \r\n> \r\n> \r\n> \r\n> \r\n> ");
    EXPECT_FALSE(c.programRunning()) << "defining stores the lines only";
    c.receive(ch, "Run TempPr\r\n", 1);
    const auto running = [&](double t) {
        return (sixk::readWord(c.fastStatus(t), fs::SystemStatus) >> 2) & 1;
    };
    EXPECT_TRUE(running(1.05));
    EXPECT_TRUE(running(1.2)); // 0.11 s of motion, then half a second of waiting
    EXPECT_FALSE(running(1.7));
    EXPECT_EQ(encoder(c, 0, 2), 2500);
    EXPECT_EQ(c.receive(ch, "RUN Nothing\n", 2), "*NO SUCH PROGRAM\r\r\n? ");
}

TEST(ControllerTest, TheSerialChannelEchoesUntilToldNot) {
    Controller c;
    Channel serial(true);
    EXPECT_EQ(c.receive(serial, "TVER\r", 0), "TVER\r*TVER6K4 veltro-sim-6k 1.0\r\r\n> ");
    const std::string setup = "PORT0:ECHO0:EOT13,10,26:ERROK13,10,62,32:ERRBAD13,10,63,32:NTFEN2\n";
    EXPECT_EQ(c.receive(serial, setup, 0), setup + "\r\n> ");
    EXPECT_EQ(c.receive(serial, "NTADDR10,0,0,2\nNTADDR\n", 0),
              "\r\n> *NTADDR10,0,0,2\r\n\x1a\r\n> ");
    EXPECT_EQ(c.control("history", 0).substr(0, 5), "TVER\n");
}

} // namespace
