#include "VeltroCyUsbController/ParameterTable.h"

#include "platform/com/CaseInsensitive.h"

#include <charconv>
#include <utility>

namespace veltro {

namespace {

using Field = std::function<double(const TInstrumentConstants&)>;

constexpr const char* NotInDos = "not in DOS version";

TParameterRow row(BlockKey key, std::string dos, std::string name, ValueKind kind, Field field,
                  std::string note) {
    return {std::move(dos), std::move(name), kind, std::move(field), std::move(note), key};
}

// Five rows of one per-resolution (or per-spot) value: "<dos>1" .. "<dos>5", "<name>1" .. .
void addFive(std::vector<TParameterRow>& rows, const std::string& dos, const std::string& name,
             std::array<double, ResolutionCount> TInstrumentConstants::*field,
             const std::string& note) {
    for (int n = 1; n <= ResolutionCount; ++n)
        rows.push_back(row(
            BlockKey::Configuration, dos + std::to_string(n), name + std::to_string(n),
            ValueKind::Text,
            [field, n](const TInstrumentConstants& c) { return (c.*field)[std::size_t(n - 1)]; },
            note));
}

template <typename T> Field fieldOf(T TInstrumentConstants::*field) {
    return [field](const TInstrumentConstants& c) { return double(c.*field); };
}

std::vector<TParameterRow> legacyRows() {
    const auto legacy = [](std::string dos, std::string name, ValueKind kind, std::string note) {
        return row(BlockKey::LegacyDriver, std::move(dos), std::move(name), kind, nullptr,
                   std::move(note));
    };
    constexpr auto D = ValueKind::Dword;
    const std::string strobe = "Controls logic of strobe handshaking bit.";
    return {
        legacy("Buf_mem", "BufferMemoryType", ValueKind::Text,
               "Type of buffer memory board. Must be 2412."),
        legacy("Int_num", "InterruptNumber", D, "ISA interrupt number used by buffer memory board"),
        legacy("gpio12_port", "GPIO12Base", D,
               "IO Port used to communicate with the buffer memory board"),
        legacy("gpio13_port", "GPIO13Base", D,
               "IO Port used to communicate with the analyzer controller"),
        legacy("gpio14_port", "GPIO14Base", D, "IO Port used to set the accessory bits."),
        legacy("Spot_type", "SpotType", D, "Not used at present"),
        legacy("gpio12_cnul", "Ctl12Null", D, strobe),
        legacy("gpio13_cnul", "Ctl13Null", D, strobe),
        legacy("gpio14_cnul", "Ctl14Null", D, strobe),
        legacy("Supply_type", "SupplyType", D, "0=8701, 1=8701d, 2=8724"),
        legacy("Supply_range", "SupplyRange", D,
               "Applies to supply type 8724 only: 0=Range-1, 1=Range1, 2=Range2."),
        legacy("res_settle_time", "MsResSettleTime", D,
               "Settling time in milliseconds following a change of analyzer resolution"),
    };
}

std::vector<TParameterRow> configurationRows() {
    std::vector<TParameterRow> rows;
    const auto config = [&](std::string dos, std::string name, ValueKind kind, Field field,
                            std::string note) {
        rows.push_back(row(BlockKey::Configuration, std::move(dos), std::move(name), kind,
                           std::move(field), std::move(note)));
    };
    constexpr auto T = ValueKind::Text;
    constexpr auto D = ValueKind::Dword;
    using C = TInstrumentConstants;
    const std::string v1Note = "Used to calculate the V1 voltage as a function of analyzer Vr in "
                               "setups where it is controlled independently.";
    addFive(rows, "d_width_res", "DetWidthRes", &C::DetWidthRes,
            "If detector coefficients are missing, this value/128 is used as the linear "
            "detector coefficient.");
    addFive(rows, "pass_ev_res", "PassEvRes", &C::PassEvRes, "Not used at present time.");
    addFive(rows, "sens_ex_res", "SensitivityExpRes", &C::SensitivityExpRes,
            "Used in normalizing peak areas.");
    addFive(rows, "V1_offset_res", "V1OffsetRes", &C::V1OffsetRes, v1Note);
    addFive(rows, "V1_slope_res", "V1SlopeRes", &C::V1SlopeRes, v1Note);
    addFive(rows, "del_ev_spot", "DeltaEvSpot", &C::DeltaEvSpot,
            "Used in calculating Vr as a function of desired analyzer binding energy");
    config("xyz_motors_on", "XyzMotorsOn", D, nullptr, "Not used at present time.");
    config("r_motor_on", "RMotorOn", D, nullptr, "Not used at present time.");
    const std::string motorNote = "Determines GPIB device address for this motor.";
    config("r_code", "RCode", D, nullptr, motorNote);
    config("x_code", "XCode", D, nullptr, motorNote);
    config("y_code", "YCode", D, nullptr, motorNote);
    config("z_code", "ZCode", D, nullptr, motorNote);
    const std::string calNote = "Used to translate voltages to binary values for power supplies.";
    config("cal_v0_8701", "Cal_V0_8701", T, fieldOf(&C::Cal_V0_8701), calNote);
    config("cal_v0_300_8724", "Cal_V0_300_8724", T, fieldOf(&C::Cal_V0_300_8724), calNote);
    config("cal_v0_1500_8724", "Cal_V0_1500_8724", T, fieldOf(&C::Cal_V0_1500_8724), calNote);
    config("cal_v0_3000_8724", "Cal_V0_3000_8724", T, fieldOf(&C::Cal_V0_3000_8724), calNote);
    // One row for the focus supply's calibration (the DOS-era configuration spelt it
    // "cal_V1_8701" and "cal_v1_8701"; the registry value is one and the same).
    config("cal_V1_8701", "Cal_V1_8701", T, fieldOf(&C::Cal_V1_8701), calNote);
    const std::string gateNote = "Used to specify which detector channels to gate off if gating "
                                 "is enabled (true by default).";
    config("gate_left", "DetectorGateLeft", D, fieldOf(&C::DetectorGateLeft), gateNote);
    config("gate_right", "DetectorGateRight", D, fieldOf(&C::DetectorGateRight), gateNote);
    config(NotInDos, "ReferenceEnergy", T, fieldOf(&C::ReferenceEnergy),
           "Effective source photon energy.");
    config(NotInDos, "Dither", D, fieldOf(&C::Dither), "Enable dithering of detector.");
    config(NotInDos, "HLin", D, fieldOf(&C::HLin),
           "Enable linearization of detector energy resolution.");
    config(NotInDos, "Sig", D, fieldOf(&C::Sig), "Enable detector signature correction.");
    config(NotInDos, "UnscannedRecoveryWriteEveryNReads", D,
           fieldOf(&C::UnscannedRecoveryWriteEveryNReads),
           "When an unscanned spectrum is being accumulated, scan state in stored in a recovery "
           "file. This parameter sets the interval in number of detector reads for storing this "
           "state.");
    return rows;
}

std::vector<TParameterRow> configurationPathRows() {
    const auto path = [](std::string name, std::string note) {
        return row(BlockKey::Configuration, "", std::move(name), ValueKind::Text, nullptr,
                   std::move(note));
    };
    return {
        path("SignatureFilePath",
             "Absolute file specification for where to find signature file (white space "
             "delimited 128 floating point values as strings)."),
        path("RecoveryFilePath",
             "Optional. Specifies directory where recovery file will be placed."),
        path("InterfaceType",
             "Should be '6K4' | 'HPIB' | 'None'. Specifies the stage motion control system"),
    };
}

std::vector<TParameterRow> detectorRows() {
    std::vector<TParameterRow> rows;
    for (int n = 1; n <= ResolutionCount; ++n)
        rows.push_back(row(
            BlockKey::Detector, "", "DetConstantsRes" + std::to_string(n), ValueKind::Text, nullptr,
            "Det coefficients for res " + std::to_string(n) + ", comma separated text"));
    return rows;
}

struct Tables {
    std::vector<TParameterRow> legacy = legacyRows();
    std::vector<TParameterRow> configuration = configurationRows();
    std::vector<TParameterRow> paths = configurationPathRows();
    std::vector<TParameterRow> detector = detectorRows();
    std::vector<TParameterRow> all;
    Tables() {
        for (const auto* part : {&legacy, &configuration, &paths, &detector})
            all.insert(all.end(), part->begin(), part->end());
    }
};

const Tables& tables() {
    static const Tables instance;
    return instance;
}

// Defaults of the rows without a default field, by value name; every other such row has 0.
TParameterDefault defaultByName(const std::string& name) {
    static const std::vector<std::pair<const char*, TParameterDefault>> defaults = {
        {"BufferMemoryType", std::string("2412")},
        {"InterruptNumber", 10},
        {"GPIO12Base", 640},
        {"GPIO13Base", 704},
        {"GPIO14Base", 768},
        {"Ctl12Null", 0},
        {"Ctl13Null", 16},
        {"Ctl14Null", 16},
        {"MsResSettleTime", 12000},
        {"RCode", 1106},
        {"XCode", 1107},
        {"YCode", 1108},
        {"ZCode", 1109},
        {"SignatureFilePath", std::string()},
        {"RecoveryFilePath", std::string()},
    };
    for (const auto& [known, value] : defaults)
        if (com::equalsNoCase(known, name))
            return value;
    return 0;
}

std::string numberText(double value, std::chars_format format, int precision) {
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, format, precision);
    return error == std::errc() ? std::string(text, end) : std::string();
}

} // namespace

