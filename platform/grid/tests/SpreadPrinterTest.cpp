// The grid on paper: the pages of many rows each repeat the header row, hidden rows and columns
// stay off the paper, columns too wide for a page go onto further pages; a print to a PDF file
// reads back (pdftotext) with the name and page number on every page and the cells' texts; the
// set-up dialog and the preview are owned by the window and keep to the one printer. With
// VELTRO_SHOTS naming a folder, the PDF is kept there as "grid_print.pdf".
#include "platform/grid/qt/SpreadPrinter.h"

#include "platform/forms/tests/TestApplication.h"
#include "platform/testsupport/ModalAnswer.h"
#include "platform/testsupport/TestSupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace grid;

namespace {

// The text of a PDF file as pdftotext reads it, one entry a page.
std::vector<std::string> pdfPages(const std::string& file) {
    // Needs the pdftotext program on the path. The -layout option keeps the cells of a row side by
    // side on one line, which the searches for "Region 1 " and " X" count on, and "-" sends the
    // text to standard output.
    QProcess reader;
    reader.start("pdftotext", {"-layout", QString::fromStdString(file), "-"});
    // A program that does not start, takes over 30 seconds or reports an error fails the test
    // without ending it; the empty result then stops the caller at its own check of the page
    // count.
    if (!reader.waitForFinished(30000) || reader.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext did not read " << file;
        return {};
    }
    std::vector<std::string> pages;
    // pdftotext ends each page with a form feed, so the split leaves an empty piece after the last
    // page; blank pieces are dropped to keep the count equal to the printed pages.
    for (const QString& page : QString::fromUtf8(reader.readAllStandardOutput()).split('\f'))
        if (!page.trimmed().isEmpty())
            pages.push_back(page.toStdString());
    return pages;
}

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

using testsupport::ModalAnswer;

// The framework builds a new fixture for each test, so a grid filled or hidden in one test does
// not reach the next.
class SpreadPrinterTest : public ::testing::Test, formstest::WithApplication {
protected:
    // Columns: 0 the line number, 1 "Region", 2 "Scans", 3 hidden, 4 "Use" (check boxes);
    // rows: "Region r" and r scans, row 7 hidden, a button in column 0 of row 2.
    void fill(int32_t rows) {
        // The grid is set through its current cell: SetCol and SetRow choose it, and the calls
        // after them act on it. The order of the calls below therefore matters.
        spread.SetMaxCols(4);
        spread.SetMaxRows(rows);
        const char* headers[] = {"Line", "Region", "Scans", "Secret", "Use"};
        // Row 0 is the header row, so the column titles are ordinary cells there.
        for (int32_t col = 0; col <= 4; ++col)
            put(col, 0, headers[col]);
        for (int32_t row = 1; row <= rows; ++row) {
            put(0, row, std::to_string(row));
            put(1, row, "Region " + std::to_string(row));
            put(2, row, std::to_string(row % 9 + 1));
            put(3, row, "hidden column " + std::to_string(row));
            // The row is still the one the last put chose, so moving to column 4 is enough. Odd
            // rows get a ticked box, even rows a clear one.
            spread.SetCol(4);
            spread.SetCellType(CellType::CheckBox);
            spread.SetText(row % 2 ? "1" : "0");
        }
        // The button replaces the line number in column 0 of row 2, so a caption has to show up
        // where the other rows show a number.
        spread.SetRow(2);
        spread.SetCol(0);
        spread.SetCellType(CellType::Button);
        spread.SetTypeButtonText("Go");
        // This put also makes row 7 the current one, which the next call hides; its text lets a
        // test notice the row if it is printed after all.
        put(1, 7, "hidden row");
        spread.SetRowHidden(true);
        spread.SetCol(3);
        spread.SetColHidden(true);
        // The columns that show add up to 6 + 14 + 6 + 6 = 32 characters; the page-width cases are
        // built around that sum.
        for (int32_t col = 0; col <= 4; ++col)
            spread.SetColWidth(col, col == 1 ? 14 : 6);
    }
    void put(int32_t col, int32_t row, const std::string& text) {
        spread.SetCol(col);
        spread.SetRow(row);
        spread.SetText(text);
    }
    // Without the environment variable the file goes into the test's own temporary folder. Nothing
    // here creates the named folder, and a print into a folder that does not exist fails.
    std::string pdfFile(const char* name) const {
        if (const char* folder = std::getenv("VELTRO_SHOTS"))
            return std::string(folder) + "/" + name;
        return (dir / name).string();
    }
    // Sends the printer's output to a file, so that a test needs no device and can read the pages
    // back.
    static void toPdf(QPrinter& printer, const std::string& file) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(file));
    }

    Spread spread;
    testsupport::TempDir dir;
};

