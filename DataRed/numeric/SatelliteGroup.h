// The satellite set of one X-ray source: its name and principal-line energy, the filter that
// scales the satellite intensities, and the satellite lines in the order they were added. Held by
// the satellite group objects, read by the satellite subtraction, and stored with each spectrum
// (XRayType) in the one-line text form of SerializeGroup / ParseGroup.
#pragma once

#include "DataRed/interfaces/MirlReduceTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace mirl {

// One satellite line.
struct TSatellite {
    std::string name;      // e.g. "AlKa3"
    double separation = 0; // eV between the principal line and this satellite
    double intensity = 0;  // relative to the principal line, as a fraction
};

// Names are checked when a group is made and a satellite is added: a source name may not hold
// ";" or "=", a satellite name none of ";=,}", so that every group's text form parses back.
class TSatelliteGroup final {
public:
    TSatelliteGroup() = default;
    // Throws Exception for a source name the text form cannot hold.
    TSatelliteGroup(std::string source, double sourceEnergy, EnumSatelliteFilterMode filterMode,
                    double coefM, double coefB);

    const std::string& source() const { return m_Source; }
    double sourceEnergy() const { return m_SourceEnergy; }
    EnumSatelliteFilterMode filterMode() const { return m_FilterMode; }
    void setFilterMode(EnumSatelliteFilterMode mode) { m_FilterMode = mode; }
    double coefM() const { return m_CoefM; }
    void setCoefM(double value) { m_CoefM = value; }
    double coefB() const { return m_CoefB; }
    void setCoefB(double value) { m_CoefB = value; }

    int Count() const { return int(m_Satellites.size()); }
    // The satellite at a 0-based position; throws Exception for a position outside the list.
    const TSatellite& Item(int index) const;
    // The first satellite whose name equals `satelliteName` without regard to case; throws
    // Exception "Satellite %s not found in group %s" when there is none.
    const TSatellite& FindSatellite(std::string_view satelliteName) const;
    // A copy of `satellite` whose intensity follows the filter; an unknown mode leaves it as is.
    TSatellite AdjustedSatellite(const TSatellite& satellite) const;
    // Separation and filtered intensity of the satellite at a 0-based position; throws Exception
    // for a filter mode other than the three known ones and for a position outside the list.
    void get_adjusted_item_values(int index, double& separation, double& intensity) const;
    // Appends a satellite; intensityPct is in percent of the principal line. Throws Exception
    // for a name the text form cannot hold.
    void AddSatellite(std::string satelliteName, double separation, double intensityPct);

    // The text form "XraySource=...;SourceEnergy=...;FilterMode=...;Satellites=...;Coef_m=...;
    // Coef_b=...;".
    std::string SerializeGroup() const;
    // Fills this empty group from a text form. Throws Exception when a key is missing or a value is
    // not a number; the group is then unchanged.
    void ParseGroup(std::string_view text);

private:
    std::string m_Source;
    double m_SourceEnergy = 0; // eV
    EnumSatelliteFilterMode m_FilterMode = FilterModeNone;
    double m_CoefM = 0;
    double m_CoefB = 0;
    std::vector<TSatellite> m_Satellites;
};

} // namespace mirl