std::span<const TParameterRow> LegacyDriverRows() {
    return tables().legacy;
}

std::span<const TParameterRow> ConfigurationRows() {
    return tables().configuration;
}

std::span<const TParameterRow> ConfigurationPathRows() {
    return tables().paths;
}

std::span<const TParameterRow> DetectorRows() {
    return tables().detector;
}

const std::vector<TParameterRow>& ParameterTable() {
    return tables().all;
}

const TParameterRow* FindParameterRow(const std::string& valueName) {
    for (const TParameterRow& r : ParameterTable())
        if (com::equalsNoCase(r.ValueName, valueName))
            return &r;
    return nullptr;
}

const char* KeyPathOf(BlockKey key) {
    switch (key) {
    case BlockKey::LegacyDriver:
        return LegacyDriverKeyPath;
    case BlockKey::Detector:
        return DetectorKeyPath;
    default:
        return ConfigurationBlockKeyPath;
    }
}

TParameterDefault DefaultOfRow(const TParameterRow& r, const TInstrumentConstants& constants) {
    if (r.Key == BlockKey::Detector) {
        const int n = r.ValueName.back() - '0';
        return "0,0," + GeneralText(constants.DetWidthRes[std::size_t(n - 1)] / 128);
    }
    if (r.DefaultField) {
        const double value = r.DefaultField(constants);
        if (r.Kind == ValueKind::Text)
            return FixedText(value);
        return int32_t(value);
    }
    return defaultByName(r.ValueName);
}

std::string FixedText(double value) {
    return numberText(value, std::chars_format::fixed, 6);
}

std::string GeneralText(double value) {
    return numberText(value, std::chars_format::general, 15);
}

} // namespace veltro