// Of 45 rows 44 are visible, which at 20 a page makes pages of 20, 20 and 4. Page one runs from
// row 1 to 21 without row 7, so page two starts at 22. The width of 100 leaves room for all four
// visible columns.
TEST_F(SpreadPrinterTest, ManyRowsGoOntoPagesOfVisibleRowsAndColumns) {
    fill(45);
    const std::vector<SpreadPage> pages = PaginateSpread(spread, 20, 100);
    ASSERT_EQ(pages.size(), 3u);
    std::vector<int32_t> printed;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].number, int(i) + 1);
        EXPECT_EQ(pages[i].cols, (std::vector<int32_t>{0, 1, 2, 4})) << "page " << i + 1;
        EXPECT_LE(pages[i].rows.size(), 20u);
        // Joining the rows of all pages shows in one comparison that none is lost, repeated or out
        // of order at a page break.
        printed.insert(printed.end(), pages[i].rows.begin(), pages[i].rows.end());
    }
    std::vector<int32_t> visible;
    for (int32_t row = 1; row <= 45; ++row)
        if (row != 7)
            visible.push_back(row);
    EXPECT_EQ(printed, visible) << "every visible row once, in order, row 7 left out";
    EXPECT_EQ(pages[0].rows.front(), 1);
    EXPECT_EQ(pages[1].rows.front(), 22); // 20 rows without row 7
}

// With 5 rows a page and groups of 3, rows 1 to 3 leave room for two, too few for 4 to 6, which
// move to page two; 8 and 9 still fit there. With 4 a page and groups of 6, each group is longer
// than a page and is broken, but the next one still starts on a new page. A group size of 0 gives
// the same pages as 1.
TEST_F(SpreadPrinterTest, RowGroupsStayOnOnePageUnlessLongerThanAPage) {
    struct Case {
        int rowsPerPage;
        int rowsTogether;
        std::vector<std::vector<int32_t>> pages;
    };
    const Case cases[] = {
        {5, 1, {{1, 2, 3, 4, 5}, {6, 8, 9, 10, 11}, {12}}},
        {5, 3, {{1, 2, 3}, {4, 5, 6, 8, 9}, {10, 11, 12}}}, // row 7 hidden: a group of two
        {4, 6, {{1, 2, 3, 4}, {5, 6}, {8, 9, 10, 11}, {12}}},
        {5, 0, {{1, 2, 3, 4, 5}, {6, 8, 9, 10, 11}, {12}}},
    };
    fill(12);
    for (const Case& c : cases) {
        std::vector<std::vector<int32_t>> rows;
        for (const SpreadPage& page : PaginateSpread(spread, c.rowsPerPage, 100, c.rowsTogether))
            rows.push_back(page.rows);
        EXPECT_EQ(rows, c.pages) << c.rowsPerPage << " rows, " << c.rowsTogether << " together";
    }
}

