// The Excel model as the exports rely on it: where new sheets go and what they are called, values
// taken as typed, names and series formulas resolved to ranges, the copy's text and HTML, dead
// handles, the saved file read back by openpyxl, and the save offered when Excel is shown.
#include "platform/excel/Excel.h"

#include "platform/excel/tests/RecordingClipboard.h"
#include "platform/excel/tests/WorkbookFacts.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"
#include "platform/vb/Error.h"

#include <gtest/gtest.h>

namespace {

using exceltest::RecordingClipboard;

// Runs the call and gives back the number of the vb::Error it throws, or 0 when it returns
// normally. Comparing the result with a non-zero code therefore fails both when nothing is thrown
// and when the number differs. An exception of another type passes through and fails the test.
template <typename Call> int32_t refusal(Call call) {
    try {
        call();
    } catch (const vb::Error& e) {
        return e.number();
    }
    return 0;
}

// Reads the worksheet names by position, first to last; positions count from 1, so the loop
// includes WorksheetCount itself.
std::vector<std::string> sheetOrder(const excel::Workbook& book) {
    std::vector<std::string> names;
    for (int i = 1; i <= book.WorksheetCount(); ++i) {
        names.push_back(book.Worksheets(i).Name());
    }
    return names;
}

// An added sheet becomes the active one, so the next goes in front of it: Sheet1, then Sheet2
// Sheet1, then Sheet3 Sheet2 Sheet1.
TEST(Excel, NewSheetsGoBeforeTheActiveOneWithTheNextNumber) {
    excel::Application app;
    const excel::Workbook book = app.AddWorkbook();
    EXPECT_EQ(book.Name(), "Book1");
    // A second workbook is opened on purpose: the sheets added below must still go to Book1,
    // through its own handle.
    EXPECT_EQ(app.AddWorkbook().Name(), "Book2");
    EXPECT_EQ(book.AddWorksheet().Name(), "Sheet2");
    const excel::Worksheet third = book.AddWorksheet();
    EXPECT_EQ(sheetOrder(book), (std::vector<std::string>{"Sheet3", "Sheet2", "Sheet1"}));

    const excel::Chart chart = book.AddChart();
    EXPECT_EQ(chart.Name(), "Chart1");
    EXPECT_EQ(book.ChartSheetCount(), 1);
    // A new chart starts as a sheet of its own and has no host. Location moves it into a
    // worksheet, and the same handle then reports that worksheet as its host.
    EXPECT_FALSE(chart.Host());
    chart.Location(excel::xlLocationAsObject, "Sheet2");
    EXPECT_EQ(book.ChartSheetCount(), 0);
    ASSERT_TRUE(chart.Host());
    EXPECT_EQ(chart.Host()->Name(), "Sheet2");
    // Sheets are found by name without regard to case.
    EXPECT_EQ(book.Worksheets("sheet2").ChartCount(), 1);
    // A move to an unknown sheet is refused, and the order checked below shows that it leaves the
    // active sheet as it was.
    EXPECT_EQ(refusal([&] { chart.Location(excel::xlLocationAsObject, "Nowhere"); }),
              excel::xlRefused);

    // The sheet holding the chart is active now: the next one goes before it.
    book.AddWorksheet();
    EXPECT_EQ(sheetOrder(book), (std::vector<std::string>{"Sheet3", "Sheet4", "Sheet2", "Sheet1"}));
    // A sheet handle follows its sheet rather than a position; Sheet3 is still the first after the
    // later additions.
    EXPECT_EQ(third.Index(), 1);
}

// Text given to a cell is read as if typed: "120" becomes a number, text starting with "=" becomes
// a formula and empty text leaves the cell empty.
TEST(Excel, ValuesAreTakenAsTyped) {
    struct Case {
        sheet::Value given;
        sheet::Value value;
        std::string formula;
    };
    const Case cases[] = {
        {std::string("120"), 120.0, "120"},
        {std::string("C1s"), std::string("C1s"), "C1s"},
        {2.5, 2.5, "2.5"},
        {std::string("=1+2"), 3.0, "=1+2"},
        {std::string(""), std::monostate{}, ""},
    };
    excel::Application app;
    const excel::Worksheet ws = app.AddWorkbook().Worksheets(1);
    for (const Case& c : cases) {
        // The same cell, C2, takes every case in turn, so each entry must fully replace the one
        // before; the last case has to clear the formula left by "=1+2".
        const excel::Range cell = ws.Cells(2, 3);
        cell.SetValue(c.given);
        EXPECT_EQ(cell.Value(), c.value) << c.formula;
        EXPECT_EQ(cell.Formula(), c.formula);
    }
    ws.Cells(1, 1).SetValue(1.0);
    ws.Cells(2, 1).SetValue(2.0);
    ws.Cells(4, 1).SetFormula("=SUM(A1:A3)");
    // A3 was never filled and adds nothing: 1 + 2 = 3.
    EXPECT_EQ(ws.Cells(4, 1).Value(), sheet::Value(3.0));
    ws.Cells(4, 1).SetNumberFormat("0.00");
    // Text gives the value as the number format shows it, so 3 reads as "3.00"; a cell without a
    // format of its own reports General.
    EXPECT_EQ(ws.Cells(4, 1).Text(), "3.00");
    EXPECT_EQ(ws.Cells(4, 2).NumberFormat(), "General");

    const excel::Range block = ws.RangeOf(ws.Cells(9, 1), ws.Cells(209, 1));
    EXPECT_EQ(block.Address(), "$A$9:$A$209");
    EXPECT_EQ(ws.Cells(8, 3).Address(), "$C$8");
    // Offset and Resize take rows before columns: from C8, one row down and two columns right is
    // E9, and five rows by one column from there is E9:E13.
    EXPECT_EQ(ws.Cells(8, 3).Offset(1, 2).Resize(5, 1).Address(), "$E$9:$E$13");
    // Rows count from 1, and a bad one is refused when the cell is asked for, before any value is
    // read or set.
    EXPECT_EQ(refusal([&] { ws.Cells(0, 1); }), excel::xlRefused);
    // Text with a leading "=" must parse as a formula; a broken one is refused at entry and not
    // kept as text.
    EXPECT_EQ(refusal([&] { ws.Cells(1, 1).SetValue(std::string("=SUM(")); }), excel::xlRefused);
}

TEST(Excel, NamesAndSeriesFormulasStandForRanges) {
    excel::Application app;
    const excel::Workbook book = app.AddWorkbook();
    book.AddName("Spectrum1_BE", "=Sheet1!$A$9:$A$20");
    book.AddName("Spectrum1_Counts", "=Sheet1!$B$9:$B$20");
    // Names are looked up without regard to case, and the reference comes back with its leading
    // "=".
    EXPECT_EQ(book.NameRefersTo("spectrum1_be"), "=Sheet1!$A$9:$A$20");
    // A name that reads as a cell address is refused, since a formula could not tell the two
    // apart.
    EXPECT_EQ(refusal([&] { book.AddName("A1", "=Sheet1!$A$1"); }), excel::xlRefused);

    const excel::Chart chart = book.AddChart();
    const excel::Series byName = chart.NewSeries();
    // The arguments are name, X values, values and plot order; the name may be left out. The
    // defined names are qualified with the workbook's name and resolve to plain sheet ranges.
    byName.SetFormula("=SERIES(, 'Book1'!Spectrum1_BE, 'Book1'!Spectrum1_Counts,1)");
    EXPECT_EQ(byName.XValuesRange(), "Sheet1!$A$9:$A$20");
    EXPECT_EQ(byName.ValuesRange(), "Sheet1!$B$9:$B$20");
    const excel::Series byRange = chart.NewSeries();
    // The plot order may be left empty too, and quotes the sheet name does not need are dropped
    // from the resolved range.
    byRange.SetFormula("=SERIES(\"Direct\",Sheet1!$C$9:$C$20,'Sheet1'!$D$9:$D$20,)");
    EXPECT_EQ(byRange.Name(), "Direct");
    EXPECT_EQ(byRange.ValuesRange(), "Sheet1!$D$9:$D$20");
    // Counted before the loop below, which asks for a new series for each bad formula.
    EXPECT_EQ(chart.SeriesCount(), 2);

    // In turn: an unknown name, an unknown sheet, a function other than SERIES, and a series
    // without values.
    for (const char* bad : {"=SERIES(, 'Book1'!Missing, 'Book1'!Spectrum1_Counts,1)",
                            "=SERIES(, Sheet9!$A$1:$A$2, Sheet1!$B$1:$B$2,1)", "=SUM(A1)",
                            "=SERIES(, 'Book1'!Spectrum1_BE,,1)"}) {
        EXPECT_EQ(refusal([&] { chart.NewSeries().SetFormula(bad); }), excel::xlRefused) << bad;
    }
}

// R1C1 formulas count from their own cell; a formula that is one reference to a cell of another
// sheet shows that cell's value, and the workbook's names give back their ranges.
TEST(Excel, R1C1FormulasLinksToOtherSheetsAndNamedRanges) {
    excel::Application app;
    const excel::Workbook book = app.AddWorkbook();
    const excel::Worksheet data = book.Worksheets(1);
    data.SetName("My data");
    data.Cells(3, 3).SetValue(120.0);
    // Entered in D3, RC[-1] is the cell to its left, C3, so the result is 2.5 * 120 / 60 = 5. The
    // rest of the text keeps its spacing.
    data.Cells(3, 4).SetFormulaR1C1("=2.5 * RC[-1]/60");
    EXPECT_EQ(data.Cells(3, 4).Formula(), "=2.5 * C3/60");
    EXPECT_EQ(std::get<double>(data.Cells(3, 4).Value()), 5.0);
    // From D4, R3C3 is fixed and becomes $C$3, while R[-1]C[-1] is relative and becomes C3. The
    // "RC" inside quotes is text and must stay untouched.
    data.Cells(4, 4).SetFormulaR1C1("=R3C3+R[-1]C[-1]+\"RC\"&\"\"");
    EXPECT_EQ(data.Cells(4, 4).Formula(), "=$C$3+C3+\"RC\"&\"\"");
    // One row above row 1 does not exist, so the relative reference is refused.
    EXPECT_EQ(refusal([&] { data.Cells(1, 1).SetFormulaR1C1("=R[-1]C"); }), excel::xlRefused);

    const excel::Worksheet summary = book.AddWorksheet();
    // The third argument puts the sheet's name in front, quoted here because it holds a space;
    // without it the address can't be used from another sheet.
    const std::string ref = data.Cells(3, 3).Address(true, true, true);
    EXPECT_EQ(ref, "'My data'!$C$3");
    EXPECT_EQ(data.RangeOf(data.Cells(3, 3), data.Cells(4, 4)).Address(false, false), "C3:D4");
    summary.Cells(1, 1).SetFormula("=" + ref);
    EXPECT_EQ(summary.Cells(1, 1).Formula(), "='My data'!$C$3");
    EXPECT_EQ(std::get<double>(summary.Cells(1, 1).Value()), 120.0);
    // Changing the source must show through the link without the formula being entered again.
    data.Cells(3, 3).SetValue(60.0);
    EXPECT_EQ(std::get<double>(summary.Cells(1, 1).Value()), 60.0);
    // A plain value replaces the link, and Formula then gives the value as text.
    summary.Cells(1, 1).SetValue(1.0);
    EXPECT_EQ(summary.Cells(1, 1).Formula(), "1");

    book.AddName("Block",
                 "=" + data.RangeOf(data.Cells(3, 3), data.Cells(4, 4)).Address(true, true, true));
    const auto block = book.NameRange("block");
    ASSERT_TRUE(block);
    EXPECT_EQ(block->Address(), "$C$3:$D$4");
    EXPECT_EQ(block->Parent().Name(), "My data");
    // An unknown name gives an empty result here, not an error.
    EXPECT_FALSE(book.NameRange("Missing"));
}

TEST(Excel, CopyPutsTextAndHtmlOnTheClipboard) {
    excel::Application app;
    const auto clipboard = std::make_shared<RecordingClipboard>();
    app.SetClipboard(clipboard);
    const excel::Worksheet ws = app.AddWorkbook().Worksheets(1);
    ws.Cells(1, 1).SetValue(1.0);
    ws.Cells(1, 2).SetValue(std::string("a<b"));
    ws.Cells(2, 1).SetValue(2.0);
    ws.Cells(2, 2).SetFormula("=A1+A2");
    // Width 0 hides the column. Its cells are still copied, but the HTML marks them as not
    // displayed.
    ws.Columns(2).SetColumnWidth(0);
    ws.Columns(1).SetColumnWidth(10);
    EXPECT_EQ(ws.Columns(2).ColumnWidth(), 0);
    EXPECT_EQ(ws.Columns(1).ColumnWidth(), 10);

    ws.RangeOf(ws.Cells(1, 1), ws.Cells(2, 2)).Copy();
    // Tabs part the cells and every row ends in CR LF, the last included. B2 is copied as its
    // result, 1 + 2 = 3.
    EXPECT_EQ(clipboard->text, "1\ta<b\r\n2\t3\r\n");
    // Only the HTML escapes "<", and only it carries the formula, in x:fmla beside the shown
    // result.
    EXPECT_EQ(clipboard->html, "<table><col width=\"75\"><col style=\"display:none\">"
                               "<tr><td>1</td><td style=\"display:none\">a&lt;b</td></tr>"
                               "<tr><td>2</td><td style=\"display:none\" x:fmla=\"=A1+A2\">3</td>"
                               "</tr></table>");
}

TEST(Excel, HandlesOfRemovedObjectsRefuse) {
    excel::Application app;
    const excel::Workbook book = app.AddWorkbook();
    const excel::Worksheet only = book.Worksheets(1);
    // A workbook must keep at least one worksheet, so the last can't be deleted.
    EXPECT_EQ(refusal([&] { only.Delete(); }), excel::xlRefused);
    const excel::Worksheet scratch = book.AddWorksheet();
    // Taken before the sheet is deleted, to show that a range handle dies with its sheet.
    const excel::Range cell = scratch.Cells(1, 1);
    scratch.Delete();
    EXPECT_EQ(book.WorksheetCount(), 1);
    EXPECT_EQ(refusal([&] { cell.SetValue(1.0); }), excel::xlRefused);
    EXPECT_EQ(refusal([&] { scratch.Name(); }), excel::xlRefused);
    app.CloseAllWorkbooks();
    EXPECT_EQ(app.WorkbookCount(), 0);
    // Closing the workbooks also ends the handles to them, even though this one is still held.
    EXPECT_EQ(refusal([&] { book.AddWorksheet(); }), excel::xlRefused);
}

TEST(Excel, TheSavedFileHoldsCellsNamesAndChart) {
    if (!exceltest::CanReadWorkbooks()) {
        GTEST_SKIP() << "/usr/bin/python3 cannot import openpyxl";
    }
    testsupport::TempDir dir;
    excel::Application app;
    const excel::Workbook book = app.AddWorkbook();
    const excel::Worksheet ws = book.Worksheets(1);
    for (int k = 1; k <= 3; ++k) {
        // Column A gets 289, 288, 287 and column B gets 100, 200, 300; the facts below check the
        // first of A and the last of B.
        ws.Cells(k, 1).SetValue(290.0 - k);
        ws.Cells(k, 2).SetValue(100.0 * k);
    }
    ws.Cells(4, 2).SetFormula("=SUM(B1:B3)");
    ws.Cells(4, 2).SetNumberFormat("0.0");
    ws.Columns(3).SetColumnWidth(0);
    book.AddName("Xs", "=Sheet1!$A$1:$A$3");
    book.AddName("Ys", "=Sheet1!$B$1:$B$3");
    excel::Chart chart = book.AddChart();
    chart.SetChartType(excel::xlXYScatterLinesNoMarkers);
    const excel::Series series = chart.NewSeries();
    series.SetFormula("=SERIES(, 'Book1'!Xs, 'Book1'!Ys,1)");
    series.SetName("Spectrum");
    series.SetLineColorIndex(5);
    chart.SetHasLegend(false);
    chart.Axes(excel::xlCategory).SetReversePlotOrder(true);
    chart.Axes(excel::xlCategory).SetCrosses(excel::xlAxisCrossesMinimum);
    chart.Axes(excel::xlCategory).SetMinimumScale(279);
    chart.Axes(excel::xlCategory).SetMaximumScale(300);
    chart.Axes(excel::xlCategory).SetTitle("Binding Energy (eV)");
    chart.Axes(excel::xlValue).SetTitle("Counts");
    // The chart is moved after it has been set up, so its series, axes and legend must survive the
    // move to be found in the file.
    chart.Location(excel::xlLocationAsObject, "Sheet1");
    const auto path = dir / "Book.xlsx";
    // Saving marks the workbook as saved and renames it after the file. The series was given
    // through 'Book1' names, yet the file must hold its ranges.
    book.SaveAs(path.string());
    EXPECT_TRUE(book.Saved());
    EXPECT_EQ(book.Name(), "Book.xlsx");

    const auto facts = exceltest::WorkbookFacts(path);
    ASSERT_TRUE(facts);
    // Each entry must match a whole line of the reader's output; further lines in the output do
    // not fail the test.
    for (const char* expected : {
             "sheets = Sheet1",
             "value Sheet1!A1 = 289",
             "value Sheet1!B3 = 300",
             "value Sheet1!B4 = =SUM(B1:B3)",
             "format Sheet1!B4 = 0.0",
             "width Sheet1!C = hidden",
             "name Xs = Sheet1!$A$1:$A$3",
             "chart Sheet1#1.type = scatterChart lineMarker",
             "chart Sheet1#1.legend = none",
             "chart Sheet1#1.series1 = Spectrum | Sheet1!$A$1:$A$3 | Sheet1!$B$1:$B$3 | 0000FF",
             "chart Sheet1#1.x.orientation = maxMin",
             // the value axis crosses the category axis at the category's minimum
             "chart Sheet1#1.y.crosses = min",
             "chart Sheet1#1.x.min = 279",
             "chart Sheet1#1.x.max = 300",
             "chart Sheet1#1.x.title = Binding Energy (eV)",
             "chart Sheet1#1.y.title = Counts",
         }) {
        EXPECT_TRUE(facts->contains(expected)) << expected;
    }
}

TEST(Excel, ShowingExcelOffersUnsavedWorkbooksForSaving) {
    testsupport::TempDir dir;
    const auto boxes = std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService scoped(boxes);
    const auto path = dir / "Chosen.xlsx";
    // The answers are used in the order they are pushed: a path for the first save question, then
    // a cancel for the second.
    boxes->pushFile(path.string());
    boxes->pushFile(std::nullopt);

    excel::Application app;
    const excel::Workbook chosen = app.AddWorkbook();
    chosen.SetSuggestedName("Surface oxide");
    const excel::Workbook cancelled = app.AddWorkbook();
    // Making Excel visible is what asks the questions, one for each unsaved workbook, so the
    // scripted service and its answers must be in place by now.
    app.SetVisible(true);

    const auto questions = boxes->fileQuestions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].kind, ui::FileDialogKind::Save);
    EXPECT_EQ(questions[0].fileName, "Surface oxide.xlsx");
    // Without a suggested name the question offers the workbook's own name with the extension
    // added.
    EXPECT_EQ(questions[1].fileName, "Book2.xlsx");
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(chosen.Saved());
    EXPECT_FALSE(cancelled.Saved());
    // The cancelled workbook must leave no file behind: the directory holds the chosen one alone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Excel, TheApplicationComesFromTheFactory) {
    EXPECT_TRUE(excel::CreateApplication());
    // A factory that yields no object makes CreateApplication raise error 429 instead of returning
    // null.
    excel::SetApplicationFactory([] { return std::unique_ptr<excel::Application>(); });
    EXPECT_EQ(refusal([] { excel::CreateApplication(); }), 429);
    // Null brings the default factory back; without this the empty one would stay in force after
    // the test.
    excel::SetApplicationFactory(nullptr);
    EXPECT_TRUE(excel::CreateApplication());
}

} // namespace
