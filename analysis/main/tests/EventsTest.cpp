// The main window's answers to its controls' events: the region parameters of a spectrum, the
// cursor read-out, the document panel's status, and a unit of the project tree loaded into the
// view with the status boxes filled.
#include "OmniraFixture.h"
#include "Viewer/tests/FakeDispatch.h"
#include "platform/forms/ControlHost.h"

#include <QPushButton>

namespace {

using namespace omniratest;

struct RegionCase {
    const char* region;
    LONG line;
    const char* method;
    LONG dwellMs;
    LONG scans;
    LONG spot;
    LONG resolution;
    double step;
    const char* expected;
};

TEST(RegionParameters, AreFiveLinesOfTheSpectrumsAcquisition) {
    const RegionCase cases[] = {
        {"C 1s", 4, "", 100, 30, 2, 3, 0.1, "C 1s\r\n30\r\n300\r\n3\r\n0.1"},
        {"", 7, "", 100, 30, 0, 1, 0.05, "Regn:7\r\n30\r\noff\r\n1\r\n0.05"},
        {"O 1s", 1, "unscanned", 100, 30, 8, 2, 0.12345, "O 1s\r\n3\r\nL3\r\n2\r\n0.123"},
        {"N 1s", 1, "UnScanned", 250, 3, 9, 4, 0.0625, "N 1s\r\n0.75\r\n\r\n4\r\n0.063"},
    };
    for (const RegionCase& c : cases) {
        auto spectrum = viewertest::FakeDispatch::create();
        spectrum->addProperty("Region", com::Variant(c.region));
        spectrum->addProperty("ScriptLineNumber", com::Variant(c.line));
        spectrum->addProperty("Method", com::Variant(c.method));
        spectrum->addProperty("DwellMs", com::Variant(c.dwellMs));
        spectrum->addProperty("NScans", com::Variant(c.scans));
        spectrum->addProperty("SpotSize", com::Variant(c.spot));
        spectrum->addProperty("Resolution", com::Variant(c.resolution));
        spectrum->addProperty("DBe", com::Variant(c.step));
        EXPECT_EQ(RegionParameters(spectrum.get()), c.expected) << c.expected;
    }
}

// Opens the demonstration project, picks an analysis in the tree, loads it with the tree's Load
// Data button and finds its spectra in the view, the current one's operator, date and cycle in
// the status boxes; then the cursor read-out and the document panel's status in the status bar.
TEST_F(OmniraTest, AnAnalysisLoadedFromTheTreeIsShownInTheView) {
    const std::string project = demo();
    frmOmnira& main = started(project);
    main.Form_Activate();

    const std::string name = analysis::demo::Experiments().front().analysis;
    const std::size_t regions = analysis::demo::Experiments().front().regions.size();
    const LONG docId = analysisId(project, name);
    ASSERT_GT(docId, 0) << name;
    loadFromTree(main, docId);

    const auto document = objectOf(com::getProperty(main.ViewCtl1(), "cdoc"));
    ASSERT_TRUE(document);
    const auto datasets = objectOf(com::getProperty(document.get(), "Datasets"));
    EXPECT_EQ(com::getProperty(datasets.get(), "Count").toLong(), static_cast<LONG>(regions));
    EXPECT_EQ(main.StatusText(0).substr(0, 9), "Operator:");
    EXPECT_EQ(main.StatusText(1).substr(0, 5), "Date:");
    EXPECT_EQ(main.StatusText(2), "Cycle:1") << "the first etch cycle";

    // The cursor read-out and the panel's status texts.
    const ScofieldRow& row = main.ScofieldRows().front();
    const double inside = (row.lower + row.upper) / 2;
    main.ViewCtl1_STrack(inside, 1234, true);
    EXPECT_EQ(main.PanelText(2).substr(0, 3), "eV:");
    EXPECT_NE(main.PanelText(2).find(" , Counts: 1234"), std::string::npos) << main.PanelText(2);
    EXPECT_NE(main.PanelText(3).find(row.line + "  "), std::string::npos) << main.PanelText(3);
    main.ViewCtl1_STrack(-1000, 5, false);
    EXPECT_EQ(main.PanelText(2), "kV:-1000. , Counts: 5");
    EXPECT_EQ(main.PanelText(3), "") << "no line at that energy";

    main.DocCtl1_DocStatus("Saved");
    EXPECT_EQ(main.PanelText(5), "Saved");
    const std::string operatorText = main.StatusText(0);
    main.ViewCtl1_SpectrumChanged(nullptr, nullptr);
    EXPECT_EQ(main.StatusText(0), operatorText) << "no new spectrum leaves the boxes";
    EXPECT_TRUE(m_boxes->questions().empty()) << boxTexts().front();
}

} // namespace
