// The analyst's way through the program: the demonstration project opened, an analysis loaded from
// the tree, its fitted peaks quantified in the composition table, more areas measured with the
// view's Auto Find, the analysis saved and read back, the table saved as an Excel file (read by
// openpyxl), and the document exported as VAMAS (read by xylib's xyconv) and as an Excel workbook.
#include "OmniraFixture.h"
#include "Viewer/comptbl/Comptbl.h"
#include "analysis/export/ExportCommand.h"
#include "analysis/export/ExportDialogs.h"
#include "analysis/export/tests/VamasReadBack.h"
#include "platform/excel/tests/WorkbookFacts.h"
#include "platform/forms/ControlHost.h"
#include "platform/testsupport/ReaderLines.h"

#include <QAction>
#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <map>

namespace {

using namespace omniratest;

// The export's two dialogs as the analyst answers them: the instrument named once, then the
// format chosen.
class AnsweredExport : public exportcmd::ExportWindows {
public:
    explicit AnsweredExport(bool vamas) : m_vamas(vamas) {}
    void showInstrumentInfo(exportcmd::InstrumentInfoModel& form) override {
        form.txtInstitution_Change("Surface laboratory");
        form.txtModel_Change("Model 5");
    }
    void showSourceInfo(exportcmd::SourceInfoModel& form) override {
        if (m_vamas)
            form.cmdVamas_Click();
        else
            form.cmdExcel_Click();
    }
    void showStatus(const std::string&) override {}

private:
    bool m_vamas;
};

com::Variant cell(IDispatch* book, const char* what, int row, int col) {
    return com::getProperty(
        book, what, std::vector<com::Variant>{com::Variant(LONG(row)), com::Variant(LONG(col))});
}

// The atomic percent of every line on the table's Composition sheet.
std::map<std::string, double> composition(IDispatch* table) {
    const auto book = objectOf(com::getProperty(table, "Comptbl"));
    com::putProperty(book.get(), "Sheet", com::Variant(LONG{3}));
    std::map<std::string, double> atomic;
    for (int row = 2; !cell(book.get(), "TextRC", row, CFObjindex).toString().empty(); ++row)
        atomic[cell(book.get(), "TextRC", row, cfPeakID).toString()] =
            cell(book.get(), "NumberRC", row, cfAtom).toDouble();
    return atomic;
}

// The number of rows the table's Areas sheet holds.
int areaRows(IDispatch* table) {
    const auto book = objectOf(com::getProperty(table, "Comptbl"));
    com::putProperty(book.get(), "Sheet", com::Variant(LONG{1}));
    int rows = 0;
    while (!cell(book.get(), "TextRC", rows + 2, CFObjindex).toString().empty())
        ++rows;
    return rows;
}

// A tool of a hosted control's tool bar clicked.
void clickTool(frmOmnira& main, const char* control, const char* tool) {
    auto* action = main.controls().site(control).widget()->findChild<QAction*>(tool);
    ASSERT_NE(action, nullptr) << tool;
    action->trigger();
    QApplication::processEvents();
}

TEST_F(OmniraTest, AnAnalysisGoesFromTheTreeThroughTheTableToVamasAndExcel) {
    const std::string project = demo();
    frmOmnira& main = started(project);
    main.Form_Activate();
    const LONG docId = analysisId(project, analysis::demo::Experiments().front().analysis);
    loadFromTree(main, docId);
    const auto doc = objectOf(com::getProperty(main.ViewCtl1(), "cdoc"));
    ASSERT_TRUE(doc);

    // Quantified: every fitted line, the atomic percents adding up to a hundred.
    const auto fitted = composition(main.Comptbl1());
    ASSERT_FALSE(fitted.empty());
    double sum = 0;
    for (const auto& [line, percent] : fitted) {
        EXPECT_GT(percent, 0) << line;
        sum += percent;
    }
    EXPECT_NEAR(sum, 100, 1e-6);

    // Auto Find measures the current spectrum's peaks as areas; the Areas sheet lists them.
    const auto current = objectOf(com::getProperty(main.ViewCtl1(), "CSpectrum"));
    const auto groups = [&] {
        return com::getProperty(
                   objectOf(com::getProperty(current.get(), "CompositionGroups")).get(), "Count")
            .toLong();
    };
    const LONG groupsBefore = groups();
    ASSERT_EQ(areaRows(main.Comptbl1()), 0);
    clickTool(main, "ViewCtl1", "mnuAutoFind");
    const LONG measured = groups() - groupsBefore;
    ASSERT_GT(measured, 0) << "Auto Find measured nothing";
    EXPECT_EQ(areaRows(main.Comptbl1()), measured);

    // Saved in place, then loaded again from the tree: the new areas came back from the database.
    m_boxes->push(ui::Answer::Ok); // "Replace existing analysis Polyimide fit?"
    main.ActiveBar1_ToolClick("SaveDoc");
    const LONG savedId = analysisId(project, analysis::demo::Experiments().front().analysis);
    ASSERT_GT(savedId, 0);
    loadFromTree(main, savedId);
    const auto reloaded = objectOf(com::getProperty(main.ViewCtl1(), "CSpectrum"));
    ASSERT_TRUE(reloaded);
    EXPECT_NE(reloaded.get(), current.get()) << "a new document";
    EXPECT_EQ(com::getProperty(
                  objectOf(com::getProperty(reloaded.get(), "CompositionGroups")).get(), "Count")
                  .toLong(),
              groupsBefore + measured);
    EXPECT_EQ(areaRows(main.Comptbl1()), measured);
    const auto saved = composition(main.Comptbl1());

    // The table saved as an Excel file: openpyxl finds the same atomic percents.
    const fs::path tableFile = m_dir / "Composition.xlsx";
    m_boxes->pushFile(tableFile.string());
    clickTool(main, "Comptbl1", "SaveAs");
    ASSERT_TRUE(fs::exists(tableFile));
    if (exceltest::CanReadWorkbooks()) {
        const auto lines =
            testsupport::ReaderLines(fs::path(__FILE__).parent_path() / ".." / ".." / ".." /
                                         "platform" / "sheet" / "tests" / "read_xlsx.py",
                                     tableFile);
        ASSERT_TRUE(lines);
        const auto book = objectOf(com::getProperty(main.Comptbl1(), "Comptbl"));
        com::putProperty(book.get(), "Sheet", com::Variant(LONG{3}));
        for (int row = 2; row < int(saved.size()) + 2; ++row) {
            char number[32];
            std::snprintf(number, sizeof number, "%.10g",
                          cell(book.get(), "NumberRC", row, cfAtom).toDouble());
            const std::string fact = "value Composition!O" + std::to_string(row) + " = " + number;
            EXPECT_NE(std::find(lines->begin(), lines->end(), fact), lines->end()) << fact;
        }
    }

    // VAMAS: one block per dataset with its energies and counts, as xyconv reads them.
    const fs::path vamasFile = m_dir / "Polyimide.vms";
    AnsweredExport vamas(true);
    m_boxes->pushFile(vamasFile.string());
    m_boxes->push(ui::Answer::Ok); // "Out put successful."
    const auto shown = objectOf(com::getProperty(main.ViewCtl1(), "cdoc"));
    com::ComPtr<IEDoc> edoc;
    ASSERT_EQ(shown->QueryInterface(IEDoc::uuid, edoc.putVoid()), S_OK);
    exportcmd::ExportCommand(vamas).Parameters(edoc.get(), "Polymer film", "Polyimide surface", "");
    ASSERT_TRUE(fs::exists(vamasFile));
    if (const auto xyconv = vamastest::findXyconv(); !xyconv.empty())
        vamastest::ExpectDatasetsOf(edoc.get(), vamastest::ReadVamas(xyconv, vamasFile));

    // Excel: a worksheet of each spectrum's energies and counts, saved where the analyst says.
    const fs::path workbookFile = m_dir / "Polyimide.xlsx";
    AnsweredExport excel(false);
    m_boxes->pushFile(workbookFile.string());
    m_boxes->push(ui::Answer::Ok); // "Out put successful."
    exportcmd::ExportCommand(excel).Parameters(edoc.get(), "Polymer film", "Polyimide surface", "");
    ASSERT_TRUE(fs::exists(workbookFile));
    if (const auto facts = exceltest::WorkbookFacts(workbookFile)) {
        com::ComPtr<IDatasetCollection> datasets;
        com::check(edoc->get_Datasets(datasets.put()));
        com::ComPtr<ISpectrumDataset> first;
        com::check(datasets->get_Item(com::Variant(LONG{1}), first.put()));
        for (LONG channel = 0; channel < 5; ++channel) {
            LONG counts = 0;
            com::check(first->get_DPoint(channel, &counts));
            const std::string fact =
                "value Sheet2!B" + std::to_string(9 + channel) + " = " + std::to_string(counts);
            EXPECT_TRUE(facts->contains(fact)) << fact;
        }
    }
}

} // namespace
