// The workbook control's contract: the current cell and its contents, recalculation through
// references and names, protection of locked cells, the three-key sort, selection, clearing,
// copy and paste as text, and sheets.
#include "platform/sheet/F1Book.h"

#include <functional>
#include <gtest/gtest.h>

using namespace sheet;

namespace {

TEST(F1Book, CurrentCellReadsAndWritesItsContents) {
    F1Book book;
    book.SetRow(3);
    book.SetCol(8);
    book.SetNumber(1234.5);
    book.SetNumberFormat("##########.000");
    EXPECT_EQ(book.Text(), "1234.500");
    EXPECT_EQ(book.Number(), 1234.5);
    EXPECT_EQ(book.Entry(), "1234.5");
    EXPECT_EQ(book.NumberFormat(), "##########.000");
    book.SetText("12"); // a text stays a text
    EXPECT_EQ(book.ValueRC(3, 8), Value(std::string("12")));
    EXPECT_EQ(book.Number(), 0);
    book.SetEntry("12"); // an entry that reads as a number is one
    EXPECT_EQ(book.ValueRC(3, 8), Value(12.0));
    book.SetEntry("=H3*2");
    EXPECT_EQ(book.Formula(), "H3*2");
    EXPECT_EQ(book.ValueRC(3, 8), Value(CellError::Ref)); // refers to itself
    book.SetEntry("");
    EXPECT_EQ(book.LastRow(), 0);
}

TEST(F1Book, RecalculatesAfterEveryChange) {
    F1Book book;
    book.SetNumberRC(2, 8, 10);
    book.SetNumberRC(3, 8, 30);
    book.SetFormulaRC(2, 9, "100*H2/SUM(Areas)");
    book.SetFormulaRC(3, 9, "100*H3/SUM(Areas)");
    book.SetFormulaRC(4, 9, "SUM(I2:I3)");
    book.SetDefinedName("Areas", "$H$1:$H$3");
    EXPECT_DOUBLE_EQ(book.NumberRC(2, 9), 25);
    book.SetNumberRC(2, 8, 30); // through a reference
    EXPECT_DOUBLE_EQ(book.NumberRC(2, 9), 50);
    EXPECT_DOUBLE_EQ(book.NumberRC(4, 9), 100);
    book.SetDefinedName("Areas", "$H$2:$H$2"); // through a name
    EXPECT_DOUBLE_EQ(book.NumberRC(3, 9), 100);
    book.SetDefinedName("Areas", "");
    EXPECT_EQ(book.ValueRC(3, 9), Value(CellError::Name));
    EXPECT_EQ(book.TextRC(3, 9), "#NAME?");
}

// A name that refers to itself, directly or through others, is #REF!; every name is evaluated
// once per recalculation, so a chain of names that doubles at each step stays quick.
TEST(F1Book, NamesAreEvaluatedOncePerRecalculationAndCyclesAreRef) {
    F1Book book;
    book.SetNumberRC(1, 1, 3);
    book.SetDefinedName("x", "x+x+x");
    book.SetDefinedName("a", "b+1");
    book.SetDefinedName("b", "a*2");
    for (int n = 1; n < 60; ++n) {
        const std::string next = "n_" + std::to_string(n + 1);
        book.SetDefinedName("n_" + std::to_string(n), next + "*2-" + next);
    }
    book.SetDefinedName("n_60", "$A$1");
    book.SetFormulaRC(2, 1, "x");
    book.SetFormulaRC(3, 1, "a+x");
    book.SetFormulaRC(4, 1, "n_1+n_1+n_1");
    book.SetFormulaRC(5, 1, "SUM(n_60,n_59)");
    EXPECT_EQ(book.ValueRC(2, 1), Value(CellError::Ref));
    EXPECT_EQ(book.ValueRC(3, 1), Value(CellError::Ref));
    EXPECT_EQ(book.ValueRC(4, 1), Value(9.0));
    EXPECT_EQ(book.ValueRC(5, 1), Value(6.0));
    book.SetNumberRC(1, 1, 5); // a change recalculates the names
    EXPECT_EQ(book.ValueRC(4, 1), Value(15.0));
    book.SetDefinedName("x", "n_1"); // the cycle is mended
    EXPECT_EQ(book.ValueRC(2, 1), Value(5.0));
    // A cell and a name that wait on each other.
    book.SetDefinedName("c", "$A$6+1");
    book.SetFormulaRC(6, 1, "c");
    EXPECT_EQ(book.ValueRC(6, 1), Value(CellError::Ref));
}

TEST(F1Book, NamesResolveOnTheSheetTheyWereSetOn) {
    F1Book book;
    book.SetNumSheets(2);
    book.SetNumberRC(1, 1, 7);
    book.SetDefinedName("First", "$A$1");
    book.SetSheet(2);
    book.SetFormulaRC(1, 1, "First*2");
    EXPECT_DOUBLE_EQ(book.NumberRC(1, 1), 14);
    EXPECT_EQ(book.DefinedName("FIRST"), "$A$1");
    EXPECT_EQ(book.DefinedName("Unknown"), "");
    for (const char* name : {"", "A1", "1st", "TRUE", "has space", "$A"}) {
        EXPECT_THROW(book.SetDefinedName(name, "$A$1"), SheetError) << name;
    }
    EXPECT_THROW(book.SetDefinedName("Good", "1+"), SheetError);
}

TEST(F1Book, ProtectedSheetRefusesWritesToLockedCells) {
    F1Book book;
    book.SetNumberRC(2, 8, 5);
    book.SetSelection(2, 2, 3, 2);
    book.SetProtection(false, false); // column B unlocked
    book.SetEnableProtection(true);
    book.SetEntryRC(2, 2, "Y");
    EXPECT_EQ(book.TextRC(2, 2), "Y");
    EXPECT_THROW(book.SetNumberRC(2, 8, 6), SheetError);
    EXPECT_THROW(book.SetEntryRC(5, 5, "x"), SheetError); // a cell never touched is locked
    EXPECT_DOUBLE_EQ(book.NumberRC(2, 8), 5);
    book.SetSelection(2, 2, 2, 8);
    EXPECT_THROW(book.EditClear(ClearType::All), SheetError);
    EXPECT_EQ(book.TextRC(2, 2), "Y"); // nothing of the refused clear happened
    book.SetFontColor(255);            // formats stay settable
    EXPECT_THROW(book.Sort3(2, 1, 3, 8, true, 8, 0, 0), SheetError);
    book.SetEnableProtection(false);
    book.SetNumberRC(2, 8, 6);
    EXPECT_DOUBLE_EQ(book.NumberRC(2, 8), 6);
}

TEST(F1Book, ProtectionIsPerSheet) {
    F1Book book;
    book.SetNumSheets(2);
    book.SetEnableProtection(true);
    book.SetSheet(2);
    EXPECT_FALSE(book.EnableProtection());
    book.SetNumberRC(1, 1, 1);
}

// Rows 2..5 with the adjusted BE in column 7 and the object index in column 1, sorted as the
// Areas sheet is: ascending on column 7, then descending on column 1.
TEST(F1Book, Sort3OrdersRowsByKeysAndMovesTheirFormulas) {
    F1Book book;
    const double be[] = {532.0, 284.6, 532.0, 99.0};
    for (int r = 2; r <= 5; ++r) {
        book.SetNumberRC(r, 1, r);
        book.SetNumberRC(r, 7, be[r - 2]);
        book.SetFormulaRC(r, 9, "G" + std::to_string(r) + "*2+SUM($A$2:$A$5)");
    }
    book.SetTextRC(6, 7, "text"); // outside the range: stays
    book.Sort3(2, 1, 5, 26, true, 7, -1, -1);
    const double index[] = {5, 3, 4, 2};
    for (int r = 2; r <= 5; ++r) {
        EXPECT_DOUBLE_EQ(book.NumberRC(r, 1), index[r - 2]) << r;
        EXPECT_EQ(book.FormulaRC(r, 9), "G" + std::to_string(r) + "*2+SUM($A$2:$A$5)");
        EXPECT_DOUBLE_EQ(book.NumberRC(r, 9), book.NumberRC(r, 7) * 2 + 14);
    }
    EXPECT_EQ(book.TextRC(6, 7), "text");
    EXPECT_THROW(book.Sort3(2, 1, 5, 5, true, 7, 0, 0), SheetError); // key outside the range
}

TEST(F1Book, Sort3PutsEmptyKeysLastAndTextsAfterNumbers) {
    F1Book book;
    book.SetTextRC(1, 1, "b");
    book.SetNumberRC(3, 1, 2);
    book.SetTextRC(4, 1, "A");
    book.SetNumberRC(5, 1, 1);
    for (int r = 1; r <= 5; ++r) {
        book.SetNumberRC(r, 2, r);
    }
    book.Sort3(1, 1, 5, 2, true, 1, 0, 0);
    const char* ascending[] = {"1", "2", "A", "b", ""};
    for (int r = 1; r <= 5; ++r) {
        EXPECT_EQ(book.TextRC(r, 1), ascending[r - 1]) << r;
    }
    book.Sort3(1, 1, 5, 2, true, -1, 0, 0);
    const char* descending[] = {"b", "A", "2", "1", ""};
    for (int r = 1; r <= 5; ++r) {
        EXPECT_EQ(book.TextRC(r, 1), descending[r - 1]) << r;
    }
    EXPECT_DOUBLE_EQ(book.NumberRC(5, 2), 2); // the empty key's row, last both times
}

TEST(F1Book, Sort3SortsColumnsToo) {
    F1Book book;
    book.SetNumberRC(1, 1, 3);
    book.SetNumberRC(1, 2, 1);
    book.SetNumberRC(1, 3, 2);
    book.SetFormulaRC(2, 1, "A1*10");
    book.Sort3(1, 1, 2, 3, false, 1, 0, 0);
    EXPECT_EQ(book.TextRC(1, 1) + book.TextRC(1, 2) + book.TextRC(1, 3), "123");
    EXPECT_EQ(book.FormulaRC(2, 3), "C1*10");
    EXPECT_DOUBLE_EQ(book.NumberRC(2, 3), 30);
}

TEST(F1Book, SelectionIsOneRectangleHoldingTheActiveCell) {
    F1Book book;
    book.SetActiveCell(3, 3);
    book.SetSelection(4, 5, 2, 3);
    EXPECT_EQ(book.Selection(), "C2:E4");
    EXPECT_EQ(book.Row(), 3);
    book.SetSelection(6, 1, 7, 1);
    EXPECT_EQ(book.Row(), 6);
    EXPECT_EQ(book.Col(), 1);
    book.SetSelection("B2");
    EXPECT_EQ(book.SelectionArea(), (Area{2, 2, 2, 2}));
    EXPECT_THROW(book.SetSelection("nowhere"), SheetError);
    EXPECT_THROW(book.SetSelection(0, 1, 1, 1), SheetError);
}

TEST(F1Book, EditClearRemovesContentsFormatsOrBoth) {
    F1Book book;
    for (int c = 1; c <= 3; ++c) {
        book.SetNumberRC(2, c, c);
        book.SetActiveCell(2, c);
        book.SetNumberFormat("0.00");
    }
    book.SetSelection(2, 1, 2, 1);
    book.EditClear(ClearType::Values);
    EXPECT_EQ(book.TextRC(2, 1), "");
    book.SetNumberRC(2, 1, 1);
    EXPECT_EQ(book.TextRC(2, 1), "1.00"); // the format stayed
    book.SetSelection(2, 2, 2, 2);
    book.EditClear(ClearType::Formats);
    EXPECT_EQ(book.TextRC(2, 2), "2");
    book.SetSelection(2, 1, book.MaxRow(), book.MaxCol());
    book.EditClear(ClearType::All);
    EXPECT_EQ(book.LastRow(), 0);
    EXPECT_TRUE(book.Data().sheets[0].cells.empty());
}

TEST(F1Book, BorderGivesOuterAndInnerEdgesTheirOwnStyles) {
    F1Book book;
    book.SetSelection(2, 2, 3, 4);
    book.SetBorder(2, 1, 0, 255);
    struct Case {
        int row, col;
        Borders edges;
    };
    const Case cases[] = {
        {2, 2, {2, 1, 2, 0, 255}}, {2, 3, {1, 1, 2, 0, 255}}, {2, 4, {1, 2, 2, 0, 255}},
        {3, 2, {2, 1, 0, 2, 255}}, {3, 4, {1, 2, 0, 2, 255}}, {4, 4, {}},
    };
    for (const Case& c : cases) {
        book.SetActiveCell(c.row, c.col);
        EXPECT_EQ(book.GetBorder(), c.edges) << c.row << "," << c.col;
    }
    EXPECT_THROW(book.SetBorder(14, 1, 1, 0), SheetError);
}

TEST(F1Book, RowsAndColumnsOutsideTheSheetAreRefused) {
    F1Book book;
    book.SetMaxCol(26);
    EXPECT_THROW(book.SetCol(27), SheetError);
    EXPECT_THROW(book.SetNumberRC(1, 27, 1), SheetError);
    EXPECT_THROW(book.SetRow(0), SheetError);
    EXPECT_THROW(book.TextRC(book.MaxRow() + 1, 1), SheetError);
    book.SetNumberRC(20, 26, 1);
    book.SetMaxRow(10); // drops what lies beyond
    EXPECT_EQ(book.LastRow(), 0);
}

TEST(F1Book, LastRowAndColumnCountCellsWithContents) {
    F1Book book;
    book.SetNumberRC(3, 2, 1);
    book.SetTextRC(2, 4, "x");
    book.SetActiveCell(9, 9);
    book.SetNumberFormat("0.00"); // a format only
    EXPECT_EQ(book.LastRow(), 3);
    EXPECT_EQ(book.LastCol(), 4);
    EXPECT_EQ(book.LastColForRow(3), 2);
    EXPECT_EQ(book.LastColForRow(5), 0);
}

TEST(F1Book, ColumnsKeepWidthsHiddenFlagsAndHeadings) {
    F1Book book;
    EXPECT_EQ(book.ColWidth(3), DefaultColWidth);
    book.SetColWidth(3, 2560);
    book.SetColHidden(4, true);
    book.SetColText(5, "Area");
    EXPECT_EQ(book.ColWidth(3), 2560);
    EXPECT_TRUE(book.ColHidden(4));
    EXPECT_EQ(book.ColText(5), "Area");
    book.SetTextRC(1, 6, "Normalised area");
    book.SetColWidthAuto(1, 6, 1, 7, true);
    EXPECT_EQ(book.ColWidth(6), 16 * 256);
    EXPECT_EQ(book.ColWidth(7), DefaultColWidth); // nothing to fit
    // A header of two lines takes the room of its longer line.
    book.SetTextRC(1, 8, "Sens\nFactor");
    book.SetColWidthAuto(1, 8, 1, 8, true);
    EXPECT_EQ(book.ColWidth(8), 7 * 256);
    // A text in a larger font takes room in proportion; a smaller font no less than its length.
    book.SetTextRC(2, 9, "1794.680");
    book.SetTextRC(3, 10, "1794.680");
    book.SetSelection(2, 9, 2, 9);
    book.SetFont("Arial", 12, false, false, false, false, 0, false, false);
    book.SetSelection(3, 10, 3, 10);
    book.SetFont("Courier", 9, true, false, false, false, 0, false, false);
    book.SetColWidthAuto(1, 9, 3, 10, false);
    EXPECT_EQ(book.ColWidth(9), (10 + 1) * 256); // 8 characters at 1.2 take 10
    EXPECT_EQ(book.ColWidth(10), (8 + 1) * 256);
}

TEST(F1Book, ClipCopiesTheSelectionAsTabbedText) {
    F1Book book;
    book.SetNumberRC(1, 1, 1.5);
    book.SetTextRC(1, 2, "a<b");
    book.SetFormulaRC(2, 1, "A1*2");
    book.SetSelection(1, 1, 2, 2);
    EXPECT_EQ(book.Clip(), "1.5\ta<b\r\n3\t");
    EXPECT_EQ(book.ClipHtml(),
              "<table><tr><td>1.5</td><td>a&lt;b</td></tr><tr><td>3</td><td></td></tr></table>");
    book.EditCopy();
    book.SetActiveCell(5, 3);
    book.EditPaste();
    EXPECT_EQ(book.Selection(), "C5:D6");
    EXPECT_EQ(book.ValueRC(5, 3), Value(1.5)); // numbers paste as numbers
    EXPECT_EQ(book.TextRC(5, 4), "a<b");
    EXPECT_EQ(book.ValueRC(6, 3), Value(3.0)); // the shown value, not the formula
}

TEST(F1Book, PastedTextFillsFromTheSelectionAndRefusesWhole) {
    F1Book book;
    book.SetActiveCell(2, 2);
    book.SetClip("1\t=B2*10\nx\n");
    EXPECT_DOUBLE_EQ(book.NumberRC(2, 3), 10);
    EXPECT_EQ(book.TextRC(3, 2), "x");
    EXPECT_EQ(book.Selection(), "B2:C3");
    book.SetActiveCell(2, 2);
    EXPECT_THROW(book.SetClip("7\t=1+"), SheetError); // a bad formula: nothing pasted
    EXPECT_DOUBLE_EQ(book.NumberRC(2, 2), 1);
    book.SetActiveCell(book.MaxRow(), 1);
    EXPECT_THROW(book.SetClip("1\n2"), SheetError); // does not fit
    book.SetActiveCell(2, 2);
    book.SetEnableProtection(true);
    EXPECT_THROW(book.SetClip("5"), SheetError);
}

TEST(F1Book, SheetsHaveNumbersAndNames) {
    F1Book book;
    EXPECT_EQ(book.NumSheets(), 1);
    book.SetNumSheets(3);
    book.SetSheetName(1, "Areas");
    book.SetSheetName(2, "Peaks");
    book.SetSheetName(3, "Composition");
    EXPECT_EQ(book.SheetName(3), "Composition");
    EXPECT_THROW(book.SetSheetName(2, "areas"), SheetError);
    EXPECT_THROW(book.SetSheetName(2, "a/b"), SheetError);
    EXPECT_THROW(book.SetSheet(4), SheetError);
    book.SetSheet(2);
    book.SetNumberRC(1, 1, 2);
    book.SetSheet(1);
    EXPECT_EQ(book.TextRC(1, 1), "");
    book.SetNumSheets(1);
    EXPECT_EQ(book.Sheet(), 1);
}

TEST(F1Book, ListenerHearsEachKindOfChange) {
    F1Book book;
    std::vector<Change> heard;
    book.SetChangeListener([&](Change change) { heard.push_back(change); });
    book.SetNumberRC(1, 1, 1);
    book.SetActiveCell(2, 2);
    book.SetColWidth(1, 512);
    book.SetNumSheets(2);
    EXPECT_EQ(heard,
              (std::vector{Change::Cells, Change::Selection, Change::Layout, Change::Sheets}));
}

// A view redraws at each change it hears: a setter that leaves the book as it was reports none,
// and the same setter with a new value reports its change.
TEST(F1Book, ASetterThatChangesNothingReportsNothing) {
    struct Case {
        const char* what;
        std::function<void(F1Book&)> same;
        std::function<void(F1Book&)> other;
        Change change;
    };
    const Case cases[] = {
        {"sheet", [](F1Book& b) { b.SetSheet(2); }, [](F1Book& b) { b.SetSheet(1); },
         Change::Sheets},
        {"column width", [](F1Book& b) { b.SetColWidth(3, 2048); },
         [](F1Book& b) { b.SetColWidth(3, 1024); }, Change::Layout},
        {"hidden column", [](F1Book& b) { b.SetColHidden(3, true); },
         [](F1Book& b) { b.SetColHidden(3, false); }, Change::Layout},
        {"shown column", [](F1Book& b) { b.SetColHidden(4, false); },
         [](F1Book& b) { b.SetColHidden(4, true); }, Change::Layout},
        {"column text", [](F1Book& b) { b.SetColText(3, "Area"); },
         [](F1Book& b) { b.SetColText(3, ""); }, Change::Layout},
        {"no column text", [](F1Book& b) { b.SetColText(4, ""); },
         [](F1Book& b) { b.SetColText(4, "FWHM"); }, Change::Layout},
    };
    for (const Case& c : cases) {
        F1Book book;
        book.SetNumSheets(3);
        book.SetSheet(2);
        book.SetColWidth(3, 2048);
        book.SetColHidden(3, true);
        book.SetColText(3, "Area");
        std::vector<Change> heard;
        book.SetChangeListener([&](Change change) { heard.push_back(change); });
        c.same(book);
        EXPECT_TRUE(heard.empty()) << c.what;
        c.other(book);
        EXPECT_EQ(heard, std::vector{c.change}) << c.what;
    }
    // A width given where the column had the standard one is a width of its own.
    F1Book book;
    std::vector<Change> heard;
    book.SetChangeListener([&](Change change) { heard.push_back(change); });
    book.SetColWidth(2, book.ColWidth(2));
    EXPECT_EQ(heard, std::vector{Change::Layout});
}

} // namespace
