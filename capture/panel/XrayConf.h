// The X-ray source table of the instrument (SOFTWARE\Norvane\Veltro\Configuration\XRays): which
// source is fitted, the type of spot controller, the source code of the region runners, and the
// satellite text of every known source with its transmission filter. XrayConf creates the table
// with its defaults, names the spot sizes of each spot controller type, turns a stored filter
// into the near and far transmission fractions that the configuration editor shows and back,
// lists the satellites for display, and converts the editor's supply and source choices into the
// codes stored. Every operation that reads the table opens the key afresh; the key must exist
// (the callers create it). Satellite groups come from a data reduction engine made for the call;
// a stored text that the engine cannot parse fails the call (com::Error) without any change.
#pragma once

#include <cstdint>
#include <string>

namespace XrayConf {

inline constexpr const char* XRaysKey = "SOFTWARE\\Norvane\\Veltro\\Configuration\\XRays";

// Creates the table when SourceType is missing (SpotType 1, SourceType "Al", the built-in
// satellite texts of the nine sources, aluminium monochromated); glb_SpotType becomes 1 always.
void InitSourceTable();

// The spot size of a spot controller type (0 to 4) at an index of the panel's spot list; empty
// for a type or index outside the table.
std::string SpotSizeName(int32_t spotType, int32_t index);

// The source energy, filter index and the transmission fractions at the first (near) and last
// (far) satellite of the source's stored text; true when the fractions were computed. A source
// without stored text is replaced by the stored SourceType (after a message).
bool GetSourceFilter(std::string& source, double& energy, int16_t& filterIndex,
                     double& nearFraction, double& farFraction);

// Names, offsets and amplitudes of the source's satellites, one line each (CR LF ended), for
// three labels side by side; true when every satellite was listed.
bool ListSatellites(const std::string& source, std::string& names, std::string& offsets,
                    std::string& amplitudes);

// The source's stored text with the filter index and the filter line through the two fractions;
// the caller stores it.
std::string SetSourceFilter(const std::string& source, int16_t filterIndex, double nearFraction,
                            double farFraction);

// The filter line through (nearSeparation, near) and (farSeparation, far), its coefficients
// rounded to 6 decimals. Satellites at one separation (a one-satellite source) give a flat line
// at the near fraction, so the operator's transmission is kept.
void FilterLine(double nearFraction, double farFraction, double farSeparation,
                double nearSeparation, double& coefM, double& coefB);

// The source code stored in XRays (exact case): Al 0 with the monochromator else 2, Mg 3, Zr 4,
// Ag 5, others 0.
int16_t XraySourceCode(const std::string& source, int16_t filterIndex);

// The configuration editor's supply list position of a SupplyType and SupplyRange, and back;
// SupplyFromIndex leaves the outputs for an index outside 0 to 3 and returns true always.
int16_t SupplyIndex(int16_t supplyType, int16_t supplyRange);
bool SupplyFromIndex(int16_t index, int16_t& supplyType, int16_t& supplyRange);

} // namespace XrayConf