// A column goes onto the page as long as the sum does not exceed the width: at 32 all four fit
// exactly, at 31 the last moves on. At 20, columns 0 and 1 fill a page and 2 and 4 share the next
// with 12. At 10 no two fit together, and even a width of 0 gives each column a page instead of
// none.
TEST_F(SpreadPrinterTest, ColumnsBeyondThePageWidthGoOntoFurtherPages) {
    struct Case {
        double pageWidth;
        std::vector<std::vector<int32_t>> bands; // the columns of each page, rows in one page
    };
    // Visible widths: column 0 6, column 1 14, column 2 6, column 4 6 (column 3 hidden).
    const Case cases[] = {
        {40, {{0, 1, 2, 4}}},
        {32, {{0, 1, 2, 4}}},
        {31, {{0, 1, 2}, {4}}},
        {20, {{0, 1}, {2, 4}}},
        {10, {{0}, {1}, {2}, {4}}}, // column 1 is wider than the page: a
                                    // page of its own
        {0, {{0}, {1}, {2}, {4}}},
    };
    fill(3);
    for (const Case& c : cases) {
        // At 50 rows a page the three rows never break, so each page stands for one group of
        // columns.
        const std::vector<SpreadPage> pages = PaginateSpread(spread, 50, c.pageWidth);
        ASSERT_EQ(pages.size(), c.bands.size()) << c.pageWidth;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pages[i].cols, c.bands[i]) << c.pageWidth << " page " << i + 1;
            EXPECT_EQ(pages[i].rows, (std::vector<int32_t>{1, 2, 3})) << c.pageWidth;
        }
    }
    // Down the rows first, then across the columns.
    const std::vector<SpreadPage> pages = PaginateSpread(spread, 2, 20);
    // Two rows a page and 20 characters give two row pages for each of two column groups. Page two
    // therefore holds row 3 of the first group, and the second group starts on page three.
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[1].rows, std::vector<int32_t>{3});
    EXPECT_EQ(pages[1].cols, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(pages[2].rows, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(pages[2].cols, (std::vector<int32_t>{2, 4}));
}

TEST_F(SpreadPrinterTest, OnlyTheUsedRangeIsPrinted) {
    // No data rows at all, and 0 rows a page as well, which counts as one; the header texts alone
    // keep the columns on paper.
    fill(0);
    std::vector<SpreadPage> pages = PaginateSpread(spread, 0, 100);
    ASSERT_EQ(pages.size(), 1u) << "a grid without rows prints its header on one page";
    EXPECT_TRUE(pages[0].rows.empty());
    EXPECT_EQ(pages[0].cols, (std::vector<int32_t>{0, 1, 2, 4}));

    // Empty rows after the last that shows something and columns that show nothing stay off the
    // paper; an empty button counts as empty, a clear check box does not.
    fill(4);
    spread.SetMaxCols(7);
    spread.SetMaxRows(9);
    // An empty header text and no other content leave column 5 out, while column 7 is never
    // touched.
    put(5, 0, "");
    // A button without a caption in row 6 is the last thing set in the grid's visible rows, yet
    // the print has to end at row 5.
    spread.SetRow(6);
    spread.SetCol(1);
    spread.SetCellType(CellType::Button);
    // The clear check box is the only content of row 5 and of column 6, so both are printed on its
    // account alone.
    spread.SetRow(5);
    spread.SetCol(6);
    spread.SetCellType(CellType::CheckBox);
    spread.SetText("0");
    // Clears one text inside the range; row 3 must still be printed.
    put(1, 3, "");
    pages = PaginateSpread(spread, 50, 100);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].rows, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(pages[0].cols, (std::vector<int32_t>{0, 1, 2, 4, 6}));
}

