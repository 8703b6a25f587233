// The print path over a real view and composition table holding the sample project: the queue's
// entries, the report as a PDF file, the print command's two files, the quick print preview of
// the current spectrum, and the four forms (grabbed to $VELTRO_GRAB_DIR when it is set).
#include "Viewer/comptbl/Comptbl.h"
#include "Viewer/view/tests/ViewCtlFixture.h"
#include "analysis/print/CmptblPrintDialog.h"
#include "analysis/print/ReportPrinter.h"
#include "analysis/print/ViewerPrintHost.h"
#include "analysis/print/frmQPrntdlg.h"
#include "analysis/print/frmQprint.h"
#include "analysis/print/frmSelectTemplate.h"
#include "platform/dao/Automation.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <fstream>
#include <gtest/gtest.h>

using namespace analysis;

namespace {

void grab(QWidget& widget, const char* name) {
    const char* folder = std::getenv("VELTRO_GRAB_DIR");
    if (!folder)
        return;
    widget.adjustSize();
    widget.grab().save(QString("%1/%2.png").arg(folder, name));
}

void keep(const std::filesystem::path& file) {
    if (const char* folder = std::getenv("VELTRO_GRAB_DIR"))
        std::filesystem::copy_file(file, std::filesystem::path(folder) / file.filename(),
                                   std::filesystem::copy_options::overwrite_existing);
}

std::string contentOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The pages of a PDF file written by Qt.
int pdfPages(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string pdf(std::istreambuf_iterator<char>(in), {});
    int pages = 0;
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos;
         at = pdf.find("/Type /Page", at + 1))
        if (pdf.compare(at, 12, "/Type /Pages") != 0)
            ++pages;
    return pages;
}

class NoHookHost : public ViewerPrintHost {
public:
    using ViewerPrintHost::ViewerPrintHost;
    std::unique_ptr<PrintHook> CreatePrintHook() override { return nullptr; }
};

class PrintFormsTest : public viewctltest::ViewCtlTest {
protected:
    PrintFormsTest() {
        m_table = Comptbl::create();
        site();
    }
    IDispatch* table() { return m_table->self(); }

    com::ComPtr<forms::ControlObject<Comptbl>> m_table;
    testsupport::TempDir m_program; // the program folder of the print files
};

} // namespace

TEST_F(PrintFormsTest, SampleRegionsGoThroughQueueReportFilesAndQuickPage) {
    // The program database lays the table's sheets out, headings included.
    const auto db = dao::DBEngine::instance().OpenDatabase(
        (testsupport::binDir() / "programdb.mdb").string(), false, true);
    const HRESULT laidOut = m_table->put_programdb(dao::toAutomation(db).get());
    ASSERT_EQ(laidOut, S_OK) << com::takeErrorInfo().description;
    loadSample();
    m_table->SetViewer(view());
    m_table->reload(m_view->document().get(), m_view->currentSpectrum().get());
    // Without a document panel beside the view, the title holds no region name.
    const com::Variant preferences = com::getProperty(view(), "GDynaPref");
    com::putProperty(preferences.pdispVal, "HoldT", com::Variant(false));
    // The sample's groups are fitted: the peak table shown goes with the region, no dialog.
    com::putProperty(table(), "pagenum", com::Variant(SHORT{PeakTablePage}));

    NoHookHost host(view(), nullptr, table(), m_program.path());
    PrintCommands commands(host, m_program.path(), std::make_shared<ReportPrinter>());
    std::string box3;
    commands.SetStatusListener([&](int box, const std::string& text) {
        if (box == QueueStatusBox)
            box3 = text;
    });
    commands.prAddQue();
    commands.prAddQue();
    EXPECT_EQ(box3, "Entries in Report = 2");
    const auto& entries = commands.printQueue().Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_FALSE(entries[0].chartPicture.empty());
    EXPECT_EQ(entries[0].tableName, "Peaks");
    EXPECT_GT(entries[0].table.size(), 1u);
    EXPECT_EQ(com::getProperty(table(), "pagenum").toShort(), PeakTablePage);

    // The report: one region per page, and two on one page.
    const auto pdf = m_program / "report.pdf";
    ASSERT_TRUE(ReportPrinter::printToPdf(QString::fromStdString(pdf.string()), entries,
                                          ReportLayout{true, 1, true, "Sample"}));
    EXPECT_EQ(pdfPages(pdf), 2);
    keep(pdf);
    ASSERT_TRUE(ReportPrinter::printToPdf(
        QString::fromStdString(pdf.string()), entries,
        readReportLayout((testsupport::binDir() / "Templates" / "L2St1.fr3").string())));
    EXPECT_EQ(pdfPages(pdf), 1);

    // The print command writes the chart picture and the table workbook, then finds no hook.
    m_boxes->push(ui::Answer::Ok);
    commands.print();
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].text, "Print Hook not available");
    EXPECT_TRUE(std::filesystem::exists(commands.ChartPictureFile()));
    EXPECT_TRUE(std::filesystem::exists(commands.TableWorkbookFile()));

    // The quick print preview of the current spectrum (the sample's oxygen region).
    frmQprint preview({true, true, true, true, "Norvane Instruments", "Surface lab", "Room 2"},
                      view(), table(), m_program.path());
    EXPECT_EQ(preview.windowTitle(), "Form1");
    EXPECT_EQ(preview.SStatX(0)->text(), "Proj:Demo\nRegn:O 1s");
    EXPECT_EQ(preview.SStatX(1)->text(), "Exper:Surface oxide\nCBE/LBE:532/526");
    EXPECT_EQ(preview.SStatX(2)->text().section('\n', 1), "Width:12.1");
    EXPECT_EQ(preview.SStatX(4)->text(), "Op:Sample\nSpot:off");
    EXPECT_EQ(preview.SStatX(6)->text().section('\n', 1), "eV/Step:0.1");
    EXPECT_EQ(preview.COHeader()->toPlainText(), "Norvane Instruments\nSurface lab\nRoom 2");
    EXPECT_FALSE(preview.SChart()->pixmap().isNull());
    const QuickPage page = preview.page();
    ASSERT_FALSE(page.sheetLines.empty());
    EXPECT_EQ(page.sheetLines.front().substr(0, 8), "XPS Line"); // the first printed heading
    grab(preview, "frmQprint");

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const auto quick = m_program / "quick.pdf";
    printer.setOutputFileName(QString::fromStdString(quick.string()));
    preview.printOn(printer);
    EXPECT_EQ(pdfPages(quick), 1);
    keep(quick);
}

