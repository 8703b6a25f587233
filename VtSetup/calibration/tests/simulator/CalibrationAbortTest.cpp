// Calibrations that do not run to their end on the simulated instrument: the operator's abort or
// a failure in the middle of a run puts the configuration back as it was and leaves nothing
// running; a spectrum that ends before it is complete drives no write.
#include "VtSetup/calibration/DacTab.h"
#include "VtSetup/calibration/DetectorWidthTab.h"
#include "VtSetup/calibration/tests/simulator/CalibrationFixture.h"
#include "VtSetup/calibration/tests/simulator/TrueInstruments.h"

namespace {

using namespace calibtest;

EnumAcquisitionMode modeOf(ISpectrometerController* c) {
    EnumAcquisitionMode mode = AcqModeScanned;
    EXPECT_EQ(c->get_AcquisitionMode(&mode), S_OK);
    return mode;
}

class DetectorWidthAbortTest : public CalibrationFixture {
protected:
    DetectorWidthAbortTest() : CalibrationFixture(detectorTruth()) { configureHostWidth2(); }

    vtsetup::TDetectorWidthTab& tab() {
        return *static_cast<vtsetup::TDetectorWidthTab*>(
            m_form->Tab(vtsetup::SetupPage::DetectorWidth));
    }
};

TEST_F(DetectorWidthAbortTest, AnAbortInTheMiddlePutsTheConfigurationBack) {
    vtsetup::TSpControllerForm& form = openForm();
    for (int col = 1; col <= 3; ++col) {
        tab().SheetAcqTime.SetNumberRC(1, col, 10);
        tab().SheetAcqTime.SetNumberRC(2, col, 2);
    }
    std::map<std::string, double> before;
    for (int n = 1; n <= 5; ++n)
        for (const char* name : {"DetWidthRes", "PassEvRes"})
            before[name + std::to_string(n)] = storedNumber(name + std::to_string(n));
    const std::string constants2 = storedEntry("DetConstantsRes2").toString();

    // Once resolution 2 is calibrated, the operator presses Abort during resolution 3's first
    // spectrum and confirms.
    bool pressed = false;
    m_whileWaiting = [&] {
        if (pressed || !tab().MemoDetCalib.contains("Res2 completed") ||
            form.procState != vtsetup::SP_DETECTOR_WIDTH)
            return false;
        pressed = true;
        EXPECT_EQ(tab().BtnDtWdStart.caption(), "Abort");
        m_boxes->push(ui::Answer::Yes);
        tab().BtnDtWdStart.click();
        return true;
    };
    tab().BtnDtWdStart.click();
    ASSERT_TRUE(pressed);
    const auto& lines = tab().MemoDetCalib.lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 4], "Beginning calibration of resolution 3");
    EXPECT_EQ(lines[lines.size() - 3], "User abort!");
    EXPECT_EQ(lines[lines.size() - 2], "Aborting due to exception: User abort");
    EXPECT_EQ(lines.back(), "Configuration restored to its values before the calibration");
    EXPECT_FALSE(tab().MemoDetCalib.contains("Res3 completed"));
    const auto& questions = m_boxes->questions();
    ASSERT_GE(questions.size(), 2u);
    EXPECT_EQ(questions[questions.size() - 2].text, "Abort detector width setup?");
    EXPECT_EQ(questions.back().caption, "Detector width calibration");
    EXPECT_EQ(questions.back().text, "User abort");

    for (const auto& [name, value] : before)
        EXPECT_EQ(storedNumber(name), value) << name;
    EXPECT_EQ(storedEntry("DetConstantsRes2").toString(), constants2);
    EXPECT_EQ(modeOf(m_controller.get()), AcqModeNone);
    EXPECT_TRUE(form.Idle());
    EXPECT_EQ(tab().BtnDtWdStart.caption(), "Start");
}

