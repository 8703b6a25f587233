// The V1 curves' set-up records and the slope and intercept table in a registry of the test's
// own: defaults, round trips, the loader's refusals, and the table's messages.
#include "VtSetup/calibration/V1SlopeInterceptTable.h"
#include "VtSetup/calibration/V1TestParams.h"
#include "common/Exception.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace vtsetup;

class V1StorageTest : public ::testing::Test {
protected:
    void storeSetupText(const std::string& name, const std::string& text) {
        reg::Key key;
        ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, SetupKeyPath), ERROR_SUCCESS);
        ASSERT_EQ(reg::setString(key.get(), name, text), ERROR_SUCCESS);
    }
    std::string configurationText(const std::string& name) {
        reg::Key key;
        std::string text;
        EXPECT_EQ(key.open(HKEY_LOCAL_MACHINE, ConfigurationKeyPath), ERROR_SUCCESS);
        EXPECT_EQ(reg::getString(key.get(), name, &text), ERROR_SUCCESS) << name;
        return text;
    }
    void storeConfigurationText(const std::string& name, const std::string& text) {
        reg::Key key;
        ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, ConfigurationKeyPath), ERROR_SUCCESS);
        ASSERT_EQ(reg::setString(key.get(), name, text), ERROR_SUCCESS);
    }
    // The message LoadV1Params throws, or empty when it throws none.
    static std::string loadFailure(V1TestParamSet& params) {
        try {
            LoadV1Params(params);
        } catch (const Exception& e) {
            return e.what();
        }
        return {};
    }

    testsupport::ScopedRegistry m_registry;
};

TEST_F(V1StorageTest, SavedRecordsLoadBackAndReadAsDocumented) {
    V1TestParamSet params = DefaultV1Params();
    params[3] = {true, 932.5, 210.25, 355.5, 2.5, 7};
    SaveV1Params(params);
    reg::Key key;
    ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, SetupKeyPath), ERROR_SUCCESS);
    std::string text;
    ASSERT_EQ(reg::getString(key.get(), "ParamsRes1Low", &text), ERROR_SUCCESS);
    EXPECT_EQ(text, "0,84,700,875,25,30");
    ASSERT_EQ(reg::getString(key.get(), "ParamsRes2High", &text), ERROR_SUCCESS);
    EXPECT_EQ(text, "1,932.5,210.25,355.5,2.5,7");
    ASSERT_EQ(reg::getString(key.get(), "ParamsRes4High", &text), ERROR_SUCCESS);
    EXPECT_EQ(text, "1,1100,250,420,10,10");

    V1TestParamSet loaded{};
    EXPECT_EQ(loadFailure(loaded), "");
    for (int k = 0; k < V1CurveCount; ++k) {
        const auto& a = loaded[std::size_t(k)];
        const auto& b = params[std::size_t(k)];
        EXPECT_EQ(a.Include, b.Include) << k;
        EXPECT_EQ(a.TestBe, b.TestBe) << k;
        EXPECT_EQ(a.V1Start, b.V1Start) << k;
        EXPECT_EQ(a.V1End, b.V1End) << k;
        EXPECT_EQ(a.V1Step, b.V1Step) << k;
        EXPECT_EQ(a.SecsPerStep, b.SecsPerStep) << k;
    }
}

TEST_F(V1StorageTest, AMissingKeyThrowsAndChangesNothing) {
    V1TestParamSet params = DefaultV1Params();
    EXPECT_EQ(loadFailure(params),
              "VeltroSetup Loading V1 Curve Params: Error opening stored values in registry");
    EXPECT_EQ(params[6].V1End, 1100);
}