TEST(PrintDialogs, FormsShowTheirChoices) {
    formstest::application();
    testsupport::TempDir program;
    const auto messages = std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService scoped(messages);

    // frmSelectTemplate on the build's templates: a standard name from another folder.
    frmSelectTemplate choose(standardTemplateFolder(testsupport::binDir()));
    EXPECT_EQ(choose.windowTitle(), "Select Template Dialog");
    choose.LoadTempName("L2St1.fr3", "/elsewhere/");
    EXPECT_EQ(choose.lblStandardVsCustom()->text(), "Standard");
    EXPECT_EQ(choose.txtNameTemplate()->text(), "L2St1.fr3");
    EXPECT_EQ(choose.cmdBtn1(2)->palette().color(QPalette::Button), QColor(0, 255, 0));
    EXPECT_NE(choose.cmdBtn1(0)->palette().color(QPalette::Button), QColor(0, 255, 0));
    EXPECT_FALSE(choose.cmdBtn1(6)->icon().isNull());
    grab(choose, "frmSelectTemplate");
    messages->pushFile(std::string("/reports/Custom.fr3"));
    choose.browse();
    EXPECT_EQ(choose.lblStandardVsCustom()->text(), "Custom");
    EXPECT_EQ(messages->fileQuestions().at(0).flags, 0x4800u);
    EXPECT_EQ(messages->fileQuestions().at(0).fileName, "*.fr3");
    choose.saveAndClose();
    EXPECT_EQ(choose.TemplateName(), "Custom.fr3");
    EXPECT_EQ(choose.TemplatePath(), "/reports/");

    CmptblPrintDialog table;
    EXPECT_EQ(table.windowTitle(), "Select Table to Print");
    EXPECT_TRUE(table.OptionCompTbl()->isChecked());
    grab(table, "CmptblPrintDialog");

    // frmQPrntdlg reads "QPrint.ini" when it loads and writes it on "Print": the program
    // folder's is an installed default, the user's copy takes the changes.
    const testsupport::ScopedRegistry user;
    writeQuickPrintSettings(program / "QPrint.ini",
                            {true, false, true, false, "Norvane", "Line one", ""});
    const auto installed = contentOf(program / "QPrint.ini");
    const auto installedTime = std::filesystem::last_write_time(program / "QPrint.ini");
    frmQPrntdlg dialog(program.path(), nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Quick Print Dialog");
    EXPECT_TRUE(dialog.Shead()->isChecked());
    EXPECT_FALSE(dialog.SData()->isChecked());
    EXPECT_EQ(dialog.CompanyName()->text(), "Norvane");
    grab(dialog, "frmQPrntdlg");
    dialog.Sparms()->setChecked(true);
    dialog.infoline2()->setText("Line two");
    dialog.PrintBtn_Click();
    QuickPrintSettings read;
    readQuickPrintSettings(user.configHome() / "veltro" / "QPrint.ini", read);
    EXPECT_EQ(read,
              (QuickPrintSettings{true, false, true, true, "Norvane", "Line one", "Line two"}));
    EXPECT_EQ(contentOf(program / "QPrint.ini"), installed);
    EXPECT_EQ(std::filesystem::last_write_time(program / "QPrint.ini"), installedTime);
    frmQPrntdlg again(program.path(), nullptr); // the user's copy from now on
    EXPECT_TRUE(again.Sparms()->isChecked());
    EXPECT_EQ(again.infoline2()->text(), "Line two");

    messages->push(ui::Answer::Ok);
    dialog.BtnAdvanced_Click();
    ASSERT_EQ(messages->questions().size(), 1u);
    EXPECT_EQ(messages->questions()[0].text, "Print Hook not available");
}
