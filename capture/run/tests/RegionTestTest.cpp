// The region test and the transfer to the recipe row: a region row of the grid loaded into the
// control panel and started there (never while a recipe runs), and the panel's settings written
// back into a row only when every caption of the row agrees with the panel's.
#include "capture/panel/XferECPtoRegPrm.h"
#include "capture/run/tests/ExecutorFixture.h"

namespace {

using namespace runtest;
using capture::panel::frmVezoControlPnl;

class RegionTestTest : public ExecutorTest {
protected:
    // Stands in for the host's menu: when the executor asks for the panel's tool, the form is
    // loaded, as the tests expect. The recipe is written before LoadLastRun, which brings it into
    // the grid with the label on row 2, the ResHi region on rows 4 to 6 and the UnScanned one
    // around row 8.
    RegionTestTest() {
        m_host.onTool = [](const std::string& tool) {
            if (tool == "mnuVezoCntPnl")
                capture::panel::ControlPanel().Form_Load();
        };
        recipe("Test", {flow("Label", "A"),
                        resHi("2", "285", "10", "0.1", "100"),
                        {"UnScanned",
                         "",
                         {{"CBE", "531"},
                          {"Det Width", "12.8"},
                          {"Spot Size", "200"},
                          {"Time", "0:30"},
                          {"Res#", "3"},
                          {"Ev/Chnl", "0.1"},
                          {"Tm/Step", "100"},
                          {"Scan Time", ""}}}});
        m_script.LoadLastRun();
    }
    // The panel is reached through a shared accessor and isn't owned by the fixture, so a loaded
    // form would carry over into the next test.
    ~RegionTestTest() override {
        if (panel().Loaded())
            panel().Form_Unload();
    }
    frmVezoControlPnl& panel() { return capture::panel::ControlPanel(); }
    void activate(int32_t row) { m_grid.UserMoveTo(2, row); }
    // Whether the panel started an acquisition of its own.
    bool panelStarted() const { return !starts().empty(); }
};

TEST_F(RegionTestTest, AnyGridRowOfARegionTestsThatRegionOnThePanel) {
    for (int32_t row : {4, 5, 6}) {
        // Unloading the panel makes each row prove that the test opens it, and clearing the log
        // keeps an earlier start from counting for this row.
        if (panel().Loaded())
            panel().Form_Unload();
        m_instrument->log.clear();
        activate(row);
        m_executor.TestRegn_Click();
        ASSERT_TRUE(panel().Loaded()) << "the test opens the panel";
        EXPECT_EQ(panel().chkScan.Value(), 1) << row;
        // The caption comes from row 4 whichever row is active, so the executor must find the
        // region's first row from any of its lines.
        EXPECT_EQ(panel().cmdStrEnRef.Caption(), m_script.TableValue(4, 2)) << row;
        EXPECT_EQ(panel().txtCBE.Text(), "285") << row;
        EXPECT_TRUE(panelStarted()) << row;
        EXPECT_EQ(m_host.panelWindows.interfaceFailures, 0) << row;
    }
    EXPECT_NE(std::find(m_host.tools.begin(), m_host.tools.end(), "mnuVezoCntPnl"),
              m_host.tools.end());
}

TEST_F(RegionTestTest, AnUnscannedRowClearsScansAndItsSpotFindsNoMatch) {
    activate(8);
    m_executor.TestRegn_Click();
    ASSERT_TRUE(panel().Loaded());
    // The box must be cleared for an UnScanned row. Its spot size of 200 matches no entry of the
    // list, so the selection falls back to index 0 and the user is told.
    EXPECT_EQ(panel().chkScan.Value(), 0);
    EXPECT_EQ(panel().cboSpot.ListIndex(), 0);
    EXPECT_TRUE(boxShown("No match was found.  Spot was set to Off"));
}

TEST_F(RegionTestTest, RowsWithoutASpectrumAndRunningRecipesAreRefused) {
    activate(2);
    m_executor.TestRegn_Click();
    EXPECT_EQ(boxes(),
              std::vector<std::string>{"Only spectrum producing entries can be tested, Please "
                                       "try again"});
    EXPECT_FALSE(panel().Loaded());
    clearBoxes();
    // Set by hand to imitate a running recipe. The row is a good one this time, so the refusal can
    // only come from the flag.
    capture::runState().RunInProgress = true;
    activate(5);
    m_executor.TestRegn_Click();
    EXPECT_EQ(boxes(), std::vector<std::string>{"Please wait to start Region Testing untill after "
                                                "Experiment is stopped."});
    EXPECT_FALSE(panelStarted());
    // The run state is shared, and the next check needs it clear to reach the panel's own
    // acquisition.
    capture::runState().RunInProgress = false;

    panel().Form_Load();
    // The visible indicator is what marks the panel as busy. Row 5 is still active, and the click
    // is answered with the test information and no second start.
    panel().ScanIndicator.SetVisible(true); // the panel acquires
    m_executor.TestRegn_Click();
    EXPECT_EQ(m_host.testInformation, 1);
    EXPECT_FALSE(panelStarted());
    panel().ScanIndicator.SetVisible(false);
}

TEST_F(RegionTestTest, TheTransferComparesEveryCaptionBeforeItWrites) {
    panel().Form_Load();
    activate(5);
    // All 8 columns are kept, so that a write to any of them would show, not only one to the
    // captions.
    std::vector<std::string> before;
    for (int32_t c = 1; c <= 8; ++c)
        before.push_back(m_script.TableValue(5, c));
    m_executor.UpdateMRSRgn_Click();
    ASSERT_TRUE(capture::glb_RegnParm());
    bool differs = false;
    // Other boxes may appear too, so one message with this beginning is enough.
    for (const std::string& text : boxes())
        differs = differs || text.rfind("The transfer to MRS field:  ", 0) == 0;
    EXPECT_TRUE(differs);
    std::vector<std::string> after;
    for (int32_t c = 1; c <= 8; ++c)
        after.push_back(m_script.TableValue(5, c));
    EXPECT_EQ(after, before) << "a row that differs from the panel is left as it is";

    clearBoxes();
    // With the panel closed there are no settings to copy, and the click must end in this single
    // message.
    panel().Form_Unload();
    m_executor.UpdateMRSRgn_Click();
    EXPECT_EQ(boxes(), std::vector<std::string>{"The MRS region is uploaded from the VEZO Control "
                                                "Panel.  Please open Vezo Control Panel."});
}

} // namespace