TEST_F(DetectorWidthAbortTest, AFailureInTheMiddlePutsTheConfigurationBack) {
    vtsetup::TSpControllerForm& form = openForm();
    for (int col = 1; col <= 3; ++col) {
        tab().SheetAcqTime.SetNumberRC(1, col, 10);
        tab().SheetAcqTime.SetNumberRC(2, col, 2);
    }
    std::map<std::string, std::string> before;
    for (int n = 1; n <= 5; ++n)
        for (const char* name : {"DetWidthRes", "DetConstantsRes", "PassEvRes"})
            before[name + std::to_string(n)] = storedEntry(name + std::to_string(n)).toString();

    // Once resolution 2 is calibrated (its width and pass energy written), resolution 3's first
    // spectrum ends before it is complete, as a detector failure or another client ends it.
    bool stopped = false;
    m_whileWaiting = [&] {
        if (stopped || !tab().MemoDetCalib.contains("Res2 completed") ||
            form.spState != vtsetup::ST_ACCUMULATING)
            return false;
        stopped = true;
        EXPECT_EQ(m_controller->AbortAccumulation(), S_OK);
        return true;
    };
    m_boxes->push(ui::Answer::Ok);
    tab().BtnDtWdStart.click();
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(tab().MemoDetCalib.contains("Increasing detector width") ||
                tab().MemoDetCalib.contains("Decreasing detector width"))
        << "resolution 2's width was written";
    EXPECT_FALSE(tab().MemoDetCalib.contains("Res3 completed"));
    EXPECT_EQ(tab().MemoDetCalib.lines().back(),
              "Configuration restored to its values before the calibration");
    for (const auto& [name, value] : before)
        EXPECT_EQ(storedEntry(name).toString(), value) << name;
    EXPECT_EQ(modeOf(m_controller.get()), AcqModeNone);
    EXPECT_TRUE(form.Idle());
    expectNoUnscriptedBoxes();
}

class DacAbortTest : public CalibrationFixture {
protected:
    DacAbortTest() : CalibrationFixture({{"Cal_V0_8701", std::to_string(TrueDac)}}) {}

    vtsetup::TDacTab& tab() {
        return *static_cast<vtsetup::TDacTab*>(m_form->Tab(vtsetup::SetupPage::Dac));
    }
};

TEST_F(DacAbortTest, AnAbortFromThePanelAfterACorrectionPutsTheConstantBack) {
    vtsetup::TSpControllerForm& form = openForm(200);
    bool pressed = false;
    m_whileWaiting = [&] {
        if (pressed || !tab().MemoDAC.contains("Increasing DAC constant") ||
            form.spState != vtsetup::ST_ACCUMULATING)
            return false;
        pressed = true;
        m_boxes->push(ui::Answer::Yes);
        form.SheetControlPanel.ClickObject(vtsetup::panel::BT_Accumulate);
        return true;
    };
    tab().BtnDACStart.click();
    ASSERT_TRUE(pressed);
    EXPECT_TRUE(tab().MemoDAC.contains("User abort!"));
    EXPECT_FALSE(tab().MemoDAC.contains("DAC calibration completed"));
    EXPECT_EQ(tab().MemoDAC.lines().back(),
              "Configuration restored to its values before the calibration");
    EXPECT_EQ(m_boxes->questions().back().text, "Abort DAC calibration?");
    EXPECT_EQ(storedNumber("Cal_V0_8701"), HostDac);
    EXPECT_EQ(modeOf(m_controller.get()), AcqModeNone);
    EXPECT_TRUE(form.Idle());
    EXPECT_EQ(tab().BtnDACStart.caption(), "Start");
    expectNoUnscriptedBoxes();
}

TEST_F(DacAbortTest, ASpectrumStoppedBeforeItIsCompleteDrivesNoWrite) {
    vtsetup::TSpControllerForm& form = openForm(200);
    bool stopped = false;
    m_whileWaiting = [&] {
        if (stopped || form.spState != vtsetup::ST_ACCUMULATING)
            return false;
        stopped = true; // as another client or a detector failure would end it
        EXPECT_EQ(m_controller->AbortAccumulation(), S_OK);
        return true;
    };
    m_boxes->push(ui::Answer::Ok);
    tab().BtnDACStart.click();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(tab().MemoDAC.lines().back(),
              "Aborting due to exception: The accumulation ended before its spectrum was "
              "complete; the spectrum is not used");
    EXPECT_FALSE(tab().MemoDAC.contains("Found Cu3s"));
    EXPECT_EQ(storedNumber("Cal_V0_8701"), HostDac);
    EXPECT_EQ(modeOf(m_controller.get()), AcqModeNone);
    EXPECT_TRUE(form.Idle());
    expectNoUnscriptedBoxes();
}

} // namespace
