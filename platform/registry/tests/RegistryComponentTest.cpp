// The registry object of the viewer's tools: keys opened and created, values as texts, failures
// raised with their text; and the folder of a path.
#include "platform/registry/RegistryComponent.h"

#include "platform/registry/ERegistryException.h"
#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>

namespace {

class RegistryComponentTest : public ::testing::Test {
protected:
    RegistryComponentTest() {
        reg::Key installed;
        EXPECT_EQ(installed.create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Norvane\\Veltro"), ERROR_SUCCESS);
    }
    testsupport::ScopedRegistry m_registry;
};

TEST_F(RegistryComponentTest, ValuesAreTextsAndAMissingOneIsEmpty) {
    reg::RegistryObject registry;
    registry.OpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Norvane\\Veltro");
    registry.CreateSubKey("Configuration");
    registry.OpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Norvane\\Veltro\\Configuration");
    EXPECT_EQ(registry.ReadValue("Resample"), "");
    registry.WriteValue("1", "Resample");
    registry.WriteValue("0.25", "Resample");
    EXPECT_EQ(registry.ReadValue("Resample"), "0.25") << "the data is replaced";
    EXPECT_EQ(registry.GetValue("Resample"), "0.25");
    EXPECT_THROW(registry.GetValue("Institution"), ERegistryException) << "a missing value";

    reg::RegistryObject again; // a second object sees the same store
    again.OpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Norvane\\Veltro");
    again.CreateSubKey("Configuration"); // exists: left unchanged
    again.OpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Norvane\\Veltro\\Configuration");
    EXPECT_EQ(again.ReadValue("Resample"), "0.25");
}

TEST_F(RegistryComponentTest, FailuresAreRaisedWithTheirText) {
    reg::RegistryObject registry;
    EXPECT_THROW(registry.ReadValue("EndPointAvg"), ERegistryException) << "no key open";
    try {
        registry.OpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Norvane\\Missing");
        ADD_FAILURE() << "a missing key opened";
    } catch (const ERegistryException& e) {
        EXPECT_NE(std::string(e.what()).find("SOFTWARE\\Norvane\\Missing"), std::string::npos)
            << e.what();
    }
}

TEST(FolderOf, IsThePartBeforeTheLastSeparator) {
    struct Case {
        const char* path;
        const char* folder;
    };
    for (const Case& c : {Case{"C:\\Data\\Projects\\proj.mdb", "C:\\Data\\Projects"},
                          Case{"/data/projects/proj.mdb", "/data/projects"},
                          Case{"C:\\Data/mixed\\x.mdb", "C:\\Data/mixed"}, Case{"proj.mdb", ""}})
        EXPECT_EQ(reg::FolderOf(c.path), c.folder) << c.path;
}

} // namespace
