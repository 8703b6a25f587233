// Printing in the analysis program as it is shipped: its servers registered from their modules and
// loaded by CoCreateInstance, the window hosting the real view, document panel and composition
// table. The print commands fill the queue from the hosted view, show the report's preview and
// print it through Qt's printer into a PDF file. The preview and the PDF are kept in
// $VELTRO_GRAB_DIR when it is set, for a look at them.
#include "analysis/main/shipped/ShippedAnalysis.h"
#include "analysis/print/PrintCommands.h"
#include "platform/chart/control/ChartControl.h"

#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The pages of a PDF file written by Qt.
int pdfPages(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string pdf(std::istreambuf_iterator<char>(in), {});
    int pages = 0;
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos;
         at = pdf.find("/Type /Page", at + 1))
        if (pdf.compare(at, 12, "/Type /Pages") != 0)
            ++pages;
    return pages;
}

void keep(const fs::path& file) {
    if (const char* folder = std::getenv("VELTRO_GRAB_DIR"))
        fs::copy_file(file, fs::path(folder) / file.filename(),
                      fs::copy_options::overwrite_existing);
}

} // namespace

using shippedtest::drawn;
using shippedtest::keepPicture;
using shippedtest::objectOf;
using shippedtest::ShippedAnalysis;
using shippedtest::whenShown;

TEST_F(ShippedAnalysis, TheHostedControlsAndTheChartAreTheServersOwn) {
    frmOmnira& main = withDemoAnalysis();
    const fs::path test = testsupport::testExecutable();
    for (IDispatch* control : {main.ViewCtl1(), main.DocCtl1(), main.Comptbl1(), main.Gproject1()})
        EXPECT_NE(testsupport::classFileOf(control), test);
    // The view's chart control is of the one chart class that the program's print code casts
    // to, so the cast finds the view's chart.
    const auto chart = objectOf(com::getProperty(main.ViewCtl1(), "miGSControl"));
    ASSERT_TRUE(chart);
    const auto own = chart::createChartControl(std::make_shared<chart::Chart>());
    EXPECT_TRUE(testsupport::sameClass(chart.query<ITChart>().get(), own.get()));
    EXPECT_TRUE(chart::chartOf(chart.query<ITChart>().get()));
}

TEST_F(ShippedAnalysis, PrintingQueuesPreviewsAndPrintsTheHostedView) {
    frmOmnira& main = withDemoAnalysis();

    // Added to the queue from the real view: no error box, one entry. The analysis is fitted and
    // the table shows its areas, so the analyst is asked which table goes with the region.
    whenShown<QDialog>(
        [](QDialog& dialog) {
            formstest::grab(dialog, "CmptblPrintDialog");
            formstest::child<QRadioButton>(dialog, "OptionPeakTbl").click();
            dialog.accept();
        },
        "CmptblPrintDialog");
    main.ActiveBar1_ToolClick("prAddQue");
    EXPECT_TRUE(m_boxes->questions().empty());
    EXPECT_EQ(main.StatusText(analysis::QueueStatusBox), "Entries in Report = 1");
    // The box shows that text on its one line, from its start, not wrapped below the box.
    QApplication::processEvents();
    QPlainTextEdit& queueBox = main.SStatxt(analysis::QueueStatusBox);
    keepPicture(queueBox.grab().toImage(), "ShippedQueueStatusBox");
    EXPECT_EQ(queueBox.document()->firstBlock().layout()->lineCount(), 1);
    EXPECT_EQ(queueBox.verticalScrollBar()->value(), 0);
    EXPECT_LE(queueBox.fontMetrics().horizontalAdvance(queueBox.toPlainText()),
              queueBox.viewport()->width());

    // The preview shows the report's page with the region's chart on it.
    int previewPages = 0;
    QImage preview;
    whenShown<QPrintPreviewDialog>([&](QPrintPreviewDialog& dialog) {
        auto* pages = dialog.findChild<QPrintPreviewWidget*>();
        if (pages) {
            pages->updatePreview();
            previewPages = pages->pageCount();
        }
        dialog.resize(900, 1000);
        preview = dialog.grab().toImage();
        dialog.reject();
    });
    main.ActiveBar1_ToolClick("prPreview");
    EXPECT_EQ(previewPages, 1);
    ASSERT_FALSE(preview.isNull());
    EXPECT_TRUE(drawn(preview));
    if (const char* folder = std::getenv("VELTRO_GRAB_DIR"))
        preview.save(QString::fromUtf8(folder) + "/ShippedPrintPreview.png");
    EXPECT_EQ(main.StatusText(analysis::QueueStatusBox), "Entries to Repot = 1");

    // Print Now prints the queued region on the printer chosen in the print dialog (here Qt's PDF
    // printer) and empties the queue.
    const fs::path pdf = m_shipped.scratch() / "ShippedPrintout.pdf";
    whenShown<QPrintDialog>([&](QPrintDialog& dialog) {
        dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog.printer()->setOutputFileName(QString::fromStdString(pdf.string()));
        dialog.done(QDialog::Accepted); // Print, with the printer as set here
    });
    main.ActiveBar1_ToolClick("prPrintNow");
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(pdfPages(pdf), 1);
    EXPECT_GT(fs::file_size(pdf), 10000u) << "a page with the chart's picture";
    keep(pdf);
    EXPECT_EQ(main.StatusText(analysis::QueueStatusBox), "Report is Empty");
    EXPECT_TRUE(m_boxes->questions().empty());
}
