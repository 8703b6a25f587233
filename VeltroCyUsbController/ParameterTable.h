// The instrument configuration block: every registry value that describes one installation, in
// one parameter table of fixed order (value name, kind, default, DOS-era name, note) over three
// keys of HKEY_LOCAL_MACHINE. The detector initialisation reads the block by it, and the
// configurator lists, edits and writes it by it. Each value name has exactly one row.
#pragma once

#include "VeltroCyUsbController/InstrumentConstants.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace veltro {

inline constexpr const char* LegacyDriverKeyPath =
    "\\SYSTEM\\CurrentControlSet\\Services\\Ridezo\\Ridezo0\\Parameters";
inline constexpr const char* ConfigurationBlockKeyPath =
    "\\SOFTWARE\\Norvane\\Veltro\\Configuration";
inline constexpr const char* DetectorKeyPath =
    "\\SOFTWARE\\Norvane\\Veltro\\Configuration\\Detector";

enum class ValueKind : int { Text = 1, Dword = 3 };
enum class BlockKey { LegacyDriver, Configuration, Detector };

struct TParameterRow {
    std::string DosName; // "not in DOS version" for later values, empty for the last ones
    std::string ValueName;
    ValueKind Kind = ValueKind::Text;
    // The field of the instrument constants record that holds the row's default, if any.
    std::function<double(const TInstrumentConstants&)> DefaultField;
    std::string Note;
    BlockKey Key = BlockKey::Configuration;
};

// The rows of the legacy driver key (12), of the configuration key (48, then 3 without DOS-era
// names) and the five generated rows of the detector key, in the block's order.
std::span<const TParameterRow> LegacyDriverRows();
std::span<const TParameterRow> ConfigurationRows();
std::span<const TParameterRow> ConfigurationPathRows();
std::span<const TParameterRow> DetectorRows();
// All rows in order: 68 values.
const std::vector<TParameterRow>& ParameterTable();

// The row of a value name (compared without regard to case); none when the name has no row.
const TParameterRow* FindParameterRow(const std::string& valueName);
// The path of a row's key.
const char* KeyPathOf(BlockKey key);

// A row's default: a text or an integer (written as text to a text row).
using TParameterDefault = std::variant<int32_t, std::string>;
TParameterDefault DefaultOfRow(const TParameterRow& row, const TInstrumentConstants& constants);

// Numbers as the block writes them, "." the decimal separator whatever the locale: six decimals
// ("3.641179"), and the general format of at most 15 significant digits ("0.0284467122130491").
std::string FixedText(double value);
std::string GeneralText(double value);

} // namespace veltro
