// The detector initialisation against a registry of the test's own: what it reads, what it lists
// as missing, the signature, the recovery path and the coefficients.
#include "VeltroCyUsbController/DetectorRegistry.h"

#include "VeltroCyUsbController/CfgMissingDlg.h"
#include "VeltroCyUsbController/InstrumentConstants.h"
#include "VeltroCyUsbController/ParameterTable.h"
#include "platform/registry/Registry.h"
#include "platform/registry/TRegistry.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace {

using namespace veltro;
namespace fs = std::filesystem;

// Records the dialogs the initialisation shows, pressing OK at once.
class RecordingHost : public TCfgMissingDlgHost {
public:
    void ShowModal(TCfgMissingDlg& dialog) override { shown.push_back(dialog.Lines()); }
    std::vector<std::vector<std::string>> shown;
};

class DetectorRegistryTest : public ::testing::Test {
protected:
    DetectorRegistryTest() {
        ::setenv("XDG_DATA_HOME", (m_dir / "data").c_str(), 1);
        SetInstrumentConstants(TInstrumentConstants{});
        setCfgMissingDlgHost(m_host);
    }
    ~DetectorRegistryTest() override {
        setCfgMissingDlgHost(nullptr);
        ::unsetenv("XDG_DATA_HOME");
    }

    // Writes every row of the block with its built-in default, as a first run does.
    void writeDefaults() {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        for (const TParameterRow& row : ParameterTable()) {
            registry.OpenKey(KeyPathOf(row.Key), true);
            const TParameterDefault value = DefaultOfRow(row, TInstrumentConstants{});
            if (row.Kind == ValueKind::Dword)
                registry.WriteInteger(row.ValueName, std::get<int32_t>(value));
            else if (const auto* text = std::get_if<std::string>(&value))
                registry.WriteString(row.ValueName, *text);
            else
                registry.WriteString(row.ValueName, std::to_string(std::get<int32_t>(value)));
        }
    }
    void setText(const char* key, const std::string& name, const std::string& value) {
        reg::Key k;
        k.create(HKEY_LOCAL_MACHINE, key);
        reg::setString(k.get(), name, value);
    }
    void setDword(const char* key, const std::string& name, DWORD value) {
        reg::Key k;
        k.create(HKEY_LOCAL_MACHINE, key);
        reg::setDword(k.get(), name, value);
    }
    std::string signatureFile(int count) {
        const fs::path path = m_dir / ("sig" + std::to_string(count) + ".txt");
        std::ofstream out(path);
        for (int i = 0; i < count; ++i)
            out << (i + 1) * 0.5 << (i % 10 == 9 ? "\n" : " ");
        return path.string();
    }
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (const ui::Question& q : m_boxes->questions())
            texts.push_back(q.text);
        return texts;
    }

    testsupport::ScopedRegistry m_registry;
    testsupport::TempDir m_dir;
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_boxes};
    std::shared_ptr<RecordingHost> m_host = std::make_shared<RecordingHost>();
};

TEST_F(DetectorRegistryTest, AnEmptyRegistryKeepsTheBuiltInValuesAndListsThem) {
    InitializeFromRegistry(false);
    ASSERT_EQ(m_host->shown.size(), 1u);
    const auto& lines = m_host->shown[0];
    ASSERT_EQ(lines.size(), 4u + 25 + 2 + 5 + 1 + 6 + 3);
    EXPECT_EQ(lines[0], "Spot_type,      SpotType,      0");
    EXPECT_EQ(lines[3], "res_settle_time,      MsResSettleTime,      12000");
    EXPECT_EQ(lines[4], "V1_offset_res1,      V1OffsetRes1,      60.500000");
    EXPECT_EQ(lines[29], "cal_v0_8701,      Cal_V0_8701,      40.000000");
    EXPECT_EQ(lines[30], "cal_V1_8701,      Cal_V1_8701,      40.000000");
    EXPECT_EQ(lines[36], "not in DOS version,      ReferenceEnergy,      1486.600000");
    EXPECT_EQ(lines[lines.size() - 3], std::string(42, '-'));
    EXPECT_EQ(lines[lines.size() - 2], "Missing Name: SignatureFilePath");
    EXPECT_EQ(lines.back(), "Failure to load signature file");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Detector coefficient information missing "
                                                   "from the registry\nUsing Defaults"});

    const TInstrumentConstants c = InstrumentConstants();
    EXPECT_EQ(c.MsResSettleTime, 12000);
    EXPECT_EQ(c.DetWidthRes[3], 21.5);
    EXPECT_EQ(c.detector_signature[0], 1.0);
    EXPECT_EQ(c.detector_signature[127], 1.0);
    EXPECT_EQ(CoefficientTable()[2], (TCoefficientRow{0, 0, 15.3 / 128}));
    EXPECT_TRUE(ConstantsLoaded());
}

