// The control panel sheet against the simulated spectrometer: edits, lists, check boxes and the
// setters as the operator uses them through the sheet's events.
#include "VtSetup/tests/server/SetupFixture.h"

namespace setuptest {
namespace {

class ControlPanelTest : public SetupFixture {
protected:
    sheet::F1Book& panelBook() { return m_form->SheetControlPanel; }
};

TEST_F(ControlPanelTest, TheFillShowsTheSpectrometersAccessories) {
    TSpControllerForm& form = openForm();
    LONG mask = 0;
    m_controller->get_AccessoryMask(&mask);
    char text[16];
    std::snprintf(text, sizeof(text), "0x%X", static_cast<unsigned>(mask));
    EXPECT_EQ(form.SheetControlPanel.TextRC(28, 2), text);
    EXPECT_EQ(form.PanelObjectValue(panel::CB_XrayOperate), 1) << "setDwell put the X-rays on";
    EXPECT_FALSE(form.SheetControlPanel.ObjVisible(panel::CB_Pause));
    EXPECT_EQ(form.SheetControlPanel.ObjText(panel::BT_Accumulate), "Start Accumulation");
}

TEST_F(ControlPanelTest, EditsAreCheckedByCell) {
    openForm();
    sheet::F1Book& book = panelBook();
    newBoxes();
    struct EditCase {
        int row;
        const char* entry;
        bool accepted;
        const char* box; // "" for none
    };
    const EditCase cases[] = {
        {3, "abc", false, "Invalid Number"},
        {3, "25.5", true, ""},
        {5, "x12", false, "Invalid Number"},
        {6, "3 scans", true, ""},
        {13, "1200", true, ""},
        {13, "1200.5", false, "Invalid binding energy requested: 1200.500000"},
        {13, "-1", false, "Invalid binding energy requested: -1.000000"},
        {13, "none", false, ""},
        {17, "0x1", false, "Cell is read only"},
        {24, "One", false, "Cell is read only"},
        {21, "0.5", false, ""},
        {28, "0x0", false, ""},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " " + c.entry);
        const std::string before = book.TextRC(c.row, 2);
        EXPECT_EQ(book.UserEntry(c.row, 2, c.entry), c.accepted);
        EXPECT_EQ(book.TextRC(c.row, 2), c.accepted ? std::string(c.entry) : before);
        const auto boxes = newBoxes();
        if (*c.box) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], c.box);
        } else {
            EXPECT_TRUE(boxes.empty()) << boxes.front();
        }
    }
    // The accepted binding energy set the analyser and the Play Mode cells.
    com::ComPtr<IAnalyzer> analyzer;
    ASSERT_EQ(m_controller->GetAnalyzer(analyzer.put()), S_OK);
    double energy = 0;
    analyzer->get_AnalyzerEnergy(&energy);
    EXPECT_NEAR(energy, 1200, 0.05) << "as near as the supply's codes come";
    EXPECT_EQ(book.TextRC(17, 2).rfind("0x", 0), 0u);
}

TEST_F(ControlPanelTest, TheSameResolutionSendsNoCommandButSetsTheEnergy) {
    TSpControllerForm& form = openForm();
    sheet::F1Book& book = panelBook();
    book.ChooseObjectItem(panel::LB_Res, 2); // resolution 3
    const std::string passEnergy = book.TextRC(19, 2);
    EXPECT_FALSE(passEnergy.empty());
    book.SetTextRC(19, 2, "marker");
    book.SetNumberRC(13, 2, 84);
    form.SetPanelObjectValue(panel::LB_Res, 0);
    book.ChooseObjectItem(panel::LB_Res, 2); // already at 3 in the analyser
    EXPECT_EQ(book.TextRC(19, 2), "marker");
    com::ComPtr<IAnalyzer> analyzer;
    ASSERT_EQ(m_controller->GetAnalyzer(analyzer.put()), S_OK);
    LONG resolution = -1;
    double energy = 0;
    analyzer->get_resolution(&resolution);
    analyzer->get_AnalyzerEnergy(&energy);
    EXPECT_EQ(resolution, 2);
    EXPECT_NEAR(energy, 84, 0.05);
}

