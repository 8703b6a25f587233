// The texts and keys of the project browser tree's nodes: project and experiment labels, the
// caption of a raw spectrum set by its kind, and the spectrum text with its energy range and
// number of points. Both browsers fill their trees with them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace browse {

inline constexpr const char* noDataText = "<No data>";
inline constexpr const char* scanErrorText = "Error scanning file";

// Leading and trailing blanks removed.
std::string trimmed(const std::string& text);

std::string projectText(const std::string& project);       // "Project:" and the trimmed name
std::string experimentText(const std::string& experiment); // "Experiment: " and the trimmed name

// The kind of a raw spectrum set: GroupID modulo 100, with the sign of GroupID.
int32_t rawSetType(int32_t groupId);
// "Raw MRS", "Raw DP" or "Raw LP" for the kinds 0, 1 and 2; none for any other.
std::optional<std::string> rawSetCaption(int32_t groupId);

// Format(value, "#.#") with the decimal separator of the process's numeric locale.
std::string oneDecimal(double value);

struct SpectrumCaption {
    std::string name;     // SpectrumName
    int32_t position = 1; // 1-based, among its unit's spectra
    double Lbe = 0.0;
    double WW = 0.0;
    int32_t Npts = 0;
};
// name(Lbe-Lbe+WW eV, Npts pts), a nameless spectrum named "Region" and its position.
std::string spectrumText(const SpectrumCaption& spectrum);
// The spectrum text; in a depth-profile set (kind 1) followed by ": " and the cycle.
std::string rawSpectrumText(const SpectrumCaption& spectrum, int32_t groupId, int32_t cycle);

} // namespace browse
