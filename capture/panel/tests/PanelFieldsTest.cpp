// The control panel's opening and its fields on an opened panel: the spot-type choice of a first
// opening, the lists as the instrument stands, the checks as the focus leaves a field, the mode
// switches, the scan-time estimate and the CBE slider.
#include "PanelFixture.h"
#include "capture/panel/ESCStateStore.h"

namespace {

using namespace paneltest;

class PanelFieldsTest : public PanelFixture {
protected:
    PanelFieldsTest() {
        for (int n = 1; n <= 5; ++n)
            setConfiguration("DetWidthRes" + std::to_string(n),
                             com::Variant(std::to_string(4 * n)));
    }
    void setDwell(LONG ms) {
        com::ComPtr<IDetector> detector;
        ASSERT_EQ(programController()->GetDetector(detector.put()), S_OK);
        ASSERT_EQ(detector->put_DwellTime(ms), S_OK);
    }
};

TEST_F(PanelFieldsTest, AFirstOpeningAsksForTheSpotControllerAndStoresIt) {
    capture::RegKey(HKEY_LOCAL_MACHINE, XrayConf::XRaysKey)
        .WriteValue(com::Variant(""), "SpotType");
    m_windows.spotChoice = 3;
    open();
    EXPECT_EQ(m_windows.shown, std::vector<std::string>{"frmConfSpot"});
    EXPECT_EQ(capture::glb_SpotType(), 3);
    EXPECT_EQ(capture::OpenMachineKey(XrayConf::XRaysKey).Text("SpotType"), "3");
    EXPECT_EQ(capture::OpenMachineKey(XrayConf::XRaysKey).Text("SourceType"), "Al")
        << "the source table made before the dialog";
    EXPECT_EQ(panel.cboSpot.List(), (std::vector<std::string>{"OFF", "100", "250", "500", "800"}));
    panel.Form_Unload();
    m_windows.shown.clear();
    open();
    EXPECT_TRUE(m_windows.shown.empty()) << "asked once";
}

TEST_F(PanelFieldsTest, TheOpeningShowsTheInstrumentsDwellAndResolution) {
    struct Case {
        LONG dwell;
        std::string shown;
    };
    for (const Case& c : {Case{100, "100"}, Case{250, "250"}, Case{25, "25"}, Case{10, "25"}}) {
        setDwell(c.dwell);
        // No stored state: what the instrument shows stays.
        GlobalDeclares::SetRegSetting(ESCStateStore::StateKey, "StateLast", "");
        open();
        EXPECT_EQ(panel.cboAcqt.Text(), c.shown) << c.dwell;
        EXPECT_EQ(panel.cboSpot.ListCount(), 9) << "spot controller type 4";
        EXPECT_EQ(panel.cboRes.List(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
        LONG res = -1;
        programController()->get_AnalyzerResolution(&res);
        EXPECT_EQ(panel.cboRes.ListIndex(), res);
        EXPECT_EQ(panel.txtCBE.SelLength(), int32_t(panel.txtCBE.Text().size()));
        panel.Form_Unload();
    }
}

TEST_F(PanelFieldsTest, ScannedFieldsGiveThePointsTheEstimateAndTheWindowsEnds) {
    open();
    choose(panel.cboRes, "1");
    choose(panel.cboAcqt, "100");
    panel.chkScan.SetValue(1);
    EXPECT_EQ(panel.lblWW.Caption(), "Wnd Width");
    EXPECT_EQ(panel.txtTime.BackColor(), capture::panel::LightCyan);
    EXPECT_TRUE(panel.txtTime.Locked());
    type(panel.txtWW, "20");
    type(panel.txtEvstp, "1");
    type(panel.txtScans, "1");
    EXPECT_EQ(panel.lngNpts(), 21);
    EXPECT_EQ(panel.txtTime.Text(), "0:00:03") << "0.001 x 125 ms x 24 eV / 1 eV";

    struct Case {
        const char* toggle;
        const char* energy;
        double low, centre;
    };
    for (const Case& c : {Case{"LBE", "280", 280, 290}, Case{"CBE", "280", 270, 280}}) {
        if (panel.cmdStrEnRef.Caption() != c.toggle)
            panel.cmdStrEnRef.click();
        type(panel.txtCBE, c.energy);
        EXPECT_EQ(panel.dLowBE(), c.low) << c.toggle;
        EXPECT_EQ(panel.dCtrBE(), c.centre) << c.toggle;
    }
}

TEST_F(PanelFieldsTest, CaptureTimesGiveTheReadsAndShortTimesStayInSeconds) {
    open();
    choose(panel.cboAcqt, "100");
    struct Case {
        const char* typed;
        const char* shown;
        int32_t reads;
    };
    for (const Case& c : {Case{"15", "15", 150}, Case{"90", "0:01:30", 900}, Case{"2.5", "2.5", 25},
                          Case{"0:01:00", "0:01:00", 600}}) {
        type(panel.txtTime, c.typed);
        EXPECT_EQ(panel.txtTime.Text(), c.shown) << c.typed;
        EXPECT_EQ(panel.lngScans(), c.reads) << c.typed;
    }
    type(panel.txtTime, "soon");
    EXPECT_EQ(boxTexts(*m_boxes), std::vector<std::string>{frmVezoControlPnl::TimeTextRefused});
    EXPECT_EQ(panel.lngScans(), 600) << "nothing changes";
}

TEST_F(PanelFieldsTest, TheUnscannedModeShowsTheDetectorWidthAndGivesTheWindowBack) {
    open();
    choose(panel.cboRes, "1");
    EXPECT_EQ(panel.lblWW.Caption(), "Det Width");
    EXPECT_EQ(panel.txtWW.Text(), "4");
    EXPECT_EQ(panel.lblStep.Caption(), "Ev/Chnl");
    EXPECT_EQ(panel.txtEvstp.Text(), "0.03125");
    EXPECT_FALSE(panel.txtWW.Enabled());
    EXPECT_EQ(panel.txtScans.BackColor(), capture::panel::vbInactiveBorder);
    panel.recalculateForm();
    panel.chkScan.SetValue(1);
    EXPECT_EQ(panel.txtWW.Text(), "20");
    EXPECT_EQ(panel.txtEvstp.Text(), "1");
}

TEST_F(PanelFieldsTest, TheTimeButtonAndTheSliderOfTheAverage) {
    open();
    panel.cmdTime.click();
    EXPECT_EQ(panel.cmdTime.Caption(), "Avg &T");
    EXPECT_EQ(panel.txtTime.Text(), "2");
    EXPECT_TRUE(panel.sldCBEadj.Visible());
    EXPECT_FALSE(panel.cboAcqt.Enabled());
    panel.chkScan.SetValue(1);
    EXPECT_EQ(panel.iTmeMod(), 0);
    EXPECT_FALSE(panel.sldCBEadj.Visible());
    panel.chkScan.SetValue(0);
    EXPECT_EQ(panel.iTmeMod(), 1);
    EXPECT_EQ(panel.txtTime.Text(), "1") << "unchecking Scans with the button on Avg";

    // Resolution index 4 moves 0.025 eV a unit; the release keeps the shifted energy.
    choose(panel.cboRes, "5");
    type(panel.txtCBE, "284.6");
    panel.sldCBEadj.mouseDown();
    panel.sldCBEadj.operatorMoved(10);
    EXPECT_EQ(panel.txtCBE.Text(), "284.85");
    EXPECT_EQ(panel.lblScale.Caption(), "0.25");
    panel.sldCBEadj.mouseUp();
    EXPECT_EQ(panel.sldCBEadj.Position(), 0);
    EXPECT_EQ(panel.lblScale.Caption(), "0");
    EXPECT_EQ(panel.txtCBE.Text(), "284.85");
    EXPECT_NEAR(panel.dCtrBE(), 284.85, 1e-9);
    panel.cmdTime.click();
    EXPECT_EQ(panel.txtTime.Text(), "15");
    EXPECT_TRUE(panel.cboAcqt.Enabled());
}

TEST_F(PanelFieldsTest, AFieldThatIsNoNumberIsRefusedWithAMessage) {
    open();
    panel.chkScan.SetValue(1);
    type(panel.txtWW, "20");
    type(panel.txtEvstp, "0");
    type(panel.txtCBE, "carbon");
    EXPECT_EQ(boxTexts(*m_boxes),
              (std::vector<std::string>{
                  "The energy step must not be 0.  Please correct it and try again.",
                  "The energy \"carbon\" is not a number.  Please correct it and try again."}));
    EXPECT_EQ(panel.lngNpts(), 21) << "the earlier values stay";
}

TEST(PanelNumbersTest, TheCountRateFieldAndTheSliderSteps) {
    EXPECT_EQ(frmVezoControlPnl::CountRateField(12), "    12");
    EXPECT_EQ(frmVezoControlPnl::CountRateField(1234567), "123456");
    EXPECT_EQ(frmVezoControlPnl::SliderStep(4), 0.025);
    EXPECT_EQ(frmVezoControlPnl::SliderStep(0), 0.05);
    EXPECT_EQ(frmVezoControlPnl::SliderStep(7), 0);
    EXPECT_EQ(frmVezoControlPnl::EstimateScanTime("1", "20", {4, 8, 12, 16, 20}, 0, "1", "100"),
              "0:00:03");
}

} // namespace
