// The Excel and text exports of the export command: a document's spectra as a new Excel workbook
// (one worksheet per spectrum with its header, channels, group columns, workbook names and an
// embedded XY chart), and the document's first spectrum as "fakedata.txt". There is no Excel to
// leave the workbook open in: where Excel would be shown, the user is asked for a file name
// through the common save dialog (the document's name, ".xlsx") and the workbook is written
// there; a cancel writes nothing.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/excel/Excel.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ExportCode {

// Told when the user cancels the save of the workbook.
inline constexpr const char* NotSavedMessage = "The workbook was not saved: nothing was exported.";

// Builds the workbook of the document's spectra (every spectrum, or with allRegions false only
// the visible ones) and offers it for saving. A failure is shown as "error <number>:
// <description>" and ends the export; the result is then false, and so it is after a cancelled
// save, which says NotSavedMessage. A null document writes nothing and gives true.
bool ExportToExcel(IEDoc* doc, bool allRegions);

// The same with the Excel application given: the workbook is left in it, visible.
bool ExportToExcel(IEDoc* doc, bool allRegions, excel::Application& excel);

// Writes the block of composition group r (from 1) from the cursor (its first header cell, row
// 8) on, names its ranges and adds its series to the chart; the cell where the next block starts.
excel::Range WriteGroupColumns(ICompositionGroup* group, const excel::Range& cursor,
                               excel::Chart& chart, int r);

// Writes peak i's column (its envelope plus the group's background) at the cursor, names it and
// adds its series over the group's binding energies; the cell one column to the right.
excel::Range WritePeakColumn(IPeak* peak, const excel::Range& cursor, const std::string& beName,
                             const std::vector<int32_t>& background, excel::Chart& chart, int i);

// Seconds per channel: DwellMs * DetWidth / DBe / 1000 for a scanned spectrum, else DwellMs /
// 1000.
double TimePerChannel(ISpectrumDataset* spectrum);

// The etch time of the spectrum's "EtchTime" property (the time of day of a date; 0 when
// missing) in whole seconds, and as decimal text.
int32_t EtchTimeSeconds(ISpectrumDataset* spectrum);
std::string EtchTimeText(ISpectrumDataset* spectrum);

inline constexpr const char* FakedataFileName = "fakedata.txt";

// The folder "fakedata.txt" goes to: the program folder (by default the running program's), or
// the suite's folder in the user's data folder when the program folder is not writable.
std::filesystem::path FakedataFolder(const std::filesystem::path& programFolder);
std::filesystem::path FakedataFolder();

// Writes the document's first spectrum to "fakedata.txt" in the folder (FakedataFolder()), an
// earlier file kept as "fakedata.txt.<N>". True when the file was written; false after the message
// for a document without spectra, or after a failure to rename or write (no message).
bool WriteFakedataFile(IEDoc* doc);
bool WriteFakedataFile(IEDoc* doc, const std::filesystem::path& folder);

} // namespace ExportCode
