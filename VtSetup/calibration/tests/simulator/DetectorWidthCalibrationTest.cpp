// The detector width and pass-energy calibration end to end on the simulated instrument, whose
// detector dispersion and pass energies differ from the host's configuration by a few per cent
// and a few tenths of an eV.
#include "VtSetup/calibration/CalibrationMeasurement.h"
#include "VtSetup/calibration/DetectorWidthTab.h"
#include "VtSetup/calibration/tests/simulator/CalibrationFixture.h"

#include <cmath>

namespace {

using namespace calibtest;
using vtsetup::TDetectorWidthTab;

// The host's resolution 2 spans 6 eV here rather than its built-in 5 eV, so that the automatic
// peak search finds both lines of the doublet in its unscanned spectra (in 5 eV the search's
// margins cut the doublet's edges, and the operator is asked to fit it by hand).
constexpr double HostWidth2 = 6.0;
// The true dispersion (eV per channel) and pass energy of resolutions 1 to 5.
constexpr double TrueDispersion[5] = {0.0284467122130491, HostWidth2 / 128 * 1.04,
                                      0.11953125 * 0.97, 0.16796875 * 1.04, 0.011328125};
constexpr double TruePassEnergy[5] = {32.1926819564579 + 0.2, 59.7074726431291 - 0.1, 111 - 0.2,
                                      163.1 + 0.4, 16};

std::map<std::string, std::string> detectorTruth() {
    std::map<std::string, std::string> keys;
    std::ostringstream pass;
    pass.precision(15);
    for (const double e : TruePassEnergy)
        pass << e << " ";
    keys["PassEnergy"] = pass.str();
    for (int n = 2; n <= 4; ++n) {
        std::ostringstream row;
        row.precision(15);
        row << "0 0 " << TrueDispersion[n - 1];
        keys["DetectorCoefficients" + std::to_string(n)] = row.str();
    }
    return keys;
}

class DetectorWidthCalibrationTest : public CalibrationFixture {
protected:
    DetectorWidthCalibrationTest() : CalibrationFixture(detectorTruth()) {
        configure({{"DetWidthRes2", com::Variant(HostWidth2)},
                   {"DetConstantsRes2", com::Variant("0,0," + std::to_string(HostWidth2 / 128))}});
    }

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

} // namespace