TEST_F(SpreadPrinterTest, CellsPrintTheirTextsButtonsTheirCaptionsCheckBoxesAMark) {
    struct Case {
        CellType type;
        std::string text;
        std::string caption;
        std::string printed;
    };
    const Case cases[] = {
        {CellType::Edit, "C 1s", "", "C 1s"},       {CellType::Number, "0.05", "", "0.05"},
        {CellType::ComboBox, "Au 4f", "", "Au 4f"}, {CellType::Button, "", "DP(+)", "DP(+)"},
        {CellType::CheckBox, "1", "", "X"},         {CellType::CheckBox, "0", "", ""},
    };
    for (const Case& c : cases) {
        // A new cell for each case, so no text or caption carries over from the one before.
        Spread::Cell cell;
        cell.type = c.type;
        cell.text = c.text;
        cell.buttonText = c.caption;
        EXPECT_EQ(PrintedText(cell), c.printed) << c.text << c.caption;
    }
}

TEST_F(SpreadPrinterTest, APdfPrintReadsBackWithNameHeaderAndCellsOnEveryPage) {
    fill(120);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Portrait);
    const std::string file = pdfFile("grid_print.pdf");
    toPdf(printer, file);
    ASSERT_TRUE(SpreadPrinter::Print(printer, spread, "Gold foil"));

    const std::vector<std::string> pages = pdfPages(file);
    ASSERT_GE(pages.size(), 2u) << "120 rows take more than one page";
    // The total comes from the pages in the file, so the check fails if the printed "of" number
    // and the real page count differ.
    const std::string count = " of " + std::to_string(pages.size());
    std::string all;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::string& page = pages[i];
        EXPECT_TRUE(holds(page, "Gold foil")) << "page " << i + 1;
        EXPECT_TRUE(holds(page, "Page " + std::to_string(i + 1) + count)) << page;
        EXPECT_TRUE(holds(page, "Region")) << "the header row on page " << i + 1;
        EXPECT_TRUE(holds(page, "Scans")) << "page " << i + 1;
        all += page;
    }
    // The space after the number keeps "Region 1" from being found in "Region 10" or "Region 120".
    // Rows 6 and 8 are the neighbours of the hidden row, and 120 is the last.
    for (const int row : {1, 6, 8, 60, 120})
        EXPECT_TRUE(holds(all, "Region " + std::to_string(row) + " ")) << row;
    EXPECT_TRUE(holds(all, "Go")) << "the button's caption";
    EXPECT_TRUE(holds(all, " X")) << "a ticked check box";
    EXPECT_FALSE(holds(all, "hidden row"));
    EXPECT_FALSE(holds(all, "hidden column"));
    EXPECT_FALSE(holds(all, "Secret"));
}

TEST_F(SpreadPrinterTest, AnEmptyNamePrintsUntitled) {
    fill(3);
    QPrinter printer(QPrinter::HighResolution);
    const std::string file = (dir / "untitled.pdf").string();
    toPdf(printer, file);
    // Only the title is left out; the page number and the rows are still expected.
    ASSERT_TRUE(SpreadPrinter::Print(printer, spread, ""));
    const std::vector<std::string> pages = pdfPages(file);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(holds(pages[0], "Page 1 of 1"));
    EXPECT_TRUE(holds(pages[0], "Region 3"));
}

TEST_F(SpreadPrinterTest, APrintThatCannotBeWrittenFails) {
    fill(3);
    QPrinter printer(QPrinter::HighResolution);
    // The folder in this path is never created, so the printer cannot open its file for painting.
    toPdf(printer, (dir / "no such folder" / "grid.pdf").string());
    EXPECT_FALSE(SpreadPrinter::Print(printer, spread, "Gold foil"));
}

