// The command texts the stage sends, as the controller receives them: preset moves with their
// axis pattern, continuous velocity, stop patterns, kill, home and the restore block.
#include "MotorControlIP/SixkCommands.h"

#include <clocale>
#include <gtest/gtest.h>

namespace {

using namespace vmc;

TEST(SixkCommandsTest, EachCommandHasItsText) {
    TCapturedSettings restored;
    restored.LH = {3, 3, 3, 0};
    restored.DRES = {25000, 25000, 25000, 25000};
    restored.MA = {1, 1, 1, 1};
    restored.MC = {0, 0, 0, 0};
    restored.A = {1000, 1000, 1000, 694.4444444444445};
    restored.V = {2.5, 2.5, 2.5, 0.5};
    TCapturedSettings scaled = restored;
    scaled.scaling = true;
    scaled.MC = {1, 0, 0, 1};
    scaled.V = {0.0003333333333333333, 3, 0, 1e-7};
    struct Case {
        const char* name;
        std::string command;
        const char* expected;
    };
    const Case cases[] = {
        {"preset move of axis 1", PresetMoveCommand(0, 2.5, 1000, 50000),
         "!1MC0:!1MA1:!1V2.500000:!1A1000.000000:!1D50000:!GO1XXX"},
        {"preset move of axis 2 backwards", PresetMoveCommand(1, 2.5, 1000, -30000),
         "!2MC0:!2MA1:!2V2.500000:!2A1000.000000:!2D-30000:!GOX1XX"},
        {"preset move of the rotation axis", PresetMoveCommand(3, 0.5, 694.4444444444445, 36080),
         "!4MC0:!4MA1:!4V0.500000:!4A694.444444:!4D36080:!GOXXX1"},
        {"continuous velocity forwards", ContinuousMoveCommand(0, 1.0, 1000, 1),
         "!1MC1:!1MA1:!1V1.000000:!1A1000.000000:!1D1:!1GO\n"},
        {"continuous velocity backwards", ContinuousMoveCommand(2, 2.73, 500, -1),
         "!3MC1:!3MA1:!3V2.730000:!3A500.000000:!3D-1:!3GO\n"},
        {"continuous stop at velocity 0", ContinuousMoveCommand(1, 0, 1000, -1),
         "!2MC1:!2MA1:!2V0.000000:!2A1000.000000:!2D-1:!2GO\n"},
        {"stop of axis 1", StopCommand(0), "!S1000"},
        {"stop of axis 3", StopCommand(2), "!S0010"},
        {"stop of axis 4", StopCommand(3), "!S0001"},
        {"kill of axis 2", KillCommand(1), "!2K\n"},
        {"home of axis 2", SetHomeCommand(1), "!PSET,0,,:!PESET,0,,\n"},
        {"home of axis 4", SetHomeCommand(3), "!PSET,,,0:!PESET,,,0\n"},
        {"restore block", RestoreCommand(restored),
         "!SCALE0\r\n!LH3,3,3,0\r\n!DRES25000,25000,25000,25000\r\n!MA1111\r\n!MC0000\r\n"
         "!A1000,1000,1000,694.444\r\n!V2.5,2.5,2.5,0.5\r\n"},
        {"restore block, scaled", RestoreCommand(scaled),
         "!SCALE1\r\n!LH3,3,3,0\r\n!DRES25000,25000,25000,25000\r\n!MA1111\r\n!MC1001\r\n"
         "!A1000,1000,1000,694.444\r\n!V0.000333333,3,0,1e-07\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.command, c.expected);
    }
}

TEST(SixkCommandsTest, NumbersKeepTheDecimalPointUnderAnyLocale) {
    const char* german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    if (!german)
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    EXPECT_EQ(ContinuousMoveCommand(0, 1.5, 1000, 1),
              "!1MC1:!1MA1:!1V1.500000:!1A1000.000000:!1D1:!1GO\n");
    TCapturedSettings settings;
    settings.V = {2.5, 0, 0, 0};
    EXPECT_NE(RestoreCommand(settings).find("!V2.5,0,0,0\r\n"), std::string::npos);
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace
