/*
 * Turns a static table of X-ray sources into satellite groups. BuiltinSatelliteIndex maps an
 * enumeration value to a row number, and BuiltinSatelliteGroup builds a new caller-owned group
 * from that row, adding its lines in table order. An index of -1 from the first gives null from
 * the second, so the two calls chain without a check between them.
 */
#include "DataRed/numeric/BuiltinSatellites.h"

#include <array>
#include <span>

namespace mirl {

namespace {

struct SatelliteLine {
    const char* name;
    double separation;   // eV
    double intensityPct; // percent of the principal line
};

constexpr SatelliteLine AlKaSet[] = {
    {"AlKaPrime", 5.6, 1.0}, {"AlKa3", 9.6, 7.8},  {"AlKa4", 11.5, 3.3},
    {"AlKa5", 19.8, 0.4},    {"AlKa6", 23.4, 0.3}, {"AlKBeta", 70.0, 2.9},
};

constexpr SatelliteLine MgKaSet[] = {
    {"MgKaPrime", 4.5, 1.0}, {"MgKa3", 8.4, 9.2},  {"MgKa4", 10.0, 5.1},
    {"MgKa5", 17.3, 0.8},    {"MgKa6", 20.5, 0.5}, {"MgKBeta", 48.0, 2.0},
};

// The lines are listed with zero separation and zero intensity, so a group built from this set
// still receives six satellites.
constexpr SatelliteLine AgKaSet[] = {
    {"AgKaPrime", 0, 0}, {"AgKa3", 0, 0}, {"AgKa4", 0, 0},
    {"AgKa5", 0, 0},     {"AgKa6", 0, 0}, {"AgKBeta", 0, 0},
};

constexpr SatelliteLine GenericSet[] = {
    {"KaPrime", 0, 0}, {"Ka3", 0, 0}, {"Ka4", 0, 0}, {"Ka5", 0, 0}, {"Ka6", 0, 0}, {"KBeta", 0, 0},
};

struct BuiltinRow {
    const char* source;
    double sourceEnergy; // eV
    std::span<const SatelliteLine> satellites;
    EnumSatelliteFilterMode filterMode;
};

// Row order is a contract with BuiltinSatelliteIndex: Mono must stay last, and a source with value
// v must sit at row v - 1. Mono shares the energy and lines of AlKa and differs in its filter
// mode.
constexpr std::array<BuiltinRow, BuiltinSatelliteGroupCount> BuiltinRows = {{
    {"AlKa", 1486.6, AlKaSet, FilterModeNone},
    {"MgKa", 1253.6, MgKaSet, FilterModeNone},
    {"AgKa", 2984.3, AgKaSet, FilterModeNone},
    {"Mo", 2293.2, GenericSet, FilterModeNone},
    {"Si", 1739.0, GenericSet, FilterModeNone},
    {"Ti", 4510.0, GenericSet, FilterModeNone},
    {"Zr", 2042.4, GenericSet, FilterModeNone},
    {"HeI", 21.22, GenericSet, FilterModeNone},
    {"HeII", 40.8, GenericSet, FilterModeNone},
    {"Mono", 1486.6, AlKaSet, FilterModeMono},
}};

constexpr double BuiltinCoefM = 1.0;
constexpr double BuiltinCoefB = 0.0;

} // namespace

std::unique_ptr<TSatelliteGroup> BuiltinSatelliteGroup(int index) {
    if (index < 0 || index >= BuiltinSatelliteGroupCount)
        return nullptr;
    const BuiltinRow& row = BuiltinRows[std::size_t(index)];
    auto group = std::make_unique<TSatelliteGroup>(row.source, row.sourceEnergy, row.filterMode,
                                                   BuiltinCoefM, BuiltinCoefB);
    for (const auto& line : row.satellites)
        group->AddSatellite(line.name, line.separation, line.intensityPct);
    return group;
}

int BuiltinSatelliteIndex(EnumXraySources source) {
    // The test relies on SrcMono being the lowest value of the enumeration and SrcHeII the
    // highest.
    if (source < SrcMono || source > SrcHeII)
        return -1;
    return source == SrcMono ? BuiltinSatelliteGroupCount - 1 : int(source) - 1;
}

} // namespace mirl