TEST_F(DetectorRegistryTest, AFullBlockLoadsWithoutADialog) {
    writeDefaults();
    setText(ConfigurationBlockKeyPath, "SignatureFilePath", signatureFile(128));
    setText(ConfigurationBlockKeyPath, "V1SlopeRes2", "0.25");
    setText(ConfigurationBlockKeyPath, "Cal_v1_8701", "41.5"); // the other DOS spelling
    setDword(LegacyDriverKeyPath, "MsResSettleTime", 100);
    InitializeFromRegistry(false);
    EXPECT_TRUE(m_host->shown.empty());
    EXPECT_TRUE(boxTexts().empty());
    const TInstrumentConstants c = InstrumentConstants();
    EXPECT_EQ(c.V1SlopeRes[1], 0.25);
    EXPECT_EQ(c.Cal_V1_8701, 41.5);
    EXPECT_EQ(c.MsResSettleTime, 100);
    EXPECT_EQ(c.detector_signature[127], 0.5); // the first number is channel 127's
    EXPECT_EQ(c.detector_signature[0], 64.0);
    EXPECT_TRUE(ConstantsLoaded());
}

TEST_F(DetectorRegistryTest, ValuesOfTheOtherKindAreListedAndKeepTheirValues) {
    writeDefaults();
    setText(ConfigurationBlockKeyPath, "SignatureFilePath", signatureFile(128));
    setDword(ConfigurationBlockKeyPath, "PassEvRes5", 20);  // a DWORD where text is expected
    setText(LegacyDriverKeyPath, "MsResSettleTime", "100"); // text where a DWORD is expected
    InitializeFromRegistry(false);
    ASSERT_EQ(m_host->shown.size(), 1u);
    EXPECT_EQ(m_host->shown[0],
              (std::vector<std::string>{"res_settle_time,      MsResSettleTime,      12000",
                                        "pass_ev_res5,      PassEvRes5,      16.000000",
                                        std::string(42, '-')})); // the recovery path is default
    const TInstrumentConstants c = InstrumentConstants();
    EXPECT_EQ(c.MsResSettleTime, 12000);
    EXPECT_EQ(c.PassEvRes[4], 16.0);
    EXPECT_EQ(c.detector_signature[127], 0.5);
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(DetectorRegistryTest, TheSupplyTypeChoosesTheCalibrationsRead) {
    writeDefaults();
    setText(ConfigurationBlockKeyPath, "SignatureFilePath", signatureFile(128));
    setDword(LegacyDriverKeyPath, "SupplyType", 1);
    setText(ConfigurationBlockKeyPath, "Cal_V0_8701", "99");
    setText(ConfigurationBlockKeyPath, "Cal_V1_8701", "98");
    setText(ConfigurationBlockKeyPath, "Cal_V0_300_8724", "641.5");
    setText(ConfigurationBlockKeyPath, "DetectorGateLeft", "4"); // text: listed, value kept
    InitializeFromRegistry(false);
    const TInstrumentConstants c = InstrumentConstants();
    EXPECT_EQ(c.SupplyType, 1);
    EXPECT_EQ(c.Cal_V0_300_8724, 641.5);
    EXPECT_EQ(c.Cal_V0_8701, 40);
    EXPECT_EQ(c.Cal_V1_8701, 40);
    EXPECT_EQ(c.DetectorGateLeft, 0);
    ASSERT_EQ(m_host->shown.size(), 1u);
    EXPECT_EQ(m_host->shown[0],
              (std::vector<std::string>{"gate_left,      DetectorGateLeft,      0",
                                        std::string(42, '-')}));
}

TEST_F(DetectorRegistryTest, SignatureFilesOfTheWrongLengthLeaveAllFactorsOne) {
    writeDefaults();
    for (const int count : {127, 129}) {
        SCOPED_TRACE(count);
        m_host->shown.clear();
        setText(ConfigurationBlockKeyPath, "SignatureFilePath", signatureFile(count));
        InitializeFromRegistry(false);
        const TInstrumentConstants c = InstrumentConstants();
        EXPECT_EQ(c.detector_signature[127], 1.0);
        EXPECT_EQ(c.detector_signature[1], 1.0); // the numbers read before are undone
        ASSERT_EQ(m_host->shown.size(), 1u);
        EXPECT_EQ(m_host->shown[0], (std::vector<std::string>{std::string(42, '-'),
                                                              "Failure to load signature file"}));
    }
}

TEST_F(DetectorRegistryTest, SignatureFilesThatCannotBeTrustedAreNotLoaded) {
    writeDefaults();
    std::string good;
    for (int i = 0; i < 128; ++i)
        good += std::to_string((i + 1) * 0.5) + (i % 10 == 9 ? "\n" : " ");
    const auto withFirst = [&](const std::string& first) {
        return first + good.substr(good.find(' '));
    };
    const fs::path fifo = m_dir / "sig.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(m_dir / "sig.folder");
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"nan", withFirst("nan")},
        {"NaN inside", withFirst(good.substr(0, good.find(' ')) + " NaN")},
        {"infinity", withFirst("inf")},
        {"overflow", withFirst("1e400")},
        {"negative", withFirst("-0.5")},
        {"zero", withFirst("0")},
        {"trailing text", good + "end\n"},
        {"trailing number", good + "7\n"},
        {"number with a tail", withFirst("0.5x")},
        {"a FIFO", std::nullopt},
        {"a folder", std::nullopt},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        std::string path;
        if (text) {
            path = (m_dir / "sig-case.txt").string();
            std::ofstream(path, std::ios::trunc) << *text;
        } else {
            path = (std::string(name) == "a FIFO" ? fifo : m_dir / "sig.folder").string();
        }
        setText(ConfigurationBlockKeyPath, "SignatureFilePath", signatureFile(128));
        InitializeFromRegistry(true);
        ASSERT_EQ(InstrumentConstants().detector_signature[127], 0.5);
        m_host->shown.clear();
        setText(ConfigurationBlockKeyPath, "SignatureFilePath", path);
        InitializeFromRegistry(false); // a FIFO must not block it
        const TInstrumentConstants c = InstrumentConstants();
        for (const double factor : c.detector_signature)
            ASSERT_EQ(factor, 1.0);
        ASSERT_EQ(m_host->shown.size(), 1u);
        EXPECT_EQ(m_host->shown[0].back(), "Failure to load signature file");
    }
    // White space of any kind around the numbers is no trailing data.
    std::ofstream(m_dir / "sig-case.txt", std::ios::trunc) << "\t\n " << good << " \r\n\n";
    setText(ConfigurationBlockKeyPath, "SignatureFilePath", (m_dir / "sig-case.txt").string());
    m_host->shown.clear();
    InitializeFromRegistry(false);
    EXPECT_TRUE(m_host->shown.empty());
    EXPECT_EQ(InstrumentConstants().detector_signature[0], 64.0);
}

