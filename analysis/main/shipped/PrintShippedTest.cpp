// Printing in the analysis program as it is shipped: its servers registered from their modules and
// loaded by CoCreateInstance, the window hosting the real view, document panel and composition
// table. The print commands fill the queue from the hosted view, show the report's preview and
// print it through Qt's printer into a PDF file. The preview and the PDF are kept in
// $VELTRO_GRAB_DIR when it is set, for a look at them.
#include "analysis/demo/DemoDatabase.h"
#include "analysis/main/frmOmnira.h"
#include "analysis/print/PrintCommands.h"
#include "platform/chart/control/ChartControl.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "platform/forms/ControlHost.h"
#include "platform/forms/tests/TestApplication.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/Shipped.h"
#include "platform/ui/ScriptedMessageService.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

com::ComPtr<IDispatch> objectOf(const com::Variant& value) {
    com::ComPtr<IDispatch> object;
    if (value.vt == VT_DISPATCH && value.pdispVal)
        object = value.pdispVal;
    return object;
}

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

// Answers the modal dialog of type D (of that object name, when one is given) that the next
// command opens, from inside its event loop.
template <typename D>
void whenShown(std::function<void(D&)> answer, const char* name = nullptr, int attempts = 1000) {
    QTimer::singleShot(0, [answer = std::move(answer), name, attempts] {
        auto* dialog = dynamic_cast<D*>(QApplication::activeModalWidget());
        if (dialog && (!name || dialog->objectName() == QString::fromUtf8(name)))
            answer(*dialog);
        else if (attempts > 0)
            whenShown<D>(answer, name, attempts - 1);
    });
}

// Whether a picture shows anything but its background.
bool drawn(const QImage& picture) {
    const QRgb background = picture.pixel(0, 0);
    int others = 0;
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4)
            others += picture.pixel(x, y) != background;
    return others > 100;
}

} // namespace

namespace shippedtest {

class ShippedAnalysis : public formstest::WithApplication, public ::testing::Test {
protected:
    ShippedAnalysis() {
        reg::Key detector;
        EXPECT_EQ(detector.create(HKEY_LOCAL_MACHINE,
                                  "SOFTWARE\\Norvane\\Veltro\\Configuration\\Detector"),
                  ERROR_SUCCESS);
    }
    ~ShippedAnalysis() override {
        m_window.reset();
        formstest::deleteDeferred();
    }
    void TearDown() override {
        for (const auto& q : m_boxes->unscripted())
            ADD_FAILURE() << "unexpected box " << q.caption << ": " << q.text;
    }

    // The window on the demonstration project, started and shown, with its first analysis loaded
    // through the project tree's Load Data button.
    frmOmnira& withDemoAnalysis() {
        const fs::path project = m_shipped.scratch() / analysis::demo::DatabaseName;
        analysis::demo::WriteDemoDatabase(project, testsupport::binDir() / "VezoTemplate.mdb");
        m_window = std::make_unique<frmOmnira>(
            frmOmnira::Startup{m_shipped.programFolder(), project.string()});
        EXPECT_TRUE(m_window->Form_Load());
        m_window->show();
        m_window->Form_Activate();
        const LONG id = analysisId(project, analysis::demo::Experiments().front().analysis);
        EXPECT_TRUE(com::callMethod(m_window->Gproject1(), "SelectLoadDatasetUnit",
                                    std::vector<com::Variant>{com::Variant(id)})
                        .toBool());
        m_window->controls()
            .site("Gproject1")
            .widget()
            ->findChild<QPushButton*>("ReplaceBtn")
            ->click();
        QApplication::processEvents();
        return *m_window;
    }

    static LONG analysisId(const fs::path& database, const std::string& name) {
        const auto db = dao::DBEngine::instance().OpenDatabase(database.string());
        const auto rows = db->OpenRecordset("SELECT DocID, DocName FROM tblDoc ORDER BY DocID");
        LONG id = 0;
        for (; !rows->Eof() && id == 0; rows->MoveNext())
            if (rows->Fields()("DocName")->Value().toString() == name)
                id = rows->Fields()("DocID")->Value().toLong();
        rows->Close();
        db->Close();
        return id;
    }

    testsupport::ShippedProgram m_shipped{{"programdb.mdb", "vozorura.mdw", "Templates"}};
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_boxes};
    std::unique_ptr<frmOmnira> m_window;
};

} // namespace shippedtest

using shippedtest::ShippedAnalysis;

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
