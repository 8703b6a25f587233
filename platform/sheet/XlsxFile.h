// Writes a workbook as an Excel workbook (.xlsx) through libxlsxwriter: every sheet by its name,
// constants, formulas with their computed results, number formats, fonts, fills, locked cells and
// sheet protection, column widths and hidden columns, the defined names, the current sheet and
// its selection.
#pragma once

#include "platform/sheet/Workbook.h"

#include <functional>
#include <string>

namespace sheet {

using CellValueSource = std::function<Value(int sheet, int row, int col)>;

// SheetError when the file cannot be written; an old file is then left as it was.
void WriteXlsxFile(const Workbook& book, const std::string& path, const CellValueSource& valueOf);

} // namespace sheet
