// An analysis loaded through the project tree shows, in the composition table's Composition sheet,
// the peaks that the project database holds for it, each with its own values and in its own
// group: the loader hands every spectrum, group and peak the detail rows that are its own.
#include "Viewer/comptbl/Comptbl.h"
#include "analysis/main/shipped/ShippedAnalysis.h"
#include "platform/sheet/qt/SheetModel.h"
#include "platform/sheet/qt/SheetView.h"

#include <QTabBar>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace shippedtest {

namespace {

// A peak as the Composition sheet shows it: line, name, binding energy, area, width.
using PeakRow = std::vector<std::string>;

std::string threeDecimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

struct StoredPeaks {
    std::vector<PeakRow> rows;
    std::vector<int32_t> groups; // each row's composition group, in the order of rows
};

// The peaks of the analysis in the file, read with SQL of their own.
StoredPeaks storedPeaks(const fs::path& database, LONG docId) {
    const auto db = dao::DBEngine::instance().OpenDatabase(database.string());
    const auto rows = db->OpenRecordset(
        "SELECT PeakList.XpsLine, PeakList.DisplayName, PeakList.Be, PeakList.Area, "
        "PeakList.Fwhm, PeakList.PeakGroupID FROM (PeakList INNER JOIN CompositionGroups ON "
        "PeakList.PeakGroupID = CompositionGroups.CompositionGroupID) INNER JOIN DataSets ON "
        "CompositionGroups.DatasetID = DataSets.ID WHERE DataSets.DocID = " +
        std::to_string(docId) + " ORDER BY PeakList.PeakID");
    StoredPeaks peaks;
    for (; !rows->Eof(); rows->MoveNext()) {
        const auto value = [&](int i) { return rows->Fields()(i)->Value(); };
        peaks.rows.push_back(
            {value(0).toString(), value(1).toString(), threeDecimals(value(2).toDouble()),
             threeDecimals(value(3).toDouble()), threeDecimals(value(4).toDouble())});
        peaks.groups.push_back(value(5).toLong());
    }
    rows->Close();
    db->Close();
    return peaks;
}

// Whether two rows are in one group on one side exactly when they are on the other.
bool sameGrouping(const std::vector<std::string>& shown, const std::vector<int32_t>& stored) {
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = 0; j < shown.size(); ++j)
            if ((shown[i] == shown[j]) != (stored[i] == stored[j]))
                return false;
    return true;
}

} // namespace

TEST_F(ShippedAnalysis, ALoadedAnalysisShowsEachStoredPeakInItsOwnGroup) {
    frmOmnira& main = withDemoProject();
    int analyses = 0;
    for (const auto& experiment : analysis::demo::Experiments()) {
        if (experiment.analysis.empty())
            continue;
        SCOPED_TRACE(experiment.analysis);
        ++analyses;
        const LONG id = analysisId(demoProject(), experiment.analysis);
        ASSERT_TRUE(com::callMethod(main.Gproject1(), "SelectLoadDatasetUnit",
                                    std::vector<com::Variant>{com::Variant(id)})
                        .toBool());
        loadDataButton(main).click();
        QApplication::processEvents();

        QWidget& table = *main.controls().site("Comptbl1").widget();
        auto* view = table.findChild<sheet::SheetView*>();
        ASSERT_NE(view, nullptr);
        view->Tabs()->setCurrentIndex(2); // the Composition sheet
        QApplication::processEvents();
        const sheet::SheetModel& model = *view->Model();
        const auto shown = [&](int row, int column) {
            return model.data(model.index(row, column - 1), Qt::DisplayRole)
                .toString()
                .toStdString();
        };
        std::vector<PeakRow> rows;
        std::vector<std::string> groups;
        for (int r = 1; r < model.rowCount() && !shown(r, CFObjindex).empty(); ++r) {
            rows.push_back({shown(r, cfXPSLine), shown(r, cfPeakID), shown(r, CFadjedBe),
                            shown(r, cfarea), shown(r, cfFwhm)});
            groups.push_back(shown(r, cfPeakGroup));
        }
        const StoredPeaks stored = storedPeaks(demoProject(), id);
        ASSERT_FALSE(stored.rows.empty());
        for (auto& row : rows) // the sheet leaves out a leading zero
            for (std::size_t i = 2; i < row.size(); ++i)
                if (row[i].starts_with('.'))
                    row[i] = "0" + row[i];
        EXPECT_EQ(rows, stored.rows);
        if (rows.size() == stored.rows.size()) {
            EXPECT_TRUE(sameGrouping(groups, stored.groups));
        }
    }
    EXPECT_GE(analyses, 2);
}

} // namespace shippedtest