TEST_F(SpreadPrinterTest, ThePreviewShowsTheGridUnderItsNameOwnedByTheOwner) {
    fill(30);
    QWidget owner;
    SpreadPrinter printer(&owner);
    const std::string file = (dir / "preview.pdf").string();
    // Set before the preview opens, because the print started inside it goes to whatever output
    // this printer has.
    toPdf(printer.printer(), file);
    QString title, docName;
    QWidget* parent = nullptr;
    int shownPages = 0;
    // Must be set up before Preview, which does not return until its dialog closes. What the
    // dialog shows is copied into the variables above and compared afterwards, when the dialog is
    // no longer open.
    ModalAnswer answer([&](QWidget& modal) {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(&modal);
        if (!preview) {
            // Another dialog than the expected one is closed, so that the test goes on to fail at
            // its checks instead of waiting.
            modal.close();
            return;
        }
        title = preview->windowTitle();
        parent = preview->parentWidget();
        docName = preview->printer()->docName();
        if (auto* pages = preview->findChild<QPrintPreviewWidget*>()) {
            shownPages = pages->pageCount();
            // Printed while the dialog is still open, since the preview widget belongs to it; the
            // reject below then ends Preview.
            pages->print(); // what the preview's Print does on a PDF printer
        }
        preview->reject();
    });
    printer.Preview(spread, "Gold foil");
    ASSERT_TRUE(answer.answered);
    EXPECT_EQ(title, "Print Preview - Gold foil");
    EXPECT_EQ(parent, &owner);
    EXPECT_EQ(docName, "Gold foil");
    EXPECT_GE(shownPages, 1);
    EXPECT_EQ(printer.printer().pageLayout().orientation(), QPageLayout::Landscape);
    const std::vector<std::string> pages = pdfPages(file);
    // The file must have as many pages as the preview showed, so both come from the same layout.
    ASSERT_EQ(int(pages.size()), shownPages);
    EXPECT_TRUE(holds(pages[0], "Gold foil"));
    EXPECT_TRUE(holds(pages[0], "Region 30") || holds(pages.back(), "Region 30"));
}

TEST_F(SpreadPrinterTest, TheSetUpDialogKeepsItsChoiceOnTheOnePrinter) {
    QWidget owner;
    SpreadPrinter printer(&owner);
    toPdf(printer.printer(), (dir / "setup.pdf").string());
    // Remembered to show later that neither a cancelled nor an accepted dialog replaced the
    // printer.
    QPrinter* first = &printer.printer();
    struct Seen {
        QString title, ok;
        QWidget* parent = nullptr;
    };
    // Makes the answer to one dialog: it notes what the dialog shows, then accepts or rejects it.
    // The notes are held by reference, so each Seen is declared outside the block of the
    // ModalAnswer that fills it.
    const auto answerWith = [](Seen& seen, bool accept) {
        return [&seen, accept](QWidget& modal) {
            auto* dialog = qobject_cast<QPrintDialog*>(&modal);
            if (!dialog) {
                modal.close();
                return;
            }
            seen.title = dialog->windowTitle();
            seen.parent = dialog->parentWidget();
            if (auto* buttons = dialog->findChild<QDialogButtonBox*>())
                seen.ok = buttons->button(QDialogButtonBox::Ok)->text();
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        };
    };
    Seen cancelled;
    {
        // The block ends this answer before the next is set up, so the cancelling one is gone when
        // the second dialog opens.
        ModalAnswer answer(answerWith(cancelled, false));
        EXPECT_FALSE(printer.ShowSetup());
        ASSERT_TRUE(answer.answered);
    }
    EXPECT_EQ(cancelled.title, "Print Setup");
    EXPECT_EQ(cancelled.ok, "OK");
    EXPECT_EQ(cancelled.parent, &owner);

    Seen accepted;
    {
        ModalAnswer answer(answerWith(accepted, true));
        EXPECT_TRUE(printer.ShowSetup());
        ASSERT_TRUE(answer.answered);
    }
    EXPECT_EQ(&printer.printer(), first) << "one printer for the owner's lifetime";
    // Landscape is the printer's starting orientation and the answer changes nothing in the
    // dialog, so accepting must leave it as it was.
    EXPECT_EQ(printer.printer().pageLayout().orientation(), QPageLayout::Landscape)
        << "the dialog gives back what it showed";
}

} // namespace
