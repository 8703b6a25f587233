// The window's two printing commands from its menu: the printer set-up dialog owned by the window,
// and the print preview of the recipe grid under the Normal recipe's name (the demonstration
// recipe), which prints (here to a PDF file) the grid's rows; both on the window's one printer.
// With VELTRO_GRAB_DIR set, the PDF and pictures of both dialogs are kept there.
#include "capture/demo/DemoCaptureProject.h"
#include "capture/main/shipped/ShippedCapture.h"
#include "platform/grid/qt/SpreadPrinter.h"
#include "platform/testsupport/ModalAnswer.h"
#include "platform/ui/ToolBar.h"
#include "platform/uiqt/QtToolBar.h"

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>

namespace shippedcapture {
namespace {

using testsupport::ModalAnswer;

// The text of a PDF file, its ligatures (fi, ff) spelled out.
std::string pdfText(const fs::path& file) {
    QProcess reader;
    reader.start("pdftotext", {"-layout", QString::fromStdString(file.string()), "-"});
    if (!reader.waitForFinished(30000) || reader.exitCode() != 0)
        return {};
    return QString::fromUtf8(reader.readAllStandardOutput())
        .normalized(QString::NormalizationForm_KC)
        .toStdString();
}

TEST_F(ShippedCapture, PrintSetupAndPrintRecipeRunOnTheWindowsPrinter) {
    namespace demo = capture::demo;
    const fs::path project = m_shipped.scratch() / demo::DatabaseName;
    demo::WriteDemoCaptureProject(project, m_shipped.programFolder() / "VezoTemplate.mdb");
    TestWindow& window = openWindow(project);
    model().StateEng("LoadNewScript", com::Variant(project.string()), com::Variant(demo::Category),
                     com::Variant(demo::RecipeName), com::Variant(false));
    ASSERT_EQ(model().ScriptObj().GetCurrentScriptName(), demo::RecipeName);
    ui::QtToolBar& bar = window.ActiveBar1();
    const auto click = [&](const char* tool) { bar.action(*bar.findTool(tool)).trigger(); };
    QPrinter& printer = window.ComDlg1().printer();
    const fs::path pdf = m_shipped.scratch() / "recipe.pdf";
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    m_modalWatch.stop(); // the dialogs are answered here

    QString setupTitle;
    QWidget* setupOwner = nullptr;
    {
        ModalAnswer answer([&](QWidget& modal) {
            setupTitle = modal.windowTitle();
            setupOwner = modal.parentWidget();
            keepPicture(modal, "capture_print_setup");
            if (auto* dialog = qobject_cast<QPrintDialog*>(&modal))
                dialog->accept();
            else
                modal.close();
        });
        click("printsetup");
        ASSERT_TRUE(answer.answered);
    }
    EXPECT_EQ(setupTitle, "Print Setup");
    EXPECT_EQ(setupOwner, &window);

    QString previewTitle, docName;
    QWidget* previewOwner = nullptr;
    int pages = 0;
    {
        ModalAnswer answer([&](QWidget& modal) {
            previewTitle = modal.windowTitle();
            previewOwner = modal.parentWidget();
            auto* preview = qobject_cast<QPrintPreviewDialog*>(&modal);
            if (!preview) {
                modal.close();
                return;
            }
            docName = preview->printer()->docName();
            keepPicture(modal, "capture_print_preview");
            if (auto* widget = preview->findChild<QPrintPreviewWidget*>()) {
                pages = widget->pageCount();
                widget->print(); // the preview's Print on a PDF printer
            }
            preview->reject();
        });
        click("printpreview");
        ASSERT_TRUE(answer.answered);
    }
    m_modalWatch.start(100);
    EXPECT_EQ(previewTitle, QString("Print Preview - ") + demo::RecipeName);
    EXPECT_EQ(previewOwner, &window);
    EXPECT_EQ(docName, demo::RecipeName);
    EXPECT_GE(pages, 1);

    const std::string text = pdfText(pdf);
    ASSERT_FALSE(text.empty()) << "the preview printed " << pdf;
    EXPECT_NE(text.find(demo::RecipeName), std::string::npos) << text;
    for (const demo::DemoRegion& region : demo::Regions())
        EXPECT_NE(text.find(region.name), std::string::npos) << region.name << " in\n" << text;
    for (const std::string& type : demo::RecipeRowTypes())
        EXPECT_NE(text.find(type), std::string::npos) << type << " in\n" << text;
    EXPECT_NE(text.find("END"), std::string::npos) << "the grid's last row";
    if (const char* folder = std::getenv("VELTRO_GRAB_DIR"))
        fs::copy_file(pdf, fs::path(folder) / "capture_print.pdf",
                      fs::copy_options::overwrite_existing);
}

} // namespace
} // namespace shippedcapture
