/*
 * Exercises IniFile through real files in a temporary folder. Round trips are written by one
 * IniFile and read by a second, so that the values pass through UpdateFile and the file; other
 * files are laid down as raw text to show how odd input is parsed. Many reads pass a default that
 * differs from the expected value, so that a lost key fails the check. The last test checks that
 * the name indexes stay in step with the stored order through deletes, erasures and Clear.
 */
#include "platform/ini/IniFile.h"

#include "platform/testsupport/TestSupport.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    std::string path(const std::string& name = "look.ini") const { return (m_dir / name).string(); }
    testsupport::TempDir m_dir;
};

TEST_F(IniFileTest, EveryKindOfValueComesBackFromTheFile) {
    {
        IniFile ini(path());
        ini.WriteString("Header", "Caption", "C 1s = carbon; [survey]");
        ini.WriteString("Header", "Empty", "");
        ini.WriteInteger("Panel", "Color", -16777211);
        ini.WriteBool("Legend", "Visible", true);
        ini.WriteBool("Legend", "Inverted", false);
        // 0.1 has no exact binary form, so the text must carry enough digits to give back the same
        // double; the checks below compare exactly, without a tolerance.
        ini.WriteFloat("AxisLeft", "Minimum", 0.1);
        ini.WriteFloat("AxisLeft", "Maximum", -1234567.891e-3);
        ini.WriteFloat("AxisLeft", "Huge", std::numeric_limits<double>::max());
        ini.UpdateFile();
    }
    const IniFile back(path());
    EXPECT_EQ(back.ReadString("header", "CAPTION", "-"), "C 1s = carbon; [survey]");
    // An empty value is still a value: the default "-" would come back if the key had been lost.
    EXPECT_EQ(back.ReadString("Header", "Empty", "-"), "");
    EXPECT_EQ(back.ReadInteger("Panel", "Color", 0), -16777211);
    EXPECT_TRUE(back.ReadBool("Legend", "Visible", false));
    EXPECT_FALSE(back.ReadBool("Legend", "Inverted", true));
    EXPECT_EQ(back.ReadFloat("AxisLeft", "Minimum", 0), 0.1);
    EXPECT_EQ(back.ReadFloat("AxisLeft", "Maximum", 0), -1234567.891e-3);
    EXPECT_EQ(back.ReadFloat("AxisLeft", "Huge", 0), std::numeric_limits<double>::max());
    EXPECT_EQ(back.ReadSections(),
              (std::vector<std::string>{"Header", "Panel", "Legend", "AxisLeft"}));
    EXPECT_EQ(back.ReadSection("AXISLEFT"),
              (std::vector<std::string>{"Minimum", "Maximum", "Huge"}));
}

TEST_F(IniFileTest, MissingOrUnreadableValuesGiveTheDefault) {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the IniFile below reads it.
    std::ofstream(path()) << "; a comment\nloose=1\n[S]\nnumber= 12x\nhex=0x1F\nflag=7\n"
                             "dup=first\ndup=second\nnoequals\nfloat=1,5\n";
    const IniFile ini(path());
    // The x after 12 spoils the whole number, so the default is returned rather than 12.
    EXPECT_EQ(ini.ReadInteger("S", "number", -1), -1);
    EXPECT_EQ(ini.ReadInteger("S", "hex", -1), 31);
    EXPECT_TRUE(ini.ReadBool("S", "flag", false));
    EXPECT_EQ(ini.ReadString("S", "dup", ""), "first");
    EXPECT_EQ(ini.ReadFloat("S", "float", 2.5), 2.5);
    EXPECT_EQ(ini.ReadString("S", "missing", "dflt"), "dflt");
    EXPECT_FALSE(ini.ValueExists("", "loose")) << "a key before any section belongs to none";
    EXPECT_FALSE(ini.SectionExists("T"));
    const IniFile none(path("none.ini"));
    EXPECT_TRUE(none.ReadSections().empty());
}

TEST_F(IniFileTest, ValuesReadBackExactlyAsWritten) {
    const std::vector<std::string> values = {"trailing  ", "  leading", " both\t", " ", "a = b "};
    {
        IniFile ini(path());
        for (std::size_t i = 0; i < values.size(); ++i)
            ini.WriteString("S", "k" + std::to_string(i), values[i]);
        ini.UpdateFile();
    }
    const IniFile back(path());
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(back.ReadString("S", "k" + std::to_string(i), "-"), values[i]) << i;

    // A file with CR LF line ends loses the CR, not the blanks before it.
    std::ofstream(path("dos.ini"), std::ios::binary) << "[S]\r\nk=value  \r\nm=more \r\r\n";
    // Both CRs at the end of m's line go, while the blank before them stays.
    const IniFile dos(path("dos.ini"));
    EXPECT_EQ(dos.ReadString("S", "k", "-"), "value  ");
    EXPECT_EQ(dos.ReadString("S", "m", "-"), "more ");
    dos.UpdateFile(); // and what was read is what is written
    EXPECT_EQ(IniFile(path("dos.ini")).ReadString("S", "m", "-"), "more ");
}