TEST_F(DetectorRegistryTest, SilentLoadsShowNoDialogButTheCoefficientBox) {
    InitializeFromRegistry(true);
    EXPECT_TRUE(m_host->shown.empty());
    EXPECT_EQ(m_boxes->questions().size(), 1u);
}

TEST_F(DetectorRegistryTest, TheDefaultRecoveryFileLiesInTheUsersPrivateFolder) {
    struct Case {
        std::string configured;
        bool used;
    };
    const fs::path existing = m_dir / "existing.dat";
    std::ofstream(existing) << "x";
    const fs::path link = m_dir / "link.dat";
    fs::create_symlink(existing, link);
    const fs::path fresh = m_dir / "new" / "folder" / "recovery.dat";
    const Case cases[] = {
        {existing.string(), true},
        {fresh.string(), true},
        {(m_dir / "folder").string() + "/", false},
        {link.string(), false},
        {"", false},
        {"/" + std::string(300, 'x') + ".dat", false},
    };
    const std::string defaultPath = (m_dir / "data" / "veltro" / "_sp_rcv.dat").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        setText(ConfigurationBlockKeyPath, "RecoveryFilePath", c.configured);
        InitializeFromRegistry(true);
        EXPECT_EQ(InstrumentConstants().RecoveryFilePath, c.used ? c.configured : defaultPath);
    }
    EXPECT_FALSE(fs::exists(fresh)); // the test file is removed at once
    EXPECT_TRUE(fs::is_directory(fresh.parent_path()));
    EXPECT_EQ(fs::read_symlink(link), existing);
    struct stat info {};
    ASSERT_EQ(::lstat((m_dir / "data" / "veltro").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(DetectorRegistryTest, CoefficientTextsAreReadPartByPartAndWrittenBack) {
    TInstrumentConstants c;
    c.DetWidthRes[1] = 6.4;
    SetInstrumentConstants(c);
    setText(DetectorKeyPath, "DetConstantsRes1", "1,2,3");
    setText(DetectorKeyPath, "DetConstantsRes2", "1,x,3");
    setText(DetectorKeyPath, "DetConstantsRes3", "1e-7,,0.02,0.03");
    setText(DetectorKeyPath, "DetConstantsRes4", "0.5,0.25,0.125,99");
    setText(DetectorKeyPath, "DetConstantsRes5", "0.5");
    LoadDetectorCoefficients(false);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Errors in reading detector coefficients "
                                                   "\rfrom resolution settings 2,5\rUsing "
                                                   "defaults"});
    const TCoefficientTable table = CoefficientTable();
    EXPECT_EQ(table[0], (TCoefficientRow{1, 2, 3}));
    EXPECT_EQ(table[1], (TCoefficientRow{0, 0, 0.05}));
    EXPECT_EQ(table[2], (TCoefficientRow{1e-7, 0.02, 0.03}));
    EXPECT_EQ(table[3], (TCoefficientRow{0.5, 0.25, 0.125}));
    EXPECT_EQ(table[4], (TCoefficientRow{0, 0, 1.45 / 128}));

    WriteDetectorCoefficients();
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKeyReadOnly(DetectorKeyPath));
    EXPECT_EQ(registry.ReadString("DetConstantsRes2"), "0,0,0.05");
    EXPECT_EQ(registry.ReadString("DetConstantsRes3"), "1e-07,0.02,0.03");
    EXPECT_EQ(registry.ReadString("DetConstantsRes5"), "0,0,0.011328125");
}

} // namespace
