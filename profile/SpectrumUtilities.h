// The operations that tie a peak to a line of the Scofield cross-section table and keep the line's
// name in the property lists of the peak and of its composition group ("XPSLine"); the viewer's one
// table object; and the one quantification formula of the viewer: a peak's relative area is its
// area over its cross-section times its energy correction and the scan count of its spectrum.
// Used by the depth profile matrix, the spectrum tool panel and the line naming dialog.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "Scofield/Lookup.h"

#include <optional>
#include <string>

namespace profile {

// The name of the line's property in the lists of a peak and of its group.
inline constexpr const char* XpsLineProperty = "XPSLine";
// The reference binding energy of the kinetic-energy correction, eV.
inline constexpr double CorrectionReferenceBe = 284.6;

// Sets the named text property, adding it when the list lacks it; "Error creating property %s in
// property list" when the list neither sets nor adds it.
void CreateProperty(const std::string& name, const std::string& value, IPropertyList* list);

// Looks the name up in the table (normalised: "cu2p3" finds "Cu 2p3"). Found: the peak's
// ChemicalID becomes the entry's index, its SensitivityFactor the entry's cross-section, and
// "XPSLine" of the peak and of its group the entry's line name; true. Not found: false, nothing
// written.
bool AssignLine(IPeak* peak, std::string lineName, const scofield::TScofLookup& table);

// Copies ChemicalID (also an empty one) and, when the source has one, the "XPSLine" text.
void CopyLineAssignment(IPeak* source, IPeak* target);

// Carries the source's line to the target: by the table index its ChemicalID holds, else by the
// line name it holds, else verbatim (CopyLineAssignment).
void TransferLineAssignment(IPeak* source, IPeak* target, const scofield::TScofLookup& table);

// The ChemicalID read as a whole decimal number; none for any other text.
std::optional<int32_t> WholeNumber(const std::string& text);

// The line the peak's ChemicalID names: empty for an empty ChemicalID; the line name of the table
// entry whose index it holds; a text that is no index of the table is its own label.
std::string GetLineName(IPeak* peak, const scofield::TScofLookup& table);

// The label a peak is quantified and charted under: the line name of its ChemicalID's table
// entry; else its "XPSLine" text when it has one; else its ChemicalID as it stands (empty when it
// has none).
std::string LineLabel(IPeak* peak, const scofield::TScofLookup& table);

// The line text a peak shows for editing: empty without a ChemicalID; the line name of the table
// entry its ChemicalID's index names; otherwise its "XPSLine" text (empty when it has none).
std::string CurrentLineText(IPeak* peak, const scofield::TScofLookup& table);

// Whether the peak's ChemicalID names a line of the table, by index or by name.
bool HasKnownLine(IPeak* peak, const scofield::TScofLookup& table);

// ((SrcEnergy - Be) / (SrcEnergy - 284.6)) ^ SensFactorExp of the peak, in extended precision.
double EnergyCorrectionFactor(IPeak* peak);

// The one relative-area formula: Area / (SensitivityFactor x EnergyCorrectionFactor x scans).
double AdjustedCrossSection(IPeak* peak);
double RelativeArea(IPeak* peak, LONG scans);

// The process's table: made with the built-in table on the first call, which then runs the
// interactive table load (its result ignored); the same object afterwards.
scofield::TScofLookup& GetSharedLookup();

} // namespace profile