TEST_F(V1StorageTest, TheLoaderRefusesBadRecordsAndKeepsTheirDefaults) {
    SaveV1Params(DefaultV1Params());
    storeSetupText("ParamsRes1Low", "1,84,700");              // three fields
    storeSetupText("ParamsRes1High", "7,1100,180,320,10,30"); // any non-zero Include is true
    storeSetupText("ParamsRes2Low", "1,1100.5,-1,925,25,15"); // two numbers out of bounds
    storeSetupText("ParamsRes2High", "0,1100,200,350,10,15"); // 1100 itself is allowed
    {
        reg::Key key;
        ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, SetupKeyPath, KEY_ALL_ACCESS), ERROR_SUCCESS);
        ASSERT_EQ(RegDeleteValue(key.get(), "ParamsRes3Low"), ERROR_SUCCESS);
    }
    V1TestParamSet params = DefaultV1Params();
    params[0].TestBe = 1; // what the caller had stays where the record is refused
    params[1].Include = false;
    EXPECT_EQ(loadFailure(params),
              "VeltroSetup: errors loading parameters for V1 curves\n"
              "Error interpreting registry value ParamsRes1Low; "
              "Value out of bounds in registry value ParamsRes2Low; "
              "Value out of bounds in registry value ParamsRes2Low; "
              "Unable to read value named ParamsRes3Low: The system cannot find the file "
              "specified.; ");
    EXPECT_EQ(params[0].TestBe, 1);
    EXPECT_TRUE(params[1].Include);
    EXPECT_EQ(params[2].TestBe, 84);
    EXPECT_EQ(params[3].TestBe, 1100);
    EXPECT_EQ(params[7].V1Start, 250) << "the records after a problem are still loaded";
}

TEST_F(V1StorageTest, TheTableReadsItsDefaultsWithTenLinesOnAFreshInstallation) {
    {
        reg::Key key;
        ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, ConfigurationKeyPath), ERROR_SUCCESS);
    }
    const V1SlopeInterceptTable table;
    ASSERT_EQ(table.ReadMessages().size(), 10u);
    EXPECT_EQ(table.ReadMessages()[0],
              "Error reading registry value V1SlopeRes1: The system cannot find the file "
              "specified.");
    EXPECT_EQ(table.ReadMessages()[9],
              "Error reading registry value V1OffsetRes5: The system cannot find the file "
              "specified.");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(table.Slope(i), 0.5);
        EXPECT_EQ(table.Offset(i), 100.0);
    }
}

TEST_F(V1StorageTest, TheTableWritesSixDecimalsAndReadsThemBack) {
    storeConfigurationText("V1SlopeRes3", "0.492126");
    storeConfigurationText("V1OffsetRes3", "142.721457 volts");
    storeConfigurationText("V1SlopeRes5", "no number");
    V1SlopeInterceptTable table;
    EXPECT_EQ(table.Slope(2), 0.492126);
    EXPECT_EQ(table.Offset(2), 142.721457) << "the leading number";
    EXPECT_EQ(table.Slope(4), 0.0) << "a text without a number reads as 0";
    table.SetSlope(0, 0.5);
    table.SetOffset(0, 60.25);
    table.SetSlope(4, 0.423228);
    table.Write();
    EXPECT_TRUE(table.WriteMessages().empty());
    EXPECT_EQ(configurationText("V1SlopeRes1"), "0.500000");
    EXPECT_EQ(configurationText("V1OffsetRes1"), "60.250000");
    EXPECT_EQ(configurationText("V1SlopeRes5"), "0.423228");
    V1SlopeInterceptTable again;
    EXPECT_EQ(again.Offset(0), 60.25);
    EXPECT_EQ(again.Slope(4), 0.423228);
}

TEST_F(V1StorageTest, IndicesOutsideTheTableGiveDefaultsOrThrow) {
    storeConfigurationText("V1SlopeRes1", "1");
    V1SlopeInterceptTable table;
    EXPECT_EQ(table.Slope(5), 0.5);
    EXPECT_EQ(table.Offset(-1), 100.0);
    EXPECT_THROW(table.SetSlope(5, 1.0), Exception);
    EXPECT_THROW(table.SetOffset(-1, 1.0), Exception);
}

TEST_F(V1StorageTest, AMissingConfigurationKeyKeepsTheValuesAndSaysSo) {
    V1SlopeInterceptTable table;
    ASSERT_EQ(table.ReadMessages().size(), 1u);
    EXPECT_EQ(table.ReadMessages()[0],
              "Error opening registry key SOFTWARE\\Norvane\\Veltro\\Configuration: The system "
              "cannot find the file specified.");
    EXPECT_EQ(table.Slope(1), 0.5);
    table.Write();
    EXPECT_EQ(table.WriteMessages().size(), 1u);
}

} // namespace
