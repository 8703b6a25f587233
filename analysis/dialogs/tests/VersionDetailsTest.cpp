#include "analysis/dialogs/VersionDetails.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace analysis;

struct VersionCase {
    const char* productName;
    const char* system;
    const char* motor;
    const char* joystick;
    const char* operatingSystem;
};

TEST(VersionDetailsTest, DecodesTheConfigurationCodeAfterTheFirstComma) {
    const VersionCase cases[] = {
        {"Mirl Data Analysis 7", "None", "None", "None", "Win XP or Win 7"},
        // No comma: the second character is the code letter; the system interface is None.
        {"XGz", "None", "NI PCI GPIB to 2100", "8603 Joystick", "Win 2000 or XP"},
        {"XE", "None", "Ethernet to 6K4", "USB Joystick", "Win 2000 or XP"},
        // Ending in a comma: nothing to trim, no code letter.
        {"Capture,", "", "None", "None", "Win 2000 or XP"},
        // A letter followed by a blank or standing last is one character: GPIO To ISA.
        {"Capture, G ", "GPIO To ISA", "NI PCI GPIB to 2100", "8603 Joystick", "Win 2000 or XP"},
        {"Capture, E", "GPIO To ISA", "Ethernet to 6K4", "USB Joystick", "Win 2000 or XP"},
        // A letter followed directly by a comma: two characters, the second not U.
        {"Capture, G,", "None", "NI PCI GPIB to 2100", "8603 Joystick", "Win 2000 or XP"},
        {"Capture, EU  05", "USB Adaptor", "Ethernet to 6K6 for Model O5", "USB Joystick",
         "Win 2000 or XP"},
        {"Capture, EU  O5", "USB Adaptor", "Ethernet to 6K4", "USB Joystick", "Win 2000 or XP"},
        {"Capture, Bu  05", "None", "None", "None", "Win 2000 or XP"},
        // Letter case counts.
        {"Capture, gU", "USB Adaptor", "None", "None", "Win 2000 or XP"},
        // Only the first comma counts; a 7 anywhere selects the newer systems.
        {"Capture, GU, EU 7.1", "USB Adaptor", "NI PCI GPIB to 2100", "8603 Joystick",
         "Win XP or Win 7"},
        {"", "None", "None", "None", "Win 2000 or XP"},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.productName);
        EXPECT_EQ(SystemInterfaceText(c.productName), c.system);
        EXPECT_EQ(MotorInterfaceText(c.productName), c.motor);
        EXPECT_EQ(JoystickText(c.productName), c.joystick);
        EXPECT_EQ(OperatingSystemText(c.productName), c.operatingSystem);
    }
}

TEST(VersionDetailsTest, TheAnalysisProgramIsNamedForItsConfiguration) {
    EXPECT_EQ(analysisVersion().ProductName, "Mirl Data Analysis 7");
    EXPECT_FALSE(analysisVersion().Comments.empty());
}

} // namespace
