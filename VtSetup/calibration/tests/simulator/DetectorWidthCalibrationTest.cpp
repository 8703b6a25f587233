// The detector width and pass-energy calibration end to end on the simulated instrument, whose
// detector dispersion and pass energies differ from the host's configuration by a few per cent
// and a few tenths of an eV.
#include "VtSetup/calibration/CalibrationMeasurement.h"
#include "VtSetup/calibration/DetectorWidthTab.h"
#include "VtSetup/calibration/tests/simulator/CalibrationFixture.h"
#include "VtSetup/calibration/tests/simulator/TrueInstruments.h"

#include <cmath>

namespace {

using namespace calibtest;
using vtsetup::TDetectorWidthTab;

class DetectorWidthCalibrationTest : public CalibrationFixture {
protected:
    DetectorWidthCalibrationTest() : CalibrationFixture(detectorTruth()) { configureHostWidth2(); }
    // The host's built-in configuration on an instrument that matches it.
    struct Stock {};
    explicit DetectorWidthCalibrationTest(Stock) : CalibrationFixture({}) {}

    TDetectorWidthTab& tab() {
        return *static_cast<TDetectorWidthTab*>(m_form->Tab(vtsetup::SetupPage::DetectorWidth));
    }
    // Short counting for the test: seconds of the unscanned spectra, scans of the scanned ones.
    void countBriefly(int seconds, int scans) {
        for (int col = 1; col <= 3; ++col) {
            tab().SheetAcqTime.SetNumberRC(1, col, seconds);
            tab().SheetAcqTime.SetNumberRC(2, col, scans);
        }
    }
    static vtsetup::TScanParams unscannedAt(int resBase0) {
        vtsetup::TScanParams preset;
        preset.cbe = 85.82;
        preset.ww = 20;
        preset.npts = 128;
        preset.nscans = 10; // seconds
        preset.resolution = resBase0;
        preset.xrayOperate = true;
        preset.xraySpot = XRay400;
        return preset;
    }
    static vtsetup::TScanParams scannedAt(int resBase0) {
        vtsetup::TScanParams preset = unscannedAt(resBase0);
        preset.lowbe = 75.82;
        preset.nscans = 2;
        preset.scanned = true;
        return preset;
    }
    std::string logText() {
        std::string text;
        for (const std::string& line : tab().MemoDetCalib.lines())
            text += line + "\n";
        return text;
    }
};

TEST_F(DetectorWidthCalibrationTest, WidthsAndPassEnergiesConvergeOnTheTruthAndHold) {
    vtsetup::TSpControllerForm& form = openForm();
    countBriefly(10, 2);
    tab().BtnDtWdStart.click();
    expectNoUnscriptedBoxes();
    const std::string log = logText();
    SCOPED_TRACE(log);
    for (const char* line : {"Res2 completed", "Res3 completed", "Res4 completed",
                             "Setting res1 detector width to half of that of res2: "})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(log.find("Aborting"), std::string::npos);
    EXPECT_TRUE(form.Idle());
    EXPECT_EQ(tab().BtnDtWdStart.caption(), "Start");

    for (int n = 2; n <= 4; ++n) {
        const double width = storedNumber("DetWidthRes" + std::to_string(n));
        EXPECT_NEAR(width / (128 * TrueDispersion[n - 1]), 1.0, 0.006) << "resolution " << n;
        EXPECT_NEAR(storedNumber("PassEvRes" + std::to_string(n)), TruePassEnergy[n - 1], 0.03)
            << "resolution " << n;
    }
    EXPECT_NEAR(storedNumber("DetWidthRes1"), storedNumber("DetWidthRes2") / 2, 1e-6);
    EXPECT_NEAR(storedNumber("PassEvRes1"), TruePassEnergy[0], 0.03);

    // The next measurements confirm it: the splitting in unscanned spectra, the position in
    // scanned ones (the unscanned energies are those of the detector's channels, which the
    // simulated detector counts half a channel higher).
    for (const int r : {1, 2, 3}) {
        double p7 = 0, p5 = 0;
        ASSERT_TRUE(tab().MeasureAuDoublet(unscannedAt(r), p7, p5));
        EXPECT_NEAR(p5 - p7, 3.68, 0.02) << "resolution " << r + 1;
        ASSERT_TRUE(tab().MeasureAuDoublet(scannedAt(r), p7, p5));
        EXPECT_NEAR(p7, 83.98, 0.03) << "resolution " << r + 1;
        EXPECT_NEAR(p5 - p7, 3.68, 0.03) << "resolution " << r + 1;
    }
}

// The stock installation on an instrument that matches it: resolution 2 spans its built-in
// 4.99 eV, so the Au 4f lines lie 0.66 eV inside the detector's edges, and the calibration finds
// both in every spectrum by itself (the operator is never asked to fit them) and changes nothing
// that was right.
class StockDetectorWidthTest : public DetectorWidthCalibrationTest {
protected:
    StockDetectorWidthTest() : DetectorWidthCalibrationTest(Stock{}) {}
};

TEST_F(StockDetectorWidthTest, TheStockConfigurationCalibratesWithoutAManualFit) {
    vtsetup::TSpControllerForm& form = openForm();
    countBriefly(10, 2);
    ASSERT_NEAR(storedNumber("DetWidthRes2"), HostWidth[1], 1e-6);
    tab().BtnDtWdStart.click();
    const std::string log = logText();
    SCOPED_TRACE(log);
    for (const auto& q : m_boxes->questions())
        ADD_FAILURE() << "asked: " << q.text;
    EXPECT_NE(log.find("Res4 completed"), std::string::npos);
    EXPECT_EQ(log.find("Aborting"), std::string::npos);
    EXPECT_TRUE(form.Idle());
    for (int n = 2; n <= 4; ++n) {
        EXPECT_NEAR(storedNumber("DetWidthRes" + std::to_string(n)) / HostWidth[n - 1], 1.0, 0.006)
            << "resolution " << n;
        EXPECT_NEAR(storedNumber("PassEvRes" + std::to_string(n)), HostPassEnergy[n - 1], 0.03)
            << "resolution " << n;
    }
}

} // namespace
