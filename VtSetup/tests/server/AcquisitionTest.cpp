// The set-up form's accumulations against the simulated spectrometer, started from the control
// panel as the operator starts them.
#include "VtSetup/tests/server/SetupFixture.h"

namespace setuptest {
namespace {

class AcquisitionTest : public SetupFixture {
protected:
    void setPanel(double cbe, double ww, double npts, double nscans, bool scanned) {
        sheet::F1Book& book = m_form->SheetControlPanel;
        book.SetNumberRC(3, 2, cbe);
        book.SetNumberRC(4, 2, ww);
        book.SetNumberRC(5, 2, npts);
        book.SetNumberRC(6, 2, nscans);
        m_form->SetPanelObjectValue(panel::CB_Scanned, scanned ? 1 : 0);
    }
    void start() { m_form->SheetControlPanel.ClickObject(panel::BT_Accumulate); }
};

TEST_F(AcquisitionTest, AScannedRunFillsTheRowsFromTheHighestEnergyAndEndsIdle) {
    TSpControllerForm& form = openForm();
    setPanel(100, 20, 200.9, 1, true);
    start();
    ASSERT_EQ(form.spState, ST_ACCUMULATING) << (newBoxes().empty() ? "" : newBoxes().back());
    EXPECT_EQ(form.ScanRecord.npts, 200);
    EXPECT_DOUBLE_EQ(form.ScanRecord.lowbe, 90);
    EXPECT_DOUBLE_EQ(form.ScanRecord.step, 0.1);
    EXPECT_NEAR(form.DataSheet.NumberRC(4, 1), 109.9, 1e-9);
    EXPECT_NEAR(form.DataSheet.NumberRC(203, 1), 90, 1e-9);
    EXPECT_EQ(form.SheetControlPanel.ObjText(panel::BT_Accumulate), "Stop");
    EXPECT_TRUE(form.SheetControlPanel.ObjVisible(panel::CB_Pause));
    EXPECT_FALSE(form.SheetControlPanel.ObjVisible(panel::LB_Res));
    EXPECT_TRUE(form.Timer1.enabled());

    ASSERT_TRUE(runUntil([&] { return form.spState == ST_IDLE; }));
    EXPECT_EQ(mode(), AcqModeNone);
    EXPECT_EQ(form.SheetControlPanel.ObjText(panel::BT_Accumulate), "Start Accumulation");
    EXPECT_FALSE(form.Timer1.enabled());
    EXPECT_TRUE(form.SheetControlPanel.ObjVisible(panel::LB_Res));
    // Data point d lies in row d + 4 and in the chart at lowbe + step (npts - 1 - d).
    int64_t total = 0;
    const chart::Series& series = form.Chart1->SeriesList.front();
    for (int d = 0; d < 200; ++d) {
        total += form.ScanRecord.count(d);
        EXPECT_EQ(form.DataSheet.NumberRC(d + 4, 2), form.ScanRecord.count(d));
        EXPECT_EQ(series.YValues[std::size_t(199 - d)], form.ScanRecord.count(d));
    }
    EXPECT_GT(total, 0);
    EXPECT_EQ(form.DataSheet.NumberRC(2, 3), 1) << "scans done";
}

TEST_F(AcquisitionTest, AnUnscannedRunShowsTheServersLayout) {
    TSpControllerForm& form = openForm();
    setPanel(84, 20, 128, 3, false);
    start();
    ASSERT_EQ(form.spState, ST_ACCUMULATING) << (newBoxes().empty() ? "" : newBoxes().back());
    const int npts = form.ScanRecord.npts;
    EXPECT_GT(npts, 0);
    EXPECT_EQ(form.SheetControlPanel.NumberRC(5, 2), npts);
    EXPECT_NEAR(form.SheetControlPanel.NumberRC(4, 2), npts * form.ScanRecord.step, 1e-9);
    ASSERT_TRUE(runUntil([&] { return form.spState == ST_IDLE; }));
}

TEST_F(AcquisitionTest, PointsScansAndWidthAreCheckedBeforeAStart) {
    TSpControllerForm& form = openForm();
    struct StartCase {
        double ww, npts, nscans;
        bool scanned;
        const char* box;
    };
    for (const StartCase& c :
         {StartCase{20, 0, 1, true, "Invalid number of points: 0 (1 to 16381)"},
          StartCase{20, 100000, 1, true, "Invalid number of points: 100000 (1 to 16381)"},
          StartCase{20, 128, 0, true, "Invalid number of scans or reads: 0"},
          StartCase{0, 128, 1, true, "Invalid window width: 0"},
          StartCase{-5, 128, 1, true, "Invalid window width: -5"},
          StartCase{20, 128, 0, false, "Invalid number of scans or reads: 0"}}) {
        newBoxes();
        setPanel(100, c.ww, c.npts, c.nscans, c.scanned);
        start();
        EXPECT_EQ(newBoxes(), (std::vector<std::string>{c.box}));
        EXPECT_EQ(form.spState, ST_IDLE);
        EXPECT_EQ(mode(), AcqModeNone) << "nothing was started";
        EXPECT_EQ(form.SheetControlPanel.ObjText(panel::BT_Accumulate), "Start Accumulation");
    }
}

TEST_F(AcquisitionTest, DuringARunThePanelAnswersOnlyStopAndPause) {
    TSpControllerForm& form = openForm();
    setPanel(100, 20, 100, 50, true);
    start();
    ASSERT_EQ(form.spState, ST_ACCUMULATING);
    newBoxes();
    sheet::F1Book& book = form.SheetControlPanel;
    EXPECT_FALSE(book.UserEntry(3, 2, "200"));
    EXPECT_EQ(form.BeepCount, 1);
    book.ClickObject(panel::CB_IonGun);
    VARIANT_BOOL etching = VARIANT_TRUE;
    m_controller->get_IonGunEtching(&etching);
    EXPECT_EQ(etching, VARIANT_FALSE) << "nothing was sent";
    book.ClickObject(panel::CB_Pause);
    VARIANT_BOOL paused = VARIANT_FALSE;
    m_controller->get_SpectrometerInPause(&paused);
    EXPECT_EQ(paused, VARIANT_TRUE);
    EXPECT_TRUE(newBoxes().empty());

    book.ClickObject(panel::BT_Accumulate); // "Stop"
    EXPECT_EQ(form.spState, ST_IDLE);
    EXPECT_EQ(mode(), AcqModeNone);
    EXPECT_FALSE(form.DetectorEvents.OnSpectrumComplete);
    // The server's late completion finds the slot empty.
    ASSERT_TRUE(pumpUntil([&] { return true; }));
    EXPECT_EQ(form.spState, ST_IDLE);
}

TEST_F(AcquisitionTest, ClosingTheFormAbortsARunAndSavesTheGeometryFirst) {
    TSpControllerForm& form = openForm();
    setPanel(100, 20, 100, 50, true);
    start();
    ASSERT_EQ(mode(), AcqModeScanned);
    form.FormGeometry.controlPanelWidth = 333;
    form.FormClose();
    EXPECT_EQ(mode(), AcqModeNone);
    reg::Key key;
    std::string width;
    ASSERT_EQ(key.open(HKEY_CURRENT_USER, "Software\\Norvane\\VeltroSetup"), ERROR_SUCCESS);
    reg::getString(key.get(), "ControlPanelWidth", &width);
    EXPECT_EQ(width, "333");
}

TEST_F(AcquisitionTest, TheMouseReadOutPicksTheNearerPointTiesGoingUp) {
    TSpControllerForm& form = openForm();
    form.PrepareScanDisplay(10, 1, 3); // points at 10, 11, 12
    chart::Series& series = form.Chart1->SeriesList.front();
    series.YValues = {5, 6, 7};
    const auto titleAt = [&](double energy) {
        form.Chart1MouseMove(form.Chart1->CalcPosValue(chart::AxisKind::Bottom, energy));
        return form.Chart1->Header.Text.front();
    };
    form.Chart1->Header.Text = {"Data"};
    EXPECT_EQ(titleAt(9), "Data") << "outside the range the title stays";
    EXPECT_EQ(titleAt(10.2), "10.00, 5");
    EXPECT_EQ(titleAt(11.9), "12.00, 7");
}

} // namespace
} // namespace setuptest
