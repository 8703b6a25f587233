#include "DataRed/numeric/SatelliteGroup.h"

#include "common/Exception.h"
#include "common/TextConversions.h"
#include "platform/com/CaseInsensitive.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <utility>

namespace mirl {

namespace {

constexpr std::string_view SourceDelimiters = ";=";
constexpr std::string_view SatelliteNameDelimiters = ";=,}";

// Blanks and control characters, as the framework's Trim removes them.
bool isTrimmed(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && isTrimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back()))
        text.remove_suffix(1);
    return text;
}

// The maximal runs of characters that are none of the delimiters, in order.
std::vector<std::string_view> splitAt(std::string_view text, std::string_view delimiters) {
    std::vector<std::string_view> items;
    std::size_t pos = text.find_first_not_of(delimiters);
    while (pos != std::string_view::npos) {
        const std::size_t end = text.find_first_of(delimiters, pos);
        items.push_back(text.substr(pos, end == std::string_view::npos ? end : end - pos));
        pos = text.find_first_not_of(delimiters, end);
    }
    return items;
}

using com::equalsNoCase;

std::size_t skipSpace(std::string_view text, std::size_t pos) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    return pos;
}

// "%g" of the C library, independent of the process locale.
std::string formatReal(double value) {
    char buffer[64];
    const auto result =
        std::to_chars(std::begin(buffer), std::end(buffer), value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

// The whole text, trimmed as the framework trims, read by its conversions.
double readReal(std::string_view text) {
    return common::StrToFloat(trim(text));
}

int32_t readInteger(std::string_view text) {
    return common::StrToInt(trim(text));
}

void checkName(std::string_view name, std::string_view delimiters, const char* what) {
    if (name.find_first_of(delimiters) != std::string_view::npos)
        throw Exception(std::string(what) + " \"" + std::string(name) +
                        "\" may not contain any of " + std::string(delimiters));
}

// Key and value of one "key=value" item: the first two runs between "=" signs, further runs
// ignored. A key followed by "=" and nothing else ("Satellites=") has an empty value, so that the
// text of a group without satellites reads back. None for an item without a key and "=".
std::optional<std::pair<std::string_view, std::string_view>> keyAndValue(std::string_view item) {
    const auto parts = splitAt(item, "=");
    if (parts.size() >= 2)
        return std::pair{trim(parts[0]), parts[1]};
    const bool followedByEquals =
        parts.size() == 1 && parts[0].data() + parts[0].size() < item.data() + item.size();
    if (followedByEquals)
        return std::pair{trim(parts[0]), std::string_view()};
    return std::nullopt;
}

// One "{ name, separation, percent }" entry without its braces; fewer than three items add none.
void appendEntry(std::string_view entry, std::vector<TSatellite>& satellites) {
    const auto items = splitAt(entry, ",");
    if (items.size() < 3)
        return;
    const double separation = readReal(items[1]);
    const double percent = readReal(items[2]);
    satellites.push_back({std::string(trim(items[0])), separation, percent / 100});
}

// The entries of a satellite list, up to the first text that does not continue it.
void appendSatellites(std::string_view list, std::vector<TSatellite>& satellites) {
    std::size_t pos = 0;
    for (;;) {
        pos = skipSpace(list, pos);
        if (pos >= list.size() || list[pos] != '{')
            return;
        const std::size_t close = list.find('}', pos + 1);
        if (close == std::string_view::npos)
            return;
        appendEntry(list.substr(pos + 1, close - pos - 1), satellites);
        pos = skipSpace(list, close + 1);
        if (pos >= list.size() || list[pos] != ',')
            return;
        ++pos;
    }
}

std::string serializeSatellite(const TSatellite& satellite) {
    return "{ " + satellite.name + ", " + formatReal(satellite.separation) + ", " +
           formatReal(satellite.intensity * 100) + " }";
}

} // namespace

TSatelliteGroup::TSatelliteGroup(std::string source, double sourceEnergy,
                                 EnumSatelliteFilterMode filterMode, double coefM, double coefB)
    : m_Source(std::move(source)), m_SourceEnergy(sourceEnergy), m_FilterMode(filterMode),
      m_CoefM(coefM), m_CoefB(coefB) {
    checkName(m_Source, SourceDelimiters, "Satellite source name");
}

const TSatellite& TSatelliteGroup::Item(int index) const {
    if (index < 0 || index >= Count())
        throw Exception("TSatelliteGroup: satellite index " + std::to_string(index) +
                        " out of range");
    return m_Satellites[std::size_t(index)];
}

const TSatellite& TSatelliteGroup::FindSatellite(std::string_view satelliteName) const {
    for (const auto& satellite : m_Satellites) {
        if (equalsNoCase(satellite.name, satelliteName))
            return satellite;
    }
    throw Exception("Satellite " + std::string(satelliteName) + " not found in group " + m_Source);
}

TSatellite TSatelliteGroup::AdjustedSatellite(const TSatellite& satellite) const {
    TSatellite adjusted = satellite;
    if (m_FilterMode == FilterModeMono)
        adjusted.intensity = 0;
    else if (m_FilterMode == FilterModeAdjust)
        adjusted.intensity *= satellite.separation * m_CoefM + m_CoefB;
    return adjusted;
}

void TSatelliteGroup::get_adjusted_item_values(int index, double& separation,
                                               double& intensity) const {
    const TSatellite& satellite = Item(index);
    switch (m_FilterMode) {
    case FilterModeMono:
        intensity = 0;
        break;
    case FilterModeNone:
        intensity = satellite.intensity;
        break;
    case FilterModeAdjust:
        intensity = satellite.intensity * (satellite.separation * m_CoefM + m_CoefB);
        break;
    default:
        throw Exception("TSatelliteGroup: invalid filter mode in get_adjusted_item_values");
    }
    separation = satellite.separation;
}

void TSatelliteGroup::AddSatellite(std::string satelliteName, double separation,
                                   double intensityPct) {
    checkName(satelliteName, SatelliteNameDelimiters, "Satellite name");
    m_Satellites.push_back({std::move(satelliteName), separation, intensityPct / 100});
}

std::string TSatelliteGroup::SerializeGroup() const {
    std::string list;
    for (const auto& satellite : m_Satellites) {
        if (!list.empty())
            list += ", ";
        list += serializeSatellite(satellite);
    }
    return "XraySource=" + m_Source + ";SourceEnergy=" + formatReal(m_SourceEnergy) +
           ";FilterMode=" + std::to_string(int32_t(m_FilterMode)) + ";Satellites=" + list +
           ";Coef_m=" + formatReal(m_CoefM) + ";Coef_b=" + formatReal(m_CoefB) + ";";
}

void TSatelliteGroup::ParseGroup(std::string_view text) {
    enum Seen : unsigned {
        SeenSource = 1,
        SeenEnergy = 2,
        SeenMode = 4,
        SeenSatellites = 8,
        SeenCoefM = 16,
        SeenCoefB = 32,
        SeenAll = 63
    };
    TSatelliteGroup parsed;
    unsigned seen = 0;
    for (const auto item : splitAt(text, ";")) {
        const auto field = keyAndValue(item);
        if (!field)
            continue;
        const auto [key, value] = *field;
        if (equalsNoCase(key, "XraySource")) {
            parsed.m_Source = std::string(trim(value));
            seen |= SeenSource;
        } else if (equalsNoCase(key, "SourceEnergy")) {
            parsed.m_SourceEnergy = readReal(value);
            seen |= SeenEnergy;
        } else if (equalsNoCase(key, "FilterMode")) {
            parsed.m_FilterMode = EnumSatelliteFilterMode(readInteger(value));
            seen |= SeenMode;
        } else if (equalsNoCase(key, "Satellites")) {
            appendSatellites(value, parsed.m_Satellites);
            seen |= SeenSatellites;
        } else if (equalsNoCase(key, "Coef_m")) {
            parsed.m_CoefM = readReal(value);
            seen |= SeenCoefM;
        } else if (equalsNoCase(key, "Coef_b")) {
            parsed.m_CoefB = readReal(value);
            seen |= SeenCoefB;
        }
    }
    if (seen != SeenAll)
        throw Exception("TSatellite group incompletely specified in string");
    *this = std::move(parsed);
}

} // namespace mirl
