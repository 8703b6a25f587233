// The make-report command of the depth profile viewer with the report generator registered: the
// generator is created by its ProgID, reads the viewer's live spectra through the profile object,
// and leaves a saved workbook that is opened in the desktop's program for spreadsheets.
#include "Scofield/ScofileSearchForm.h"
#include "profile/forms/tests/ProfileWindowFixture.h"
#include "profilereport/FormatCode.h"
#include "profilereport/Generator.h"
#include "profilereport/ReportWindows.h"
#include "profilereport/tests/ReportFixture.h"

namespace profilewindowtest {
namespace {

// The Scofield table search answered with Cancel: the built-in table stays.
class CancelSearch final : public scofield::TScofileSearchFormHost {
public:
    int ShowModal(scofield::TScofileSearchForm&) override {
        ++shown;
        return scofield::TScofileSearchForm::mrCancel;
    }
    int shown = 0;
};

class ViewerReportTest : public ProfileWindowTest {
protected:
    ViewerReportTest() {
        testsupport::registerServers({"libMirlProfileReport.so"});
        profilereport::ResetShared();
        profilereport::SetReportFolder(temp(""));
        profilereport::setReportWindows(m_windows);
        scofield::setScofileSearchFormHost(m_search);
        profilereport::setFileOpener([this](const fs::path& file) {
            opened.push_back(file);
            return std::string();
        });
    }
    ~ViewerReportTest() override {
        profilereport::setReportWindows(nullptr);
        profilereport::setFileOpener({});
        scofield::setScofileSearchFormHost(nullptr);
        profilereport::ResetShared();
        profilereport::SetReportFolder({});
    }

    std::shared_ptr<reporttest::ScriptedWindows> m_windows =
        std::make_shared<reporttest::ScriptedWindows>();
    std::shared_ptr<CancelSearch> m_search = std::make_shared<CancelSearch>();
    std::vector<fs::path> opened;
};

TEST_F(ViewerReportTest, MakeReportWritesTheWorkbookOfTheShownProfile) {
    profile::TMainForm& w = demoWindow();
    ASSERT_TRUE(w.matrix.IsBound());
    // A quantified area in every spectrum, as the window holds them.
    std::size_t peaks = 0;
    for (const std::string& name : w.matrix.ElemNames()) {
        const profile::TDpManager::cycle_map* spectra = nullptr;
        w.matrix.GetCycles(name, &spectra);
        ASSERT_TRUE(spectra);
        for (const auto& [cycle, spectrum] : *spectra) {
            const LONG points = profile::read(spectrum.get(), &ISpectrumDataset::get_Npts);
            com::ComPtr<IPeak> peak;
            com::check(
                spectrum->AddAreaPeak(points - 1, 0, 0, 0, BckLinear, VARIANT_FALSE, peak.put()));
            com::check(peak->put_DisplayName(com::Bstr(name).get()));
            ++peaks;
        }
    }
    const fs::path file = temp("Viewer report.xlsx");
    boxes().pushFile(file.string());
    w.SpeedButtonRecalculateClick();
    EXPECT_EQ(m_windows->optionsShown, 1);
    ASSERT_EQ(m_windows->shownLogs.size(), 1u);
    EXPECT_NE(m_windows->shownLogs[0].find("Done generating report"), std::string::npos)
        << m_windows->shownLogs[0];
    // The generator's lookup looked for a table (the viewer's own table does once a process).
    EXPECT_GE(m_search->shown, 1);
    ASSERT_EQ(opened, std::vector<fs::path>{file});
    ASSERT_EQ(boxes().fileQuestions().size(), 1u);
    const std::string proposed = boxes().fileQuestions()[0].fileName;
    EXPECT_EQ(proposed.substr(proposed.size() - std::min<std::size_t>(proposed.size(), 12)),
              " Report.xlsx")
        << proposed;
    if (!testsupport::PythonHasModule("openpyxl"))
        GTEST_SKIP() << "/usr/bin/python3 cannot import openpyxl";
    const auto facts = reporttest::ReadWorkbook(file);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->at("sheets"), "Atom%,Area,Binding Energy,Summary,Composition Tables");
    std::size_t rows = 0;
    for (const auto& [key, value] : *facts)
        if (key.rfind("formula Composition Tables!I", 0) == 0)
            ++rows;
    EXPECT_EQ(rows, peaks);
    EXPECT_EQ(facts->at("chart Atom%.series"), std::to_string(w.matrix.ElemNames().size()));
}

} // namespace
} // namespace profilewindowtest
