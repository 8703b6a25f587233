// The import of DOS-era depth profiles (.DPR): one document with the spectra of every etch
// cycle, each marked with its cycle number, etch time in days, a colour and the document's group
// number. The cycles come from the per-cycle multi-region files and from a node of regions in
// the depth profile's own header.
#pragma once

#include "DataRed/SpectraImport.h"
#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/ComPtr.h"

#include <array>
#include <string>

namespace mirl {

// Colours of the spectra of a depth profile (0x00BBGGRR), by the spectrum's position in its
// cycle modulo 14.
inline constexpr std::array<LONG, 14> DepthProfileColors = {
    0x0,  0x80,   0x8000, 0x8080,   0x800000, 0x800080, 0x808000,
    0xFF, 0xFF00, 0xFFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

// Seconds of etching in days.
double EtchSecondsToDays(double seconds);

// Imports the depth profile at path into a new document placed in `document`. Fatal errors are
// raised as framework exceptions; the errors of single regions and files go to `errors`.
void ImportDepthProfile(IDataReductionEngine* engine, const std::string& path,
                        com::ComPtr<IEDoc>& document, ImportErrorList& errors);

} // namespace mirl
