// The grid on paper: one printer kept for its owner's lifetime (the settings chosen in its set-up
// dialog stay for the next print), its set-up dialog, a print preview of a grid on it, and the
// drawing of a grid's pages. Each page carries a title line (the print's name on the left, the page
// number on the right) above the grid's header row (when that row shows anything); the visible
// rows up to the last that shows something and the visible columns that show something are
// printed, the columns in their widths (characters of the print font). Columns that do not fit
// beside each other go onto further pages, not scaled down: the pages run down the rows first, then
// across the columns.
//
//   grid::SpreadPrinter printer(window);
//   printer.ShowSetup();
//   printer.Preview(spread, "Gold foil"); // prints or exports to PDF from there
#pragma once

#include "platform/grid/Spread.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QPrinter;

namespace grid {

// One page of a printed grid: its data rows (below the header row) and its columns, in order.
struct SpreadPage {
    int number = 0; // from 1
    std::vector<int32_t> rows;
    std::vector<int32_t> cols;
};

// The pages of the grid's visible rows up to the last that shows something (a text, a caption,
// a check box) and of its visible columns that show something (the header row counts for them):
// rowsPerPage data rows a page (at least one), the columns of a page no wider together than
// pageWidth characters (a column wider than that alone fills a page of its own). Groups of
// rowsTogether grid rows, counted from row 1, are not broken across pages unless one is longer
// than a page. A grid without such rows still gives its columns their pages.
std::vector<SpreadPage> PaginateSpread(const Spread& spread, int rowsPerPage, double pageWidth,
                                       int rowsTogether = 1);

// The text a cell shows on paper: an edit cell's text, a button's caption, "X" for a ticked check
// box and nothing for a clear one.
std::string PrintedText(const Spread::Cell& cell);

class SpreadPrinter {
public:
    // The dialogs are owned by owner.
    explicit SpreadPrinter(QWidget* owner);
    ~SpreadPrinter();
    SpreadPrinter(const SpreadPrinter&) = delete;
    SpreadPrinter& operator=(const SpreadPrinter&) = delete;

    // The printer, landscape until its set-up says otherwise; made on first use.
    QPrinter& printer();

    // The printer set-up dialog: printer, paper, orientation and the printer's own properties.
    // True when accepted (the printer keeps the choice); a cancel changes nothing.
    bool ShowSetup();

    // A modal print preview of the grid, the name as the print's document name and title; the
    // user prints or exports to PDF from there. An empty name prints untitled. rowsTogether as
    // for PaginateSpread.
    void Preview(const Spread& spread, const std::string& name, int rowsTogether = 1);

    // Draws every page of the grid on a printer that is set up; false when the printer cannot
    // be painted on (a PDF file that cannot be written).
    static bool Print(QPrinter& printer, const Spread& spread, const std::string& name,
                      int rowsTogether = 1);

private:
    QPointer<QWidget> m_owner;
    std::unique_ptr<QPrinter> m_printer;
};

} // namespace grid
