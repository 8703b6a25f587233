#include "platform/registry/TRegistry.h"

#include "platform/testsupport/TestSupport.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

using Bytes = std::vector<uint8_t>;
using Names = std::vector<std::string>;

class TRegistryTest : public ::testing::Test {
protected:
    testsupport::ScopedRegistry registry;
    TRegistry reg;
};

std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ERegistryException& error) {
        return error.what();
    }
    return "no exception";
}

TEST_F(TRegistryTest, RootKeyIsCurrentUserUntilSet) {
    EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey("Software\\Norvane", true));
    reg.WriteString("Hive", "user");
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.RootKey(), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.CurrentPath(), ""); // setting the root closed the key
    EXPECT_FALSE(reg.OpenKey("Software\\Norvane", false));
    EXPECT_FALSE(reg.KeyExists("Software"));

    TRegistry user;
    ASSERT_TRUE(user.OpenKeyReadOnly("Software\\Norvane"));
    EXPECT_EQ(user.ReadString("Hive"), "user");
}

TEST_F(TRegistryTest, OpenKeyCreatesOnlyWhenAllowed) {
    EXPECT_FALSE(reg.OpenKey("Software\\Norvane\\DynamicPref", false));
    EXPECT_EQ(reg.CurrentPath(), "");
    EXPECT_TRUE(reg.OpenKey("Software\\Norvane\\DynamicPref", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Norvane\\DynamicPref");
    EXPECT_TRUE(reg.KeyExists("\\SOFTWARE\\norvane"));
}

TEST_F(TRegistryTest, PathsAreRelativeToTheCurrentKeyUnlessTheyStartWithABackslash) {
    struct Case {
        std::string open;
        std::string currentPath;
    };
    const Case steps[] = {
        {"\\Software\\Norvane\\", "Software\\Norvane"},
        {"TChartPreferences\\Roles", "Software\\Norvane\\TChartPreferences\\Roles"},
        {"\\Software", "Software"},
        {"Norvane\\\\DynamicPref", "Software\\Norvane\\DynamicPref"},
    };
    for (const Case& step : steps) {
        ASSERT_TRUE(reg.OpenKey(step.open, true)) << step.open;
        EXPECT_EQ(reg.CurrentPath(), step.currentPath) << step.open;
        reg.WriteString("Opened", step.open);
    }
    TRegistry check;
    ASSERT_TRUE(check.OpenKeyReadOnly("Software\\Norvane\\TChartPreferences\\Roles"));
    EXPECT_EQ(check.ReadString("Opened"), "TChartPreferences\\Roles");
    EXPECT_EQ(check.KeyExists("Missing"), false);
    EXPECT_TRUE(check.KeyExists("\\Software\\Norvane\\DynamicPref"));
}

TEST_F(TRegistryTest, CloseKeyForgetsTheCurrentKey) {
    ASSERT_TRUE(reg.OpenKey("Software\\Norvane", true));
    reg.CloseKey();
    EXPECT_EQ(reg.CurrentPath(), "");
    EXPECT_TRUE(reg.OpenKey("Norvane", true)); // relative to the root again
    EXPECT_EQ(reg.CurrentPath(), "Norvane");
    EXPECT_TRUE(reg.KeyExists("\\Software\\Norvane"));
}

TEST_F(TRegistryTest, ReadOnlyKeysReadAndRefuseWrites) {
    ASSERT_TRUE(reg.OpenKey("Settings", true));
    reg.WriteInteger("Count", 3);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Settings"));
    EXPECT_EQ(reg.ReadInteger("Count"), 3);
    EXPECT_EQ(messageOf([&] { reg.WriteInteger("Count", 4); }), "Failed to set data for 'Count'");
    EXPECT_FALSE(reg.DeleteValue("Count"));
    EXPECT_FALSE(reg.OpenKey("Sub", true));

    ASSERT_TRUE(reg.OpenKey("\\Settings", true)); // a later OpenKey may write again
    reg.WriteInteger("Count", 4);
    EXPECT_EQ(reg.ReadInteger("Count"), 4);
}

TEST_F(TRegistryTest, StringsRoundTripAndAMissingOneReadsEmpty) {
    ASSERT_TRUE(reg.OpenKey("Strings", true));
    EXPECT_EQ(reg.ReadString("Missing"), "");
    EXPECT_FALSE(reg.ValueExists("Missing"));
    reg.WriteString("Empty", "");
    EXPECT_TRUE(reg.ValueExists("EMPTY"));
    EXPECT_EQ(reg.ReadString("Empty"), "");
    reg.WriteString("Text", "C:\\Data\\Résumé.ini");
    EXPECT_EQ(reg.ReadString("text"), "C:\\Data\\Résumé.ini");
    reg.WriteExpandString("Expand", "%HOME%\\x");
    EXPECT_EQ(reg.ReadString("Expand"), "%HOME%\\x");

    DWORD type = 0;
    reg::Key key;
    ASSERT_EQ(key.open(HKEY_CURRENT_USER, "Strings"), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryValueEx(key.get(), "Expand", &type, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_EXPAND_SZ);
    ASSERT_EQ(RegQueryValueEx(key.get(), "Text", &type, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
}

TEST_F(TRegistryTest, IntegersAreSignedDwords) {
    ASSERT_TRUE(reg.OpenKey("Numbers", true));
    for (const int32_t value :
         {0, 1, -1, -5, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        reg.WriteInteger("V", value);
        EXPECT_EQ(reg.ReadInteger("V"), value);
    }
    reg.WriteInteger("Minus5", -5);
    reg::Key key;
    ASSERT_EQ(key.open(HKEY_CURRENT_USER, "Numbers"), ERROR_SUCCESS);
    DWORD stored = 0;
    ASSERT_EQ(reg::getDword(key.get(), "Minus5", &stored), ERROR_SUCCESS);
    EXPECT_EQ(stored, 0xFFFFFFFBu);
}

TEST_F(TRegistryTest, BoolsAreIntegersOneAndZero) {
    ASSERT_TRUE(reg.OpenKey("Flags", true));
    reg.WriteBool("On", true);
    reg.WriteBool("Off", false);
    EXPECT_TRUE(reg.ReadBool("On"));
    EXPECT_FALSE(reg.ReadBool("Off"));
    EXPECT_EQ(reg.ReadInteger("On"), 1);
    reg.WriteInteger("Minus", -1);
    EXPECT_TRUE(reg.ReadBool("Minus"));
}

TEST_F(TRegistryTest, FloatsAreEightBytesOfBinary) {
    ASSERT_TRUE(reg.OpenKey("Floats", true));
    for (const double value : {0.0, -1.5, 21.166, 1e-300, std::numeric_limits<double>::max()}) {
        reg.WriteFloat("V", value);
        EXPECT_EQ(reg.ReadFloat("V"), value);
    }
    reg.WriteFloat("Pi", 3.25);
    const Bytes stored = reg.ReadBinaryData("Pi");
    ASSERT_EQ(stored.size(), 8u);
    double value = 0;
    std::memcpy(&value, stored.data(), 8);
    EXPECT_EQ(value, 3.25);
}

TEST_F(TRegistryTest, BinaryDataKeepsZeroBytesAndAMissingValueReadsEmpty) {
    ASSERT_TRUE(reg.OpenKey("Binary", true));
    EXPECT_TRUE(reg.ReadBinaryData("Missing").empty());
    const Bytes data = {0, 0, 7, 0, 255, 0};
    reg.WriteBinaryData("Data", data);
    EXPECT_EQ(reg.ReadBinaryData("DATA"), data);
    reg.WriteBinaryData("Nothing", {});
    EXPECT_TRUE(reg.ValueExists("Nothing"));
    EXPECT_TRUE(reg.ReadBinaryData("Nothing").empty());
}

TEST_F(TRegistryTest, ReadsOfTheWrongTypeRaise) {
    ASSERT_TRUE(reg.OpenKey("Types", true));
    reg.WriteString("Text", "12");
    reg.WriteInteger("Number", 12);
    reg.WriteBinaryData("Short", Bytes{1, 2, 3, 4});
    reg.WriteFloat("Float", 1.0);
    struct Case {
        const char* what;
        std::function<void()> read;
        std::string message;
    };
    const Case cases[] = {
        {"string of integer", [&] { reg.ReadString("Number"); }, "Invalid data type for 'Number'"},
        {"string of binary", [&] { reg.ReadString("Float"); }, "Invalid data type for 'Float'"},
        {"integer of text", [&] { reg.ReadInteger("Text"); }, "Invalid data type for 'Text'"},
        {"integer of binary", [&] { reg.ReadInteger("Short"); }, "Invalid data type for 'Short'"},
        {"bool of text", [&] { reg.ReadBool("Text"); }, "Invalid data type for 'Text'"},
        {"float of integer", [&] { reg.ReadFloat("Number"); }, "Invalid data type for 'Number'"},
        {"float of 4 bytes", [&] { reg.ReadFloat("Short"); }, "Invalid data type for 'Short'"},
        {"binary of text", [&] { reg.ReadBinaryData("Text"); }, "Invalid data type for 'Text'"},
        {"binary of integer", [&] { reg.ReadBinaryData("Number"); },
         "Invalid data type for 'Number'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(messageOf(c.read), c.message) << c.what;
}

TEST_F(TRegistryTest, MissingNumbersRaise) {
    ASSERT_TRUE(reg.OpenKey("Types", true));
    struct Case {
        const char* what;
        std::function<void()> read;
    };
    const Case cases[] = {
        {"integer", [&] { reg.ReadInteger("Missing"); }},
        {"bool", [&] { reg.ReadBool("Missing"); }},
        {"float", [&] { reg.ReadFloat("Missing"); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(messageOf(c.read), "Failed to get data for 'Missing'") << c.what;
}

TEST_F(TRegistryTest, WithoutACurrentKeyReadsFailAndWritesRaise) {
    EXPECT_EQ(reg.ReadString("V"), "");
    EXPECT_FALSE(reg.ValueExists("V"));
    EXPECT_TRUE(reg.GetKeyNames().empty());
    EXPECT_TRUE(reg.GetValueNames().empty());
    EXPECT_FALSE(reg.HasSubKeys());
    EXPECT_EQ(messageOf([&] { reg.WriteString("V", "v"); }), "Failed to set data for 'V'");
    EXPECT_EQ(messageOf([&] { reg.ReadInteger("V"); }), "Failed to get data for 'V'");
}

TEST_F(TRegistryTest, NamesOfSubKeysAndValues) {
    ASSERT_TRUE(reg.OpenKey("Parent\\beta", true));
    ASSERT_TRUE(reg.OpenKey("\\Parent\\Alpha\\Deeper", true));
    ASSERT_TRUE(reg.OpenKey("\\Parent", false));
    EXPECT_TRUE(reg.HasSubKeys());
    reg.WriteString("Second", "");
    reg.WriteInteger("First", 1);
    EXPECT_EQ(reg.GetKeyNames(), (Names{"Alpha", "beta"}));
    EXPECT_EQ(reg.GetValueNames(), (Names{"Second", "First"}));
    ASSERT_TRUE(reg.OpenKey("beta", false));
    EXPECT_FALSE(reg.HasSubKeys());
}

TEST_F(TRegistryTest, DeleteKeyRemovesTheWholeTree) {
    ASSERT_TRUE(reg.OpenKey("Software\\Norvane\\Tree\\Branch\\Leaf", true));
    reg.WriteString("V", "v");
    ASSERT_TRUE(reg.OpenKey("\\Software\\Norvane", false));
    EXPECT_TRUE(reg.DeleteKey("Tree")); // relative, with subkeys
    EXPECT_FALSE(reg.KeyExists("Tree"));
    EXPECT_FALSE(reg.DeleteKey("Tree"));

    ASSERT_TRUE(reg.OpenKey("\\Other\\Sub", true));
    EXPECT_TRUE(reg.DeleteKey("\\Other")); // absolute
    EXPECT_FALSE(reg.KeyExists("\\Other"));
    EXPECT_TRUE(reg.KeyExists("\\Software\\Norvane"));
}

TEST_F(TRegistryTest, DeleteKeyWithAnEmptyPathDeletesNothing) {
    ASSERT_TRUE(reg.OpenKey("Keep\\Child", true));
    ASSERT_TRUE(reg.OpenKey("\\Keep", false));
    EXPECT_FALSE(reg.DeleteKey(""));
    EXPECT_FALSE(reg.DeleteKey("\\"));
    EXPECT_TRUE(reg.KeyExists("\\Keep\\Child"));
}

TEST_F(TRegistryTest, DeleteValueRemovesOneValue) {
    ASSERT_TRUE(reg.OpenKey("Values", true));
    reg.WriteString("Keep", "k");
    reg.WriteString("Drop", "d");
    EXPECT_TRUE(reg.DeleteValue("drop"));
    EXPECT_FALSE(reg.DeleteValue("Drop"));
    EXPECT_EQ(reg.GetValueNames(), Names{"Keep"});
}

} // namespace