// A file that is there but cannot be read is no empty file: reading it fails, so that no caller
// lists it with defaults and writes them over it.
TEST_F(IniFileTest, AFileThatCannotBeReadIsAnError) {
    // A folder and /proc/self/mem both exist, yet reading from their start fails, which sets them
    // apart from the missing file that counts as empty.
    std::filesystem::create_directory(path("folder.ini"));
    for (const std::string& unreadable : {path("folder.ini"), std::string("/proc/self/mem")})
        EXPECT_THROW(IniFile{unreadable}, std::runtime_error) << unreadable;
    EXPECT_TRUE(std::filesystem::is_directory(path("folder.ini")));
}

TEST_F(IniFileTest, WhatCannotBeStoredOnOneLineIsRefused) {
    IniFile ini(path());
    EXPECT_THROW(ini.WriteString("S", "k", "two\nlines"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("S", "k", "carriage\rreturn"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("S]", "k", "v"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("S", "a=b", "v"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("S", "", "v"), std::invalid_argument);
    // Refused writes may leave no trace: the section would exist here if WriteString added it
    // before checking the key and the value.
    EXPECT_FALSE(ini.SectionExists("S"));
}

TEST_F(IniFileTest, KeysAndSectionsAreRemovedAndAFailedWriteLeavesNoFile) {
    IniFile ini(path());
    ini.WriteString("A", "x", "1");
    ini.WriteString("A", "y", "2");
    ini.WriteString("B", "z", "3");
    ini.DeleteKey("a", "X");
    ini.EraseSection("b");
    EXPECT_EQ(ini.ReadSection("A"), std::vector<std::string>{"y"});
    EXPECT_FALSE(ini.SectionExists("B"));

    IniFile nowhere((m_dir / "missing" / "look.ini").string());
    // This succeeds although the parent folder is missing, since it touches memory only;
    // UpdateFile is the call that fails.
    nowhere.WriteString("A", "x", "1");
    EXPECT_THROW(nowhere.UpdateFile(), std::runtime_error);
}

// A large file: every key is found in any letter case, the first of two equal keys and
// sections wins, and removing keys and sections keeps the rest found and in order.
TEST_F(IniFileTest, ALargeFileKeepsEveryKeyFindableAndInOrder) {
    constexpr int sections = 50;
    constexpr int keys = 100;
    {
        std::ofstream out(path());
        for (int s = 0; s < sections; ++s) {
            out << "[Section" << s << "]\n";
            // Each number is unique to its section and key, for example 7 * 100 + 4 = 704 for Key4
            // of Section7, so a lookup that lands on a wrong entry shows.
            for (int k = 0; k < keys; ++k)
                out << "Key" << k << "=" << s * keys + k << "\n";
            out << "key0=again\n";
        }
        out << "[SECTION7]\nKey0=late\nExtra=1\n";
    }
    IniFile ini(path());
    // The late [SECTION7] merges into Section7, so the count stays 50 and not 51.
    EXPECT_EQ(ini.ReadSections().size(), static_cast<std::size_t>(sections));
    for (int s = 0; s < sections; ++s) {
        const std::string section = "section" + std::to_string(s);
        for (int k = 0; k < keys; k += 37)
            EXPECT_EQ(ini.ReadInteger(section, "KEY" + std::to_string(k), -1), s * keys + k);
    }
    EXPECT_EQ(ini.ReadString("Section7", "Key0", ""), "700");
    EXPECT_EQ(ini.ReadString("Section7", "extra", ""), "1"); // a repeated section adds to the first
    ini.DeleteKey("SECTION7", "key3");
    ini.EraseSection("Section5");
    // Key3 was deleted, so this write appends a new entry at the end, with the letter case given
    // here.
    ini.WriteString("section7", "KEY3", "back");
    EXPECT_EQ(ini.ReadString("Section7", "Key4", ""), "704");
    EXPECT_EQ(ini.ReadSection("Section7").back(), "KEY3");
    // 100 keys plus Extra make 101; deleting Key3 and adding KEY3 cancel out, and the repeated
    // Key0 lines added no entry.
    EXPECT_EQ(ini.ReadSection("Section7").size(), static_cast<std::size_t>(keys + 1));
    EXPECT_FALSE(ini.SectionExists("section5"));
    EXPECT_EQ(ini.ReadString("Section6", "Key1", ""), "601");
    // Erasing Section5 moves the later sections down one place, so Section6 now has position 5 and
    // the index must follow.
    EXPECT_EQ(ini.ReadSections()[5], "Section6");
    ini.WriteString("Section5", "Key0", "new");
    EXPECT_EQ(ini.ReadSections().back(), "Section5");
    ini.Clear();
    EXPECT_FALSE(ini.SectionExists("Section6"));
    // If Clear left the index filled, this write would look up a position that no longer exists.
    ini.WriteString("Section6", "k", "v");
    EXPECT_EQ(ini.ReadSection("Section6"), std::vector<std::string>{"k"});
}

} // namespace
