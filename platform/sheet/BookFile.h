// The workbook's own file: UTF-8 text, one record a line, fields separated by blanks, texts in
// double quotes with \" \\ \n \r \t escapes. The first line is "VeltroWorkbook 1", the last "end".
//   sheet "<name>" <maxRow> <maxCol> <protected 0|1> <activeRow> <activeCol> <r1> <c1> <r2> <c2>
//   width <col> <width>          hidden <col>          heading <col> "<text>"
//   cell <row> <col> <e | n <number> | t "<text>" | f "<formula>"> "<numberFormat>" "<font>"
//        <size> <bold> <italic> <underline> <strikeout> <colour> <outline> <shadow>
//        <pattern> <foreground> <background> <locked> <hidden>
//   name "<name>" <sheet> "<text>"
//   current <sheet>
// width, hidden, heading and cell records belong to the sheet record above them. Reading checks
// every record and returns the whole workbook or throws SheetError naming the line.
#pragma once

#include "platform/sheet/Workbook.h"

#include <string>

namespace sheet {

// Writes through a temporary file beside the target, so a failure leaves an old file as it was.
void WriteBookFile(const Workbook& book, const std::string& path);
Workbook ReadBookFile(const std::string& path);

} // namespace sheet
