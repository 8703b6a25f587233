/*
 * Writes ini values of four kinds to a file, reads them back through fresh objects built on the
 * same section and key names, and compares values and flags. The fresh objects matter because what
 * they hold after reading cannot be left over from the writers. A second test undoes the text
 * escaping on its own, without a file.
 */
#include "PrintHook/PropSettingTest/IniValueInterfaces.h"

#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace PH_PropSettings;

class IniValueInterfacesTest : public ::testing::Test {
protected:
    std::string file() const { return (m_dir / "look.ini").string(); }
    testsupport::TempDir m_dir;
};

// Each kind keeps its value and flag through the file; a missing key reads the default and a
// cleared flag.
TEST_F(IniValueInterfacesTest, ValuesAndFlagsComeBackFromTheFile) {
    TIniBoolInterface visible("ChartLegend", "Visible", false);
    TIniIntegerInterface color("ChartPanel", "Color", 0);
    TIniFloatInterface minimum("ChartAxisLeft", "Minimum", 0.0);
    TIniStringInterface caption("ChartHeader", "Caption", "0");
    visible.m_value = {true, true};
    color.m_value = {-2147483643, false}; // a system colour: the top bit set
    minimum.m_value = {-0.125, true};
    caption.m_value = {"C 1s\r\nsurvey \\ depth\nthird", true};
    {
        // The block ends the life of the writing IniFile before the file is opened again, so the
        // reader below starts from what UpdateFile left on disk.
        IniFile ini(file());
        visible.WriteToIniFile(ini);
        color.WriteToIniFile(ini);
        minimum.WriteToIniFile(ini);
        caption.WriteToIniFile(ini);
        ini.UpdateFile();
        EXPECT_EQ(ini.ReadSection("ChartHeader"),
                  (std::vector<std::string>{"Caption", "Caption_doModify"}));
    }
    const IniFile ini(file());
    TIniBoolInterface visible2("ChartLegend", "Visible", false);
    TIniIntegerInterface color2("ChartPanel", "Color", 0);
    TIniFloatInterface minimum2("ChartAxisLeft", "Minimum", 0.0);
    TIniStringInterface caption2("ChartHeader", "Caption", "0");
    TIniStringInterface missing("ChartFooter", "Caption", "0");
    // Starts with a value and a set flag, so the checks at the end show that reading an absent key
    // overwrites both instead of skipping them.
    missing.m_value = {"stale", true};
    visible2.ReadFromIniFile(ini);
    color2.ReadFromIniFile(ini);
    minimum2.ReadFromIniFile(ini);
    caption2.ReadFromIniFile(ini);
    missing.ReadFromIniFile(ini);
    EXPECT_TRUE(visible2.m_value.prop && visible2.m_value.doModify);
    EXPECT_EQ(color2.m_value.prop, -2147483643);
    EXPECT_FALSE(color2.m_value.doModify);
    EXPECT_EQ(minimum2.m_value.prop, -0.125);
    EXPECT_EQ(caption2.m_value.prop, "C 1s\r\nsurvey \\ depth\nthird");
    EXPECT_TRUE(caption2.m_value.doModify);
    EXPECT_EQ(missing.m_value.prop, "0");
    EXPECT_FALSE(missing.m_value.doModify);
}

TEST(IniTextEscapeTest, EscapesRoundTrip) {
    // A backslash followed by the letter n must come back as those two characters and not as a
    // line break, which works only if the backslash is escaped as well.
    for (const std::string text : {"", "plain", "a\\nb", "ends\\", "\n\r\\", "C:\\Data\\x"})
        EXPECT_EQ(unescapeIniText(escapeIniText(text)), text) << text;
    EXPECT_EQ(escapeIniText("two\nlines"), "two\\nlines");
}

} // namespace
