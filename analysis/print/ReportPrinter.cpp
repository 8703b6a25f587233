#include "analysis/print/ReportPrinter.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <algorithm>

namespace analysis {

namespace {

constexpr int TableRowsShown = 40; // rows of a table drawn under its chart at most

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

void setUp(QPrinter& printer, const ReportLayout& layout) {
    printer.setPageOrientation(layout.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

// The cells of a page: two columns from four regions on, one column below.
QRect cellOf(const QRect& area, int index, int perPage) {
    const int columns = perPage >= 4 ? 2 : 1;
    const int rows = (perPage + columns - 1) / columns;
    const int w = area.width() / columns;
    const int h = area.height() / rows;
    return {area.left() + (index % columns) * w, area.top() + (index / columns) * h, w, h};
}

QString tableText(const ReportEntry& entry, int rows) {
    std::vector<size_t> widths;
    for (const auto& row : entry.table)
        for (size_t c = 0; c < row.size(); ++c) {
            widths.resize(std::max(widths.size(), row.size()));
            widths[c] = std::max(widths[c], static_cast<size_t>(text(row[c]).size()));
        }
    QStringList lines;
    for (const auto& row : entry.table) {
        if (lines.size() >= rows)
            break;
        QString line;
        for (size_t c = 0; c < row.size(); ++c)
            line += text(row[c]).leftJustified(static_cast<int>(widths[c])) + "  ";
        lines << line;
    }
    return lines.join('\n');
}

void paintRegion(QPainter& painter, const QRect& cell, const ReportEntry& entry, bool withTable) {
    const int gap = cell.height() / 60;
    QRect rest = cell.adjusted(gap, gap, -gap, -gap);
    QFont titleFont("Sans Serif");
    titleFont.setPointSizeF(10);
    titleFont.setBold(true);
    painter.setFont(titleFont);
    const int titleHeight = painter.fontMetrics().height();
    painter.drawText(QRect(rest.left(), rest.top(), rest.width(), titleHeight),
                     Qt::AlignHCenter | Qt::AlignVCenter, text(entry.title));
    rest.setTop(rest.top() + titleHeight + gap);

    const bool table = withTable && !entry.table.empty();
    const int chartHeight = table ? rest.height() * 3 / 5 : rest.height();
    QImage chart;
    if (!entry.chartPicture.empty())
        chart.loadFromData(entry.chartPicture.data(), static_cast<int>(entry.chartPicture.size()),
                           "PNG");
    if (!chart.isNull()) {
        const QSize size = chart.size().scaled(rest.width(), chartHeight, Qt::KeepAspectRatio);
        const QRect target(rest.left() + (rest.width() - size.width()) / 2, rest.top(),
                           size.width(), size.height());
        painter.drawImage(target, chart);
    }
    rest.setTop(rest.top() + chartHeight + gap);
    if (!entry.footer.empty()) {
        QFont footerFont("Sans Serif");
        footerFont.setPointSizeF(8);
        painter.setFont(footerFont);
        painter.drawText(rest, Qt::AlignHCenter | Qt::AlignTop, text(entry.footer));
        rest.setTop(rest.top() + painter.fontMetrics().height() + gap);
    }
    if (!table)
        return;
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(7);
    painter.setFont(fixed);
    painter.drawText(rest, Qt::AlignLeft | Qt::AlignTop, tableText(entry, TableRowsShown));
}

} // namespace

ReportPrinter::ReportPrinter(QWidget* parent) : m_parent(parent) {}

void ReportPrinter::output(const std::vector<ReportEntry>& entries, const ReportLayout& layout,
                           bool preview) {
    QPrinter printer(QPrinter::HighResolution);
    setUp(printer, layout);
    if (preview) {
        QPrintPreviewDialog dialog(&printer, m_parent);
        dialog.setWindowTitle("Report");
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                         [&](QPrinter* shown) { paintReport(*shown, entries, layout); });
        dialog.exec();
        return;
    }
    QPrintDialog dialog(&printer, m_parent);
    if (dialog.exec() == QDialog::Accepted)
        paintReport(printer, entries, layout);
}

int ReportPrinter::pageCount(size_t entries, const ReportLayout& layout) {
    const size_t perPage = static_cast<size_t>(std::max(1, layout.regionsPerPage));
    return static_cast<int>((entries + perPage - 1) / perPage);
}

void ReportPrinter::paintReport(QPrinter& printer, const std::vector<ReportEntry>& entries,
                                const ReportLayout& layout) {
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    const int perPage = std::max(1, layout.regionsPerPage);
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QRect area(0, 0, page.width(), page.height());
    for (size_t i = 0; i < entries.size(); ++i) {
        const int onPage = static_cast<int>(i % static_cast<size_t>(perPage));
        if (onPage == 0 && i > 0)
            printer.newPage();
        QRect regions = area;
        if (onPage == 0 && !layout.title.empty()) {
            QFont font("Sans Serif");
            font.setPointSizeF(14);
            font.setBold(true);
            painter.setFont(font);
            painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop, text(layout.title));
        }
        if (!layout.title.empty())
            regions.setTop(area.top() + area.height() / 20);
        paintRegion(painter, cellOf(regions, onPage, perPage), entries[i], layout.showTable);
    }
    painter.end();
}

bool ReportPrinter::printToPdf(const QString& fileName, const std::vector<ReportEntry>& entries,
                               const ReportLayout& layout) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    setUp(printer, layout);
    paintReport(printer, entries, layout);
    return QFileInfo::exists(fileName);
}

} // namespace analysis
