// A small workbook with something of every kind the files keep: three named sheets, numbers,
// texts with quotes and line breaks, formulas, number formats, fonts, fills, unlocked cells,
// borders, protection, widths, hidden columns, headings, names, selections.
#pragma once

#include "platform/sheet/F1Book.h"

namespace sheettest {

inline void FillSample(sheet::F1Book& book) {
    book.SetNumSheets(3);
    book.SetSheetName(1, "Areas");
    book.SetSheetName(2, "Peaks");
    book.SetSheetName(3, "Composition");
    book.SetSelection(1, 1, 1, 3);
    book.SetFont("Courier", 9, true, false, false, false, 0, false, false);
    book.SetPattern(1, 65535, 65535);
    book.SetBorder(1, 1, 1, 0);
    book.SetTextRC(1, 1, "Index");
    book.SetTextRC(1, 2, "Inc");
    book.SetTextRC(1, 3, "Say \"hi\"\nthen\tgo \\");
    book.SetNumberRC(2, 8, 1234.5);
    book.SetNumberRC(3, 8, 0.1 + 0.2);
    book.SetActiveCell(2, 8);
    book.SetNumberFormat("##########");
    book.SetFontColor(255);
    book.SetFormulaRC(2, 9, "100*H2/SUM($H$2:$H$3)");
    book.SetFormulaRC(3, 9, "H3/0");
    book.SetActiveCell(2, 9);
    book.SetNumberFormat("0.00");
    book.SetSelection(2, 2, 3, 2);
    book.SetProtection(false, false);
    book.SetColWidth(8, 3072);
    book.SetColHidden(2, true);
    book.SetColText(3, "Line");
    book.SetDefinedName("Areas", "$H$1:$H$3");
    book.SetSelection(2, 8, 3, 9);
    book.SetEnableProtection(true);
    book.SetSheet(2);
    book.SetTextRC(1, 1, "Peaks here");
    book.SetFormulaRC(2, 1, "SUM(Areas)&\" total\"");
    book.SetDefinedName("Comp1", "$A$1");
    book.SetColWidth(1, 5120);
    book.SetSheet(1);
}

} // namespace sheettest
