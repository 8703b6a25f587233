/*
 * Composes the captions of the project browser tree from plain values, without touching the tree
 * or a database. Spectrum captions build on each other: rawSpectrumText extends spectrumText,
 * which formats both energy limits through oneDecimal.
 */
#include "serialize/browse/NodeCaptions.h"

#include "platform/vb/Conversions.h"

#include <clocale>

namespace browse {

namespace {

constexpr int32_t depthProfileSet = 1;

} // namespace

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    // Only blanks are cut, not tabs. For " ab " the first kept index is 1 and the last 2, so the
    // length is 2 - 1 + 1 = 2.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string projectText(const std::string& project) {
    return "Project:" + trimmed(project);
}

std::string experimentText(const std::string& experiment) {
    return "Experiment: " + trimmed(experiment);
}

int32_t rawSetType(int32_t groupId) {
    // The remainder keeps the sign: 201 gives 1, a depth profile, while -101 gives -1, which has
    // no caption.
    return groupId % 100;
}

std::optional<std::string> rawSetCaption(int32_t groupId) {
    switch (rawSetType(groupId)) {
    case 0:
        return "Raw MRS";
    case 1:
        return "Raw DP";
    case 2:
        return "Raw LP";
    default:
        return std::nullopt;
    }
}

std::string oneDecimal(double value) {
    std::string text = vb::Format(value, "#.#");
    const char* separator = std::localeconv()->decimal_point;
    if (const auto point = text.find('.'); point != std::string::npos && separator)
        text.replace(point, 1, separator);
    return text;
}

std::string spectrumText(const SpectrumCaption& spectrum) {
    const std::string name =
        spectrum.name.empty() ? "Region" + std::to_string(spectrum.position) : spectrum.name;
    // WW is a width, so the upper limit is a sum: a nameless third spectrum with Lbe 280.5, WW
    // 10.2 and 101 points reads "Region3(280.5-290.7 eV, 101 pts)" where the separator is a point.
    return name + "(" + oneDecimal(spectrum.Lbe) + "-" + oneDecimal(spectrum.WW + spectrum.Lbe) +
           " eV, " + std::to_string(spectrum.Npts) + " pts)";
}

std::string rawSpectrumText(const SpectrumCaption& spectrum, int32_t groupId, int32_t cycle) {
    std::string text = spectrumText(spectrum);
    if (rawSetType(groupId) == depthProfileSet)
        text += ": " + std::to_string(cycle);
    return text;
}

} // namespace browse
