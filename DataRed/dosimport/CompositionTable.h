// The composition tables of DOS-era regions: each entry becomes a composition group of the
// imported spectrum, a one-line entry an area peak with its chemical identifier, properties and
// label annotation, a longer entry a group with one peak per line. Failures in a table are not
// reported: the group or peak concerned is missing.
#pragma once

#include "DataRed/dosimport/Datafile.h"
#include "DataRed/interfaces/MirlReduce.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace mirl {

// One composition line, "%d %f %f %d %d %d %d %f %f %d %d %d %d %10c %f %f %f %d %d".
struct TCompositionLine {
    int32_t field1 = 0; // not used
    float Be = 0;
    float Area = 0;
    int32_t MultFlag = 0;
    int32_t LowBEIndex = 0;
    int32_t HighBEIndex = 0;     // also the peak property DataBEIdx
    int32_t field7 = 0;          // not used
    float SensitivityFactor = 0; // 0 means 999
    float field9 = 0;            // not used
    int32_t AtomicNumber = 0;
    int32_t OrbitalCode = 0;
    int32_t field12 = 0;   // not used
    int32_t LabelFlag = 0; // 0: no label
    std::string Label;     // exactly ten characters when read
    float field15 = 0;     // not used
    float SrcEnergy = 0;
    float SensFactorExp = 0;
    int32_t MidBEIndex = 0;
    int32_t BackgroundFlag = 0; // non-zero: Shirley, 0: linear
};

// The fields of a composition line with the defaults of the fields a shorter line leaves out.
// Returns the number of fields read; the import passes over a line of fewer than
// MinCompositionFields, whose missing fields have no defined value.
int ParseCompositionLine(std::string_view text, TCompositionLine& line);
inline constexpr int MinCompositionFields = 12;

// "Cu 2p3" for atomic number 29 and orbital code 6.
std::string XpsLineName(int32_t atomicNumber, int32_t orbitalCode);

// Every entry of the region's "Comp Table1" nodes, into the spectrum.
void ImportCompositionTable(const DataControlBlock& region, ISpectrumDataset* spectrum);

// An entry of two or more lines: one composition group with one peak per line.
void ImportCompositionEntry(const DataControlBlock& entry, ISpectrumDataset* spectrum);

// Adds the label annotation of an area peak at the height of its group's maximum.
void AnnotatePeak(IPeak* peak, ISpectrumDataset* spectrum);

} // namespace mirl
