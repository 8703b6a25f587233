#include "capture/globals/GlobalDeclares.h"

#include "capture/globals/RegistryAccess.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace GlobalDeclares;

class RegistryAccessTest : public ::testing::Test {
protected:
    // The text stored under the configuration key, none when the value is missing.
    std::optional<std::string> stored(const std::string& name) {
        reg::Key key;
        if (key.open(HKEY_LOCAL_MACHINE, ConfigurationKey) != ERROR_SUCCESS)
            return std::nullopt;
        std::string text;
        if (reg::getString(key.get(), name, &text) != ERROR_SUCCESS)
            return std::nullopt;
        return text;
    }
    void store(const std::string& name, const std::string& text) {
        reg::Key key;
        ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, ConfigurationKey), ERROR_SUCCESS);
        ASSERT_EQ(reg::setString(key.get(), name, text), ERROR_SUCCESS);
    }

    testsupport::ScopedRegistry m_registry;
};

TEST_F(RegistryAccessTest, AMissingValueIsWrittenWithItsDefaultAndThenReadBack) {
    EXPECT_EQ(GetRegSetting(ConfigurationKey, "DetWidthRes2", "8"), "8");
    EXPECT_EQ(stored("DetWidthRes2"), "8");
    store("DetWidthRes2", "8.5");
    EXPECT_EQ(GetRegSetting(ConfigurationKey, "DetWidthRes2", "8"), "8.5");
    EXPECT_EQ(stored("DetWidthRes2"), "8.5") << "a stored value is not written again";
}

TEST_F(RegistryAccessTest, AnEmptyValueCountsAsMissing) {
    store("DetectorGateRight", "");
    EXPECT_EQ(GetRegValue(ConfigurationKey, "DetectorGateRight", com::Variant("128")).toString(),
              "128");
    EXPECT_EQ(stored("DetectorGateRight"), "128");
}

TEST_F(RegistryAccessTest, AValueKeepsItsTypeWhenRead) {
    reg::Key key;
    ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, ConfigurationKey), ERROR_SUCCESS);
    ASSERT_EQ(reg::setDword(key.get(), "DetectorGateLeft", 20), ERROR_SUCCESS);
    const com::Variant value = GetRegValue(ConfigurationKey, "DetectorGateLeft", com::Variant("0"));
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.toLong(), 20);
    EXPECT_EQ(GetRegSetting(ConfigurationKey, "DetectorGateLeft", "0"), "20");
}

TEST_F(RegistryAccessTest, SetAndEnsureCreateWhatIsMissing) {
    SetRegSetting(ConfigurationKey, "Backup", "/data/p.mdb");
    EXPECT_EQ(stored("Backup"), "/data/p.mdb");
    EnsureRegKey("SOFTWARE\\Norvane\\Veltro", "ECPdefault");
    EnsureRegKey("SOFTWARE\\Norvane\\Veltro", "ECPdefault");
    reg::Key key;
    EXPECT_EQ(key.open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Norvane\\Veltro\\ECPdefault"), ERROR_SUCCESS);
}

TEST_F(RegistryAccessTest, AnUndoneChangeLeavesTheRegistryAsItWas) {
    store("Kept", "old");
    capture::RegistryChange change;
    change.Write(ConfigurationKey, "Kept", com::Variant("new"));
    change.Write(ConfigurationKey, "Added", com::Variant(LONG(7)));
    change.EnsureKey(ConfigurationKey, "Made\\Deeper");
    change.Write(std::string(ConfigurationKey) + "\\Made\\Deeper", "Inside", com::Variant("x"));
    EXPECT_EQ(stored("Kept"), "new");
    change.Undo();
    EXPECT_EQ(stored("Kept"), "old");
    EXPECT_EQ(stored("Added"), std::nullopt);
    reg::Key made;
    EXPECT_EQ(made.open(HKEY_LOCAL_MACHINE, std::string(ConfigurationKey) + "\\Made"),
              ERROR_FILE_NOT_FOUND)
        << "the keys it made are gone";
    EXPECT_EQ(stored("Kept"), "old") << "its own key stays";
}

} // namespace
