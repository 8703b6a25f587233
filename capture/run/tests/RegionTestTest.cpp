// The region test and the transfer to the recipe row: a region row of the grid loaded into the
// control panel and started there (never while a recipe runs), and the panel's settings written
// back into a row only when every caption of the row agrees with the panel's.
#include "capture/params/clsRegnParm.h"
#include "capture/run/tests/ExecutorFixture.h"

namespace {

using namespace runtest;

class FakePanel : public capture::run::RegionTestPanel {
public:
    void SetScanChecked(bool scanned) override {
        log.push_back(std::string("chkScan ") + (scanned ? "1" : "0"));
    }
    void SetStartEnergy(const std::string& label, const std::string& value) override {
        log.push_back("start " + label + "=" + value);
    }
    void SetWidth(const std::string& label, const std::string& value) override {
        log.push_back("width " + label + "=" + value);
    }
    void SetSpot(const std::string& label, int16_t listIndex) override {
        log.push_back("spot " + label + "=" + std::to_string(listIndex));
    }
    void SetCaptureTime(const std::string& value) override { log.push_back("Cap &T " + value); }
    void SetScans(const std::string& value) override { log.push_back("scans " + value); }
    void SetResolution(const std::string& label, const std::string& value) override {
        log.push_back("res " + label + "=" + value);
    }
    void SetStep(const std::string& label, const std::string& value) override {
        log.push_back("step " + label + "=" + value);
    }
    void SetDwell(const std::string& label, const std::string& value) override {
        log.push_back("dwell " + label + "=" + value);
    }
    bool Scanning() const override { return scanning; }
    void recalculateForm() override { log.push_back("recalculateForm"); }
    void StartScan() override { log.push_back("StartScan"); }

    std::vector<std::string> log;
    bool scanning = false;
};

class RegionTestTest : public ExecutorTest {
protected:
    RegionTestTest() {
        m_host.panel = &m_fakePanel;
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
    void activate(int32_t row) { m_grid.UserMoveTo(2, row); }
    bool started() const {
        return std::find(m_fakePanel.log.begin(), m_fakePanel.log.end(), "StartScan") !=
               m_fakePanel.log.end();
    }
    FakePanel m_fakePanel;
};

TEST_F(RegionTestTest, AnyGridRowOfARegionTestsThatRegionOnThePanel) {
    for (int32_t row : {4, 5, 6}) {
        m_fakePanel.log.clear();
        m_host.forms.erase("frmvezocontrolpnl");
        activate(row);
        m_executor.TestRegn_Click();
        ASSERT_FALSE(m_fakePanel.log.empty()) << row;
        EXPECT_EQ(m_fakePanel.log.front(), "chkScan 1");
        EXPECT_EQ(m_fakePanel.log[1], "start " + m_script.TableValue(4, 2) + "=285") << row;
        EXPECT_TRUE(started()) << row;
        EXPECT_TRUE(m_host.forms.count("frmvezocontrolpnl")) << "the panel was opened";
    }
}

TEST_F(RegionTestTest, AnUnscannedRowClearsScansAndItsSpotFindsNoMatch) {
    activate(8);
    m_executor.TestRegn_Click();
    EXPECT_EQ(m_fakePanel.log.front(), "chkScan 0");
    EXPECT_TRUE(boxShown("No match was found.  Spot was set to Off"));
    EXPECT_TRUE(started());
}

TEST_F(RegionTestTest, RowsWithoutASpectrumAndRunningRecipesAreRefused) {
    activate(2);
    m_executor.TestRegn_Click();
    EXPECT_EQ(boxes(),
              std::vector<std::string>{"Only spectrum producing entries can be tested, Please "
                                       "try again"});
    clearBoxes();
    capture::runState().RunInProgress = true;
    m_host.forms.insert("frmvezocontrolpnl");
    activate(5);
    m_executor.TestRegn_Click();
    EXPECT_EQ(boxes(), std::vector<std::string>{"Please wait to start Region Testing untill after "
                                                "Experiment is stopped."});
    EXPECT_FALSE(started());
    capture::runState().RunInProgress = false;

    m_fakePanel.scanning = true;
    m_executor.TestRegn_Click();
    EXPECT_EQ(m_host.testInformation, 1);
    EXPECT_FALSE(started());
}

TEST_F(RegionTestTest, AScanCountThatIsNoNumberStopsTheTestBeforeThePanelStarts) {
    m_programdb->Execute("UPDATE tblExpList SET ov4 = 'ten' WHERE FuncType = 'ResHi'");
    m_script.LoadLastRun();
    activate(5);
    m_executor.TestRegn_Click();
    if (m_script.TableValue(4, 5) == "Scans") {
        EXPECT_TRUE(
            boxShown("Entry for Number of Scans is not Numeric.  Please change to Number of "
                     "Scans."));
        EXPECT_FALSE(started());
    }
}

TEST_F(RegionTestTest, TheTransferComparesEveryCaptionBeforeItWrites) {
    clsRegnParm parameters;
    parameters.SetTechnique("XPS");
    parameters.SetFuncType("ResHi");
    m_host.regionParameters = &parameters;
    m_host.forms.insert("frmvezocontrolpnl");
    activate(5);
    std::vector<std::string> before;
    for (int32_t c = 1; c <= 8; ++c)
        before.push_back(m_script.TableValue(5, c));
    m_executor.UpdateMRSRgn_Click();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].rfind("The transfer to MRS field:  ", 0), 0u);
    std::vector<std::string> after;
    for (int32_t c = 1; c <= 8; ++c)
        after.push_back(m_script.TableValue(5, c));
    EXPECT_EQ(after, before) << "a row that differs from the panel is left as it is";

    clearBoxes();
    m_host.forms.erase("frmvezocontrolpnl");
    m_executor.UpdateMRSRgn_Click();
    EXPECT_EQ(boxes(), std::vector<std::string>{"The MRS region is uploaded from the VEZO Control "
                                                "Panel.  Please open Vezo Control Panel."});
}

} // namespace
