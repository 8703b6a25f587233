// The DAC calibration end to end on the simulated instrument, whose retarding supply converts
// volts to codes half a per cent differently from the host's configured constant.
#include "VtSetup/calibration/CalibrationMeasurement.h"
#include "VtSetup/calibration/DacTab.h"
#include "VtSetup/calibration/tests/simulator/CalibrationFixture.h"
#include "VtSetup/calibration/tests/simulator/TrueInstruments.h"

namespace {

using namespace calibtest;
using vtsetup::TDacTab;

class DacCalibrationTest : public CalibrationFixture {
protected:
    DacCalibrationTest() : CalibrationFixture({{"Cal_V0_8701", std::to_string(TrueDac)}}) {}

    TDacTab& tab() { return *static_cast<TDacTab*>(m_form->Tab(vtsetup::SetupPage::Dac)); }
    // The separation of the last pair of lines the log names.
    double lastSeparation() {
        double cu3s = 0, cu2p3 = 0;
        for (const std::string& line : tab().MemoDAC.lines()) {
            if (line.rfind("Found Cu3s at ", 0) == 0)
                cu3s = std::stod(line.substr(14));
            if (line.rfind("Found Cu2p3 at ", 0) == 0)
                cu2p3 = std::stod(line.substr(15));
        }
        return cu2p3 - cu3s;
    }
    std::string logText() {
        std::string text;
        for (const std::string& line : tab().MemoDAC.lines())
            text += line + "\n";
        return text;
    }
};

TEST_F(DacCalibrationTest, TheConstantConvergesOnTheSupplysTruthAndHolds) {
    // Reads of 200 ms: the weak Cu 3s line stands clear of its background's noise.
    vtsetup::TSpControllerForm& form = openForm(200);
    ASSERT_EQ(storedNumber("Cal_V0_8701"), HostDac);
    tab().BtnDACStart.click();
    expectNoUnscriptedBoxes();
    const std::string log = logText();
    SCOPED_TRACE(log);
    EXPECT_NE(log.find("Increasing DAC constant from 40.00 to "), std::string::npos);
    EXPECT_NE(log.find("DAC calibration completed"), std::string::npos);
    EXPECT_TRUE(form.Idle());
    EXPECT_EQ(tab().BtnDACStart.caption(), "Start");
    EXPECT_NEAR(storedNumber("Cal_V0_8701") / TrueDac, 1.0, 1.5e-4);
    EXPECT_NEAR(lastSeparation(), 810.08, 0.05);

    // The next run confirms it: one pass, nothing changed.
    tab().MemoDAC.clear();
    const double calibrated = storedNumber("Cal_V0_8701");
    tab().BtnDACStart.click();
    expectNoUnscriptedBoxes();
    EXPECT_EQ(tab().MemoDAC.lines(),
              (std::vector<std::string>{"Beginning DAC calibration", "Taking spectrum of Cu3s1",
                                        tab().MemoDAC.lines().at(2), "Taking spectrum of Cu2p3",
                                        tab().MemoDAC.lines().at(4), "DAC calibration completed"}));
    EXPECT_NEAR(lastSeparation(), 810.08, 0.05);
    EXPECT_EQ(storedNumber("Cal_V0_8701"), calibrated);
}

} // namespace
