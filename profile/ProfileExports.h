// The files of the chart exports of an element: for each cycle a picture of the spectrum tool
// panel's chart (SVG and PNG, in place of the enhanced metafile) and, when asked, the cycle's
// spectrum as text, one line per channel of binding energy and counts as stored.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"

#include <cstdint>
#include <string>

namespace profile {

// "%s/%s_cycle%2d.%s": the folder as given, the base name, the cycle (a blank before 1 to 9), the
// extension.
std::string ExportFileName(const std::string& folder, const std::string& base, int32_t cycle,
                           const std::string& extension);

// Writes "%.2lf\t%d\n" of BEofIndex(i) and DPoint(i) for every channel, highest energy first; the
// file is made anew. Raises "ExportData: Unable to create output file %s" and "ExportData: Error
// writing to output file %s".
void ExportData(ISpectrumDataset* spectrum, const std::string& path);

} // namespace profile
