#include "VeltroCyUsbController/ParameterTable.h"

#include "platform/com/CaseInsensitive.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using namespace veltro;

TEST(ParameterTableTest, TheBlockHasOneRowPerValueNameInItsOrder) {
    const auto& rows = ParameterTable();
    EXPECT_EQ(LegacyDriverRows().size(), 12u);
    EXPECT_EQ(ConfigurationRows().size(), 48u);
    EXPECT_EQ(ConfigurationPathRows().size(), 3u);
    EXPECT_EQ(DetectorRows().size(), 5u);
    ASSERT_EQ(rows.size(), 68u);
    std::set<std::string> folded;
    for (const TParameterRow& row : rows) {
        std::string name;
        for (const char ch : row.ValueName)
            name += char(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(folded.insert(name).second) << row.ValueName << " has two rows";
    }
    EXPECT_EQ(rows.front().ValueName, "BufferMemoryType");
    EXPECT_EQ(rows[11].ValueName, "MsResSettleTime");
    EXPECT_EQ(rows[12].ValueName, "DetWidthRes1");
    EXPECT_EQ(rows[52].ValueName, "Cal_V1_8701");
    EXPECT_EQ(rows[52].DosName, "cal_V1_8701");
    EXPECT_EQ(rows[53].ValueName, "DetectorGateLeft");
    EXPECT_EQ(rows[59].ValueName, "UnscannedRecoveryWriteEveryNReads");
    EXPECT_EQ(rows[63].ValueName, "DetConstantsRes1");
    EXPECT_EQ(rows[63].Key, BlockKey::Detector);
    EXPECT_EQ(rows.back().Note, "Det coefficients for res 5, comma separated text");
    EXPECT_STREQ(KeyPathOf(rows[0].Key),
                 "\\SYSTEM\\CurrentControlSet\\Services\\Ridezo\\Ridezo0\\Parameters");
}

TEST(ParameterTableTest, RowsAreFoundByNameWithoutRegardToCase) {
    const TParameterRow* signature = FindParameterRow("Signaturefilepath");
    ASSERT_NE(signature, nullptr);
    EXPECT_EQ(signature->ValueName, "SignatureFilePath");
    EXPECT_EQ(signature->DosName, "");
    EXPECT_EQ(FindParameterRow("ReferenceEnergy")->DosName, "not in DOS version");
    EXPECT_EQ(FindParameterRow("DetectorGateLeft")->Kind, ValueKind::Dword);
    EXPECT_EQ(FindParameterRow("AxisX"), nullptr);
}

TEST(ParameterTableTest, DefaultsComeFromTheRecordOrTheValueName) {
    TInstrumentConstants builtIn;
    struct Case {
        const char* name;
        TParameterDefault expected;
    };
    const Case cases[] = {
        {"BufferMemoryType", std::string("2412")},
        {"InterruptNumber", 10},
        {"GPIO14Base", 768},
        {"SpotType", 0},
        {"Ctl13Null", 16},
        {"SupplyType", 0},
        {"MsResSettleTime", 12000},
        {"DetWidthRes1", std::string("3.641179")},
        {"PassEvRes2", std::string("59.707473")},
        {"V1OffsetRes4", std::string("217.363701")},
        {"DeltaEvSpot5", std::string("0.000000")},
        {"XyzMotorsOn", 0},
        {"ZCode", 1109},
        {"Cal_V0_1500_8724", std::string("163.900000")},
        {"Cal_V1_8701", std::string("40.000000")},
        {"DetectorGateRight", 128},
        {"ReferenceEnergy", std::string("1486.600000")},
        {"UnscannedRecoveryWriteEveryNReads", 50},
        {"SignatureFilePath", std::string()},
        {"InterfaceType", 0},
        {"DetConstantsRes1", std::string("0,0,0.0284467122130491")},
        {"DetConstantsRes2", std::string("0,0,0.0389991979249777")},
        {"DetConstantsRes3", std::string("0,0,0.11953125")},
        {"DetConstantsRes4", std::string("0,0,0.16796875")},
        {"DetConstantsRes5", std::string("0,0,0.011328125")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DefaultOfRow(*FindParameterRow(c.name), builtIn), c.expected);
    }
    // A loaded record gives its values: the width, not a value read in the same pass.
    TInstrumentConstants loaded;
    loaded.DetWidthRes[0] = 12.8;
    loaded.ReferenceEnergy = 1253.6;
    EXPECT_EQ(DefaultOfRow(*FindParameterRow("DetConstantsRes1"), loaded),
              TParameterDefault(std::string("0,0,0.1")));
    EXPECT_EQ(DefaultOfRow(*FindParameterRow("ReferenceEnergy"), loaded),
              TParameterDefault(std::string("1253.600000")));
}

} // namespace
