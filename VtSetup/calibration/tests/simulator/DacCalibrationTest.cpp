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

// A copper sample without its 3s line, with another line at 127 eV in the Cu 3s window: the
// separation of 805.6 eV is no Cu 2p3/2 - Cu 3s separation, and nothing is written.
constexpr const char* WithoutCu3s =
    "background 30\n"
    "line Au4f7/2 83.98 60000 0.85 lorentz 0.3 step 300 doublet Au4f5/2 3.68 9.58:7.54\n"
    "line X 127.0 600 2.6 lorentz 0.2 step 4\n"
    "line C1s 284.8 2500 1.4 lorentz 0.1 step 10\n"
    "line O1s 531.0 2000 1.6 lorentz 0.1 step 10\n"
    "line Cu2p3/2 932.63 9000 1.3 lorentz 0.3 step 60 doublet Cu2p1/2 19.75 16.73:8.66\n";

class DacWrongLineTest : public CalibrationFixture {
protected:
    DacWrongLineTest() : CalibrationFixture({}, WithoutCu3s) {}

    TDacTab& tab() { return *static_cast<TDacTab*>(m_form->Tab(vtsetup::SetupPage::Dac)); }
};

TEST_F(DacWrongLineTest, ASeparationFarFrom81008WritesNothing) {
    vtsetup::TSpControllerForm& form = openForm(200);
    m_boxes->push(ui::Answer::Ok);
    tab().BtnDACStart.click();
    const auto& lines = tab().MemoDAC.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(tab().MemoDAC.contains("Found Cu3s at 12"));
    EXPECT_EQ(lines.back().rfind("Aborting due to exception: Cu 3s at 12", 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find("more than 4.25 eV from 810.08 eV: the lines found are not those "
                                "two, and the DAC constant is not changed"),
              std::string::npos)
        << lines.back();
    EXPECT_FALSE(tab().MemoDAC.contains("DAC constant from"));
    EXPECT_FALSE(tab().MemoDAC.contains("DAC calibration completed"));
    EXPECT_EQ(m_boxes->questions().back().caption, "DAC calibration");
    EXPECT_EQ(storedNumber("Cal_V0_8701"), HostDac);
    EXPECT_TRUE(form.Idle());
    expectNoUnscriptedBoxes();
}

} // namespace
