// The pages of a report on Qt's print support: the print queue's ReportOutput. A page holds the
// template's title and as many regions as its layout gives, each with its chart title, chart
// picture, footer and, when the layout says so, the rows of its table. Preview shows the pages in
// a print preview (print and export to PDF from there); print asks for the printer first.
#pragma once

#include "analysis/print/PrintQueue.h"

#include <QPointer>
#include <QWidget>

class QPrinter;
class QPainter;

namespace analysis {

class ReportPrinter : public ReportOutput {
public:
    explicit ReportPrinter(QWidget* parent = nullptr);

    void output(const std::vector<ReportEntry>& entries, const ReportLayout& layout,
                bool preview) override;

    // Draws every page of the report on a printer that is set up (orientation is the layout's).
    static void paintReport(QPrinter& printer, const std::vector<ReportEntry>& entries,
                            const ReportLayout& layout);
    // Writes the report as a PDF file; false when the file cannot be written.
    static bool printToPdf(const QString& fileName, const std::vector<ReportEntry>& entries,
                           const ReportLayout& layout);
    // The number of pages a report takes.
    static int pageCount(size_t entries, const ReportLayout& layout);

private:
    QPointer<QWidget> m_parent;
};

} // namespace analysis