TEST_F(ControlPanelTest, AccessoriesFollowTheirObjects) {
    openForm();
    sheet::F1Book& book = panelBook();
    book.ChooseObjectItem(panel::LB_Aperture, 2); // "Both"
    EnumAperture aperture = ApNone;
    m_controller->get_ApertureSetting(&aperture);
    EXPECT_EQ(aperture, ApBothEngaged);
    book.ClickObject(panel::CB_Fg);
    VARIANT_BOOL on = VARIANT_FALSE;
    m_controller->get_ChargeCompensatorGunOn(&on);
    EXPECT_EQ(on, VARIANT_TRUE);
    book.ClickObject(panel::CB_IonGun);
    m_controller->get_IonGunEtching(&on);
    EXPECT_EQ(on, VARIANT_TRUE);
    book.ClickObject(panel::CB_IonGun);
    m_controller->get_IonGunEtching(&on);
    EXPECT_EQ(on, VARIANT_FALSE);
    book.ChooseObjectItem(panel::LB_Xray, 4);
    EnumSpotSize spot = XRayOff;
    m_controller->get_SpotSetting(&spot);
    EXPECT_EQ(spot, XRay800);
}

// While a run that the panel did not start holds the X-ray gun, the spot list's change is
// reported by the result check and nothing is sent.
TEST_F(ControlPanelTest, ASpotChangeWhileTheGunIsBusyIsReportedAndSendsNothing) {
    TSpControllerForm& form = openForm();
    ASSERT_EQ(m_controller->BeginScannedAccumulation(0, 50, 120, 80, 12, 1), S_OK) << lastError();
    newBoxes();
    m_boxes->push(ui::Answer::No);
    form.SheetControlPanel.ChooseObjectItem(panel::LB_Xray, 2);
    const auto boxes = newBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("'Spectrometer->GetXRaySource(&xray)': ", 0), 0u) << boxes[0];
    EXPECT_EQ(form.PanelObjectValue(panel::LB_Xray), 2) << "the list keeps the operator's value";
    EnumSpotSize spot = XRayOff;
    m_controller->get_SpotSetting(&spot);
    EXPECT_EQ(spot, XRay400) << "nothing was sent";
    m_controller->AbortAccumulation();
}

TEST_F(ControlPanelTest, CollectDataIsNotImplementedAndReadOnceBeepsWithIt) {
    TSpControllerForm& form = openForm();
    newBoxes();
    form.SheetControlPanel.ClickObject(panel::CB_Collect);
    EXPECT_EQ(newBoxes(), (std::vector<std::string>{"Not yet implemented"}));
    form.SheetControlPanel.ClickObject(panel::BT_ReadOnce);
    EXPECT_EQ(form.BeepCount, 1);
    EXPECT_FALSE(form.DetectorEvents.OnReadComplete) << "no read was started";
}

TEST_F(ControlPanelTest, ReadOnceFiltersTheReadsWithTheCoefficient) {
    TSpControllerForm& form = openForm();
    sheet::F1Book& book = form.SheetControlPanel;
    book.SetNumberRC(13, 2, 84);
    book.SetNumberRC(21, 2, 0.5);
    std::vector<int32_t> filtered;
    for (int read = 1; read <= 2; ++read) {
        const double before = form.DataSheet.NumberRC(40, 2);
        book.ClickObject(panel::BT_ReadOnce);
        ASSERT_TRUE(pumpUntil([&] { return !form.DetectorEvents.OnReadComplete; }));
        const double raw = form.DataSheet.NumberRC(40, 3);
        EXPECT_EQ(form.DataSheet.NumberRC(40, 2), std::trunc(before * (read == 1 ? 0 : 0.5) + raw))
            << "read " << read;
        EXPECT_GT(raw, 0);
    }
    EXPECT_GT(form.DataSheet.NumberRC(2, 2), 0) << "the read number";
    // The channel energies rise through the detector around the binding energy.
    EXPECT_LT(form.DataSheet.NumberRC(4, 1), 84);
    EXPECT_GT(form.DataSheet.NumberRC(131, 1), 84);
}

} // namespace
} // namespace setuptest
