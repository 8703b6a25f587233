/*
 * Prints a grid on paper or into a preview, after dividing it into pages. Print measures the page
 * in printer pixels, has PaginateSpread choose the rows and columns of each page, then draws each
 * page from the title down to the single cells. PaginateSpread works only in rows and character
 * widths, so it needs no printer. ShowSetup and Preview share one QPrinter, created on first use,
 * so what is chosen in the set-up holds for later previews. Hidden rows and columns are left out,
 * as are columns with nothing to show.
 */
#include "platform/grid/qt/SpreadPrinter.h"

#include <QDialogButtonBox>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <algorithm>

namespace grid {

namespace {

constexpr double CellPoints = 8;              // the print font of the cells
constexpr double TitlePoints = 10;            // the title line's
constexpr double RowLines = 1.6;              // a row's height in lines of the print font
constexpr double TitleLines = 2.0;            // the title line's height in its font's lines
constexpr double CharacterDigits = 8.0 / 7.0; // one character of a width, in widths of a digit
constexpr uint32_t HeaderShade = 0xE8E8E8;
constexpr uint32_t GridLine = 0xB0B0B0;

// A Windows colour value (0x00BBGGRR).
QColor inkOf(uint32_t value) {
    // Red sits in the lowest byte, the reverse of the usual RRGGBB order: 0x0000FF is red and
    // 0xFF0000 is blue.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

QString qtext(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

bool printsText(CellType type) {
    return type != CellType::Button && type != CellType::CheckBox;
}

bool ticked(const Spread::Cell& cell) {
    return cell.type == CellType::CheckBox && cell.text == "1";
}

// A cell that shows something on paper: a text, a caption or a check box.
bool printsSomething(const Spread::Cell& cell) {
    // The check box needs its own test: an unticked one has an empty PrintedText, yet its box is
    // drawn.
    return cell.type == CellType::CheckBox || !PrintedText(cell).empty();
}

// The visible rows up to the last that shows something, and the visible columns that show
// something in one of the visible rows or in the header row.
struct UsedRange {
    std::vector<int32_t> rows;
    std::vector<int32_t> cols;
};

UsedRange usedRange(const Spread& spread) {
    int32_t lastRow = 0;
    std::vector<bool> shows(std::size_t(std::max(spread.MaxCols() + 1, 0)), false);
    for (int32_t row = 0; row <= spread.MaxRows(); ++row) {
        // Row 0 is examined even if it is flagged hidden, so a column with only a heading is still
        // printed.
        if (row > 0 && spread.IsRowHidden(row))
            continue;
        for (int32_t col = 0; col <= spread.MaxCols(); ++col) {
            if (spread.IsColHidden(col) || !printsSomething(spread.CellAt(col, row)))
                continue;
            lastRow = std::max(lastRow, row);
            shows[std::size_t(col)] = true;
        }
    }
    UsedRange used;
    // Blank rows before the last used one stay, to keep the grid's spacing. With text in rows 1
    // and 5 and row 3 hidden, the result is 1, 2, 4, 5. Row 0 is not listed, because drawPage adds
    // it separately.
    for (int32_t row = 1; row <= lastRow; ++row)
        if (!spread.IsRowHidden(row))
            used.rows.push_back(row);
    for (int32_t col = 0; col <= spread.MaxCols(); ++col)
        if (shows[std::size_t(col)])
            used.cols.push_back(col);
    return used;
}

// The columns in bands no wider than the page (a band holds at least one column).
std::vector<std::vector<int32_t>> columnBands(const Spread& spread,
                                              const std::vector<int32_t>& cols, double pageWidth) {
    // Starting with one empty band means a grid with nothing to show still yields a page.
    std::vector<std::vector<int32_t>> bands(1);
    double used = 0;
    for (const int32_t col : cols) {
        const double width = std::max(spread.ColWidth(col), 0.0);
        // Widths are in characters, like pageWidth. Three columns of 8 on a page of 20 give a band
        // of two and a band of one, since 16 + 8 exceeds 20. The test for an empty band lets a
        // column wider than the page stand alone without leaving an empty band before it.
        if (!bands.back().empty() && used + width > pageWidth) {
            bands.emplace_back();
            used = 0;
        }
        bands.back().push_back(col);
        used += width;
    }
    return bands;
}

// The rows in pages of at most rowsPerPage: a group of rowsTogether grid rows (counted from
// row 1) starts a new page rather than break, unless it is longer than a page itself.
std::vector<std::vector<int32_t>> rowPages(const std::vector<int32_t>& rows,
                                           std::size_t rowsPerPage, int rowsTogether) {
    // Both counts must be at least 1, which PaginateSpread ensures; rowsTogether is a divisor. No
    // rows at all gives one empty page.
    std::vector<std::vector<int32_t>> pages(1);
    std::size_t next = 0;
    while (next < rows.size()) {
        // Groups follow the grid's row numbers, not positions in the list, so a hidden row
        // shortens its group instead of shifting the later ones. With rowsTogether 2, rows 1 and 2
        // are group 0, and rows 3 and 4 are group 1.
        const int32_t group = (rows[next] - 1) / rowsTogether;
        std::size_t end = next;
        while (end < rows.size() && (rows[end] - 1) / rowsTogether == group)
            ++end;
        // With 5 rows to a page and groups of 2, the first page takes rows 1 to 4; rows 5 and 6
        // would make 6, so they open the next page.
        if (!pages.back().empty() && pages.back().size() + (end - next) > rowsPerPage)
            pages.emplace_back();
        for (; next < end; ++next) {
            // Reached in mid-group only when the group is longer than a page: 7 rows at 5 to a
            // page are split into 5 and 2.
            if (pages.back().size() == rowsPerPage)
                pages.emplace_back();
            pages.back().push_back(rows[next]);
        }
    }
    return pages;
}

// The header row is printed when it shows something.
bool printsHeader(const Spread& spread) {
    for (int32_t col = 0; col <= spread.MaxCols(); ++col)
        if (!spread.IsColHidden(col) && printsSomething(spread.CellAt(col, 0)))
            return true;
    return false;
}

// The sizes of a page on the printer, in its device pixels.
struct PageMetrics {
    QFont cellFont{"Sans Serif"};
    QFont headerFont{"Sans Serif"};
    QFont titleFont{"Sans Serif"};
    QRectF area;          // the printable area, the painter's origin at its top left
    double character = 1; // one character of a column width
    double rowHeight = 1;
    double titleHeight = 1;
    double line = 1;    // the width of a thin line
    bool header = true; // the header row heads each page

    PageMetrics(QPrinter& printer, bool withHeader) : header(withHeader) {
        cellFont.setPointSizeF(CellPoints);
        headerFont.setPointSizeF(CellPoints);
        headerFont.setBold(true);
        titleFont.setPointSizeF(TitlePoints);
        titleFont.setBold(true);
        // Measuring against the printer gives sizes in its own pixels; measured for the screen,
        // the same point size would give far smaller numbers.
        const QFontMetricsF cells(cellFont, &printer);
        character = cells.horizontalAdvance(QLatin1Char('0')) * CharacterDigits;
        rowHeight = cells.height() * RowLines;
        titleHeight = QFontMetricsF(titleFont, &printer).height() * TitleLines;
        const QRect paint = printer.pageLayout().paintRectPixels(printer.resolution());
        // Only the size of the printable area is taken, because the painter already counts from
        // its top left corner.
        area = QRectF(0, 0, paint.width(), paint.height());
        // Scales with the resolution so that lines look equally thick on paper: 600 dots per inch
        // gives 4 pixels, and low resolutions still give 1.
        line = std::max(printer.resolution() / 150.0, 1.0);
    }
    int rowsPerPage() const {
        // The title and the header row are repeated on each page, so their height comes off first.
        // A height of 1000 with a title of 50 and rows of 40 leaves 910 under a header, which is
        // 22 whole rows. The minimum of 1 keeps pagination going on a very small page.
        const double rows = area.height() - titleHeight - (header ? rowHeight : 0);
        return std::max(int(rows / rowHeight), 1);
    }
    // The printable width in characters, the unit of ColWidth, as columnBands expects it.
    double pageWidth() const { return area.width() / character; }
    double widthOf(const Spread& spread, int32_t col) const {
        // A column wider than the paper is narrowed to the page here, and drawCell then shortens
        // its text to fit.
        return std::min(std::max(spread.ColWidth(col), 0.0) * character, area.width());
    }
};

void drawCheckBox(QPainter& painter, const QRectF& rect, const Spread::Cell& cell,
                  const PageMetrics& m) {
    // The box shrinks with a narrow column and is left out when no width remains.
    const double side = std::min(m.rowHeight * 0.55, rect.width() - 2 * m.line);
    if (side <= 0)
        return;
    const double left =
        cell.checkCenter ? rect.center().x() - side / 2 : rect.left() + m.character * 0.4;
    const QRectF box(left, rect.center().y() - side / 2, side, side);
    painter.setPen(QPen(Qt::black, m.line));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    if (ticked(cell)) {
        painter.setFont(m.headerFont);
        painter.drawText(box, Qt::AlignCenter, QStringLiteral("X"));
    }
}

void drawCellBorders(QPainter& painter, const QRectF& rect, const Spread::Cell& cell,
                     const PageMetrics& m) {
    if (!cell.borders)
        return;
    painter.setPen(QPen(inkOf(cell.borderColor), m.line * 1.5));
    if (cell.borders & BorderLeft)
        painter.drawLine(rect.topLeft(), rect.bottomLeft());
    if (cell.borders & BorderRight)
        painter.drawLine(rect.topRight(), rect.bottomRight());
    if (cell.borders & BorderTop)
        painter.drawLine(rect.topLeft(), rect.topRight());
    if (cell.borders & BorderBottom)
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
}

// One cell: its back colour, the thin grid line round it, its contents and its own borders.
void drawCell(QPainter& painter, const QRectF& rect, const Spread::Cell& cell, bool header,
              const PageMetrics& m) {
    // A cell's own back colour takes precedence over the header shade.
    if (cell.backColor)
        painter.fillRect(rect, inkOf(*cell.backColor));
    else if (header)
        painter.fillRect(rect, inkOf(HeaderShade));
    painter.setPen(QPen(inkOf(GridLine), m.line * 0.5));
    // Without a fill, the grid line's rectangle leaves the back colour just painted visible.
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
    if (cell.type == CellType::CheckBox) {
        drawCheckBox(painter, rect, cell, m);
    } else {
        const QString shown = qtext(PrintedText(cell));
        if (!shown.isEmpty()) {
            painter.setFont(header ? m.headerFont : m.cellFont);
            painter.setPen(cell.foreColor ? inkOf(*cell.foreColor) : QColor(Qt::black));
            const QRectF inner = rect.adjusted(m.character * 0.3, 0, -m.character * 0.3, 0);
            const Qt::Alignment align = header || cell.type == CellType::Button
                                            ? Qt::AlignCenter
                                            : Qt::AlignLeft | Qt::AlignVCenter;
            // Measured with the font just set and on the painter's own device, so the shortened
            // text matches the width it is drawn in. Text that is too long ends in an ellipsis.
            const QString fitted = QFontMetricsF(painter.font(), painter.device())
                                       .elidedText(shown, Qt::ElideRight, inner.width());
            painter.drawText(inner, align, fitted);
        }
    }
    // Drawn last, so that the cell's fill and thin grid line do not cover its borders.
    drawCellBorders(painter, rect, cell, m);
}

void drawTitle(QPainter& painter, const std::string& name, const SpreadPage& page, int pages,
               const PageMetrics& m) {
    const QRectF title(m.area.left(), m.area.top(), m.area.width(), m.titleHeight);
    painter.setFont(m.titleFont);
    painter.setPen(Qt::black);
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, qtext(name));
    painter.setFont(m.cellFont);
    painter.drawText(title, Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Page %1 of %2").arg(page.number).arg(pages));
    painter.setPen(QPen(Qt::black, m.line));
    // The rule lies inside the title's height, 15 percent above its lower edge, which keeps a gap
    // before the first row: for a height of 100 it is drawn at 85.
    const double under = title.bottom() - m.titleHeight * 0.15;
    painter.drawLine(QPointF(title.left(), under), QPointF(title.right(), under));
}

void drawRow(QPainter& painter, const Spread& spread, const SpreadPage& page, int32_t row,
             double top, const PageMetrics& m) {
    // Each band starts again at the left edge, whatever columns earlier bands printed.
    double left = m.area.left();
    for (const int32_t col : page.cols) {
        const double width = m.widthOf(spread, col);
        drawCell(painter, QRectF(left, top, width, m.rowHeight), spread.CellAt(col, row), row == 0,
                 m);
        left += width;
    }
}

void drawPage(QPainter& painter, const Spread& spread, const std::string& name,
              const SpreadPage& page, int pages, const PageMetrics& m) {
    drawTitle(painter, name, page, pages, m);
    double top = m.area.top() + m.titleHeight;
    if (m.header) {
        drawRow(painter, spread, page, 0, top, m);
        top += m.rowHeight;
    }
    for (const int32_t row : page.rows) {
        drawRow(painter, spread, page, row, top, m);
        top += m.rowHeight;
    }
}

} // namespace

std::vector<SpreadPage> PaginateSpread(const Spread& spread, int rowsPerPage, double pageWidth,
                                       int rowsTogether) {
    const UsedRange used = usedRange(spread);
    const std::vector<std::vector<int32_t>> downward =
        rowPages(used.rows, std::size_t(std::max(rowsPerPage, 1)), std::max(rowsTogether, 1));
    std::vector<SpreadPage> pages;
    // Pages run down all the rows of one band before moving right: two bands and three row pages
    // give pages 1 to 3 for the left columns and 4 to 6 for the rest. The list is never empty,
    // since both parts hold at least one entry.
    for (const std::vector<int32_t>& band : columnBands(spread, used.cols, pageWidth))
        for (const std::vector<int32_t>& rows : downward)
            pages.push_back({int(pages.size()) + 1, rows, band});
    return pages;
}

std::string PrintedText(const Spread::Cell& cell) {
    if (cell.type == CellType::Button)
        return cell.buttonText;
    if (cell.type == CellType::CheckBox)
        return ticked(cell) ? "X" : "";
    return printsText(cell.type) ? cell.text : std::string();
}

SpreadPrinter::SpreadPrinter(QWidget* owner) : m_owner(owner) {}

SpreadPrinter::~SpreadPrinter() = default;

QPrinter& SpreadPrinter::printer() {
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // Set only on creation, so an orientation chosen later in the set-up is not reset by the
        // next call.
        m_printer->setPageOrientation(QPageLayout::Landscape);
    }
    return *m_printer;
}

bool SpreadPrinter::ShowSetup() {
    // The dialog writes the user's choices into the shared printer itself, so there is nothing to
    // copy back afterwards.
    QPrintDialog dialog(&printer(), m_owner);
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    // A set-up keeps the choice for the next print: its button does not print.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("OK"));
    return dialog.exec() == QDialog::Accepted;
}

void SpreadPrinter::Preview(const Spread& spread, const std::string& name, int rowsTogether) {
    QPrinter& shown = printer();
    shown.setDocName(qtext(name));
    QPrintPreviewDialog dialog(&shown, m_owner);
    if (m_owner) // room for a page to be read
        dialog.resize(dialog.size().expandedTo(m_owner->size() * 0.8));
    dialog.setWindowTitle(name.empty() ? QStringLiteral("Print Preview")
                                       : QStringLiteral("Print Preview - ") + qtext(name));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&](QPrinter* target) { Print(*target, spread, name, rowsTogether); });
    dialog.exec();
}

bool SpreadPrinter::Print(QPrinter& printer, const Spread& spread, const std::string& name,
                          int rowsTogether) {
    QPainter painter;
    // Fails when printing cannot start, for example if the output file cannot be opened; nothing
    // is drawn then.
    if (!painter.begin(&printer))
        return false;
    const PageMetrics metrics(printer, printsHeader(spread));
    // All pages are worked out before the first is drawn, because each title states the total.
    const std::vector<SpreadPage> pages =
        PaginateSpread(spread, metrics.rowsPerPage(), metrics.pageWidth(), rowsTogether);
    for (const SpreadPage& page : pages) {
        // begin() has already opened the first page; a new page before it would leave a blank
        // sheet in front.
        if (page.number > 1)
            printer.newPage();
        drawPage(painter, spread, name, page, int(pages.size()), metrics);
    }
    return painter.end();
}

} // namespace grid
