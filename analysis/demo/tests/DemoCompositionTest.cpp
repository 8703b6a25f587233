// The demonstration's fitted analysis in the composition table, loaded into the view through the
// document panel as the analysis program loads a tree selection: every fitted peak is a row of
// the Composition sheet.
#include "Viewer/comptbl/Comptbl.h"
#include "Viewer/docpanel/DocCtl.h"
#include "Viewer/view/tests/ViewCtlFixture.h"
#include "analysis/demo/DemoDatabase.h"
#include "platform/dao/Automation.h"
#include "platform/dao/DBEngine.h"
#include "serialize/interfaces/VDataSer.h"
#include "serialize/schema/TemplateDatabase.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

using viewctltest::Object;

constexpr int CompositionSheet = 3;

class DemoCompositionTest : public viewctltest::ViewCtlTest {
protected:
    DemoCompositionTest() : m_table(Comptbl::create()) {
        EXPECT_EQ(viewertest::regsvr("libMirlSerialize.so"), 0);
    }
    ~DemoCompositionTest() override {
        m_table = nullptr;
        m_panel = nullptr;
    }

    // The first analysis of the experiment, from a scan of the database.
    Object analysisOf(const analysis::demo::DemoExperiment& e) {
        const auto index = com::createInstance<_MdbIndex>("VDataSer.MdbIndex");
        com::check(index->ScanFile(com::Bstr(databasePath()).get()));
        com::ComPtr<_MdbRawDataUnit> unit;
        com::check(index->LookupRawDatasetUnitByProjExp(com::Bstr(e.project).get(),
                                                        com::Bstr(e.experiment).get(), unit.put()));
        const auto analyses = viewctltest::itemsOf(unit.get(), "Children");
        return analyses.empty() ? Object() : analyses.front();
    }

    com::ComPtr<forms::ControlObject<Comptbl>> m_table;
    com::ComPtr<forms::ControlObject<DocCtl>> m_panel = DocCtl::create();
};

TEST_F(DemoCompositionTest, TheFittedAnalysisGivesAHundredAtomicPercent) {
    site();
    analysis::demo::WriteDemoDatabase(
        databasePath(), testsupport::binDir() / serialize::schema::TemplateDatabase::fileName);
    const analysis::demo::DemoExperiment& polymer = analysis::demo::Experiments().front();
    m_panel->SetViewer(view());
    m_table->SetViewer(view());
    const Object unit = analysisOf(polymer);
    ASSERT_TRUE(unit);
    bool replace = true;
    m_panel->justForTestingShouldGoAway(
        dao::toAutomation(dao::DBEngine::instance().OpenDatabase(databasePath())).get(), unit.get(),
        replace);
    // The table follows the view's events: no reload of its own.

    sheet::F1Book& book = m_table->comptable();
    book.SetSheet(CompositionSheet);
    std::size_t peaks = 0;
    for (const auto& region : polymer.regions)
        peaks += region.lines.size();
    std::set<std::string> lines;
    double sum = 0;
    std::size_t rows = 0;
    for (int row = 2; !book.TextRC(row, CFObjindex).empty(); ++row, ++rows) {
        lines.insert(book.TextRC(row, cfXPSLine));
        const double atomic = book.NumberRC(row, cfAtom);
        EXPECT_GT(atomic, 0) << "row " << row;
        sum += atomic;
    }
    EXPECT_EQ(rows, peaks);
    EXPECT_EQ(lines, (std::set<std::string>{"C 1s", "N 1s", "O 1s"}));
    EXPECT_NEAR(sum, 100, 1e-6);
}

} // namespace
