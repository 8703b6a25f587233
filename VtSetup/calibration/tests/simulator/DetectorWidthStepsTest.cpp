// The steps of the detector width and pass-energy calibration with the doublet's positions
// given by the test in place of measured spectra: the corrections and their log lines, the
// bounded loops, the refusal of implausible doublets, the derived resolutions, the limits kept in
// the registry and the acquisition times. The configuration and the spectrometer are the
// registered servers' on the simulator.
#include "VtSetup/calibration/DetectorWidthTab.h"
#include "VtSetup/calibration/V1TestParams.h"
#include "VtSetup/calibration/tests/simulator/CalibrationFixture.h"
#include "common/CFormat.h"

#include <deque>
#include <map>

namespace {

using namespace calibtest;
using vtsetup::TDetectorWidthTab;
using vtsetup::TScanParams;

struct Doublet {
    double au4f7, au4f5;
};

class DetectorWidthStepsTest : public CalibrationFixture {
protected:
    DetectorWidthStepsTest() : CalibrationFixture({}) {}

    TDetectorWidthTab& tab() {
        return *static_cast<TDetectorWidthTab*>(m_form->Tab(vtsetup::SetupPage::DetectorWidth));
    }
    // The form whose measurements answer the given doublets in turn (the last one again when
    // they run out), recording each preset.
    void openWithDoublets(std::deque<Doublet> doublets) {
        openForm();
        m_doublets = std::move(doublets);
        tab().Measure = [this](const TScanParams& preset, double& au4f7, double& au4f5) {
            m_presets.push_back(preset);
            const Doublet d = m_doublets.front();
            if (m_doublets.size() > 1)
                m_doublets.pop_front();
            au4f7 = d.au4f7;
            au4f5 = d.au4f5;
            return true;
        };
    }
    // A pass energy that the measurement follows: the 4f7/2 appears where the configured pass
    // energy puts it when the true one is `truth`.
    void followPassEnergy(int resolution, double truth) {
        tab().Measure = [this, resolution, truth](const TScanParams& preset, double& au4f7,
                                                  double& au4f5) {
            m_presets.push_back(preset);
            const double configured = storedNumber("PassEvRes" + std::to_string(resolution));
            au4f7 = 83.98 + truth - configured;
            au4f5 = au4f7 + 3.68;
            return true;
        };
    }
    const std::vector<std::string>& log() { return tab().MemoDetCalib.lines(); }
    bool logged(const std::string& text) { return tab().MemoDetCalib.contains(text); }
    static std::string maxPeChangeText() {
        reg::Key key;
        std::string text;
        EXPECT_EQ(key.open(HKEY_LOCAL_MACHINE, vtsetup::SetupKeyPath), ERROR_SUCCESS);
        EXPECT_EQ(reg::getString(key.get(), "MaxPeChange", &text), ERROR_SUCCESS);
        return text;
    }
    static void storeMaxPeChange(const std::string& text) {
        reg::Key key;
        ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, vtsetup::SetupKeyPath), ERROR_SUCCESS);
        ASSERT_EQ(reg::setString(key.get(), "MaxPeChange", text), ERROR_SUCCESS);
    }

    std::deque<Doublet> m_doublets;
    std::vector<TScanParams> m_presets;
};

TEST_F(DetectorWidthStepsTest, ASplittingTooSmallOrTooLargeScalesTheWidthAndItsThirdConstant) {
    configure(
        {{"DetWidthRes3", com::Variant(15.3)}, {"DetConstantsRes3", com::Variant("0.1,0.2,3.0")}});
    openWithDoublets({{84.0, 87.5}, {84.0, 87.68}});
    double p7 = 0, p5 = 0;
    ASSERT_TRUE(tab().CalibrateDetectorWidth(2, 40, p7, p5));
    const double f = 3.68 / 3.5;
    EXPECT_EQ(log(), (std::vector<std::string>{"Beginning calibration of resolution 3",
                                               "Increasing detector width from 15.30 to 16.09"}));
    EXPECT_NEAR(storedNumber("DetWidthRes3"), 15.3 * f, 1e-9);
    EXPECT_EQ(storedEntry("DetConstantsRes3").toString(),
              common::cformat("%.6f,%.6f,%.6f", 0.1, 0.2, 3.0 * f));
    ASSERT_EQ(m_presets.size(), 2u);
    EXPECT_EQ(m_presets[0].cbe, 85.82) << "the first measurement is centred on the guesses";
    EXPECT_EQ(m_presets[1].cbe, (84.0 + 87.5) / 2) << "the next on the doublet found";
    EXPECT_FALSE(m_presets[0].scanned);
    EXPECT_EQ(m_presets[0].nscans, 40);
    EXPECT_EQ(m_presets[0].npts, 128);
    EXPECT_EQ(m_presets[0].ww, 20.0);
    EXPECT_EQ(m_presets[0].xraySpot, XRay400);

    m_doublets = {{84.0, 87.9}, {84.0, 87.68}};
    ASSERT_TRUE(tab().CalibrateDetectorWidth(2, 40, p7, p5));
    EXPECT_EQ(log().at(3).rfind("Decreasing detector width from 16.09 to ", 0), 0u);
    expectNoUnscriptedBoxes();
}

TEST_F(DetectorWidthStepsTest, ASplittingWithinToleranceWritesNoWidth) {
    openWithDoublets({{84.0, 87.69}});
    const double before = storedNumber("DetWidthRes2");
    double p7 = 0, p5 = 0;
    ASSERT_TRUE(tab().CalibrateDetectorWidth(1, 60, p7, p5));
    EXPECT_EQ(m_presets.size(), 1u);
    EXPECT_EQ(storedNumber("DetWidthRes2"), before);
    EXPECT_EQ(p7, 84.0);
}

TEST_F(DetectorWidthStepsTest, EqualOrMisidentifiedPeaksWriteNothing) {
    struct MisidentifiedCase {
        Doublet doublet;
        const char* reason;
    };
    const MisidentifiedCase cases[] = {
        {{85.0, 85.0},
         "A splitting of 0.00 eV is no Au 4f doublet: the detector width is not "
         "changed"},
        {{84.0, 86.0},
         "A splitting of 2.00 eV would change the detector width by a factor of "
         "1.840: it is not changed"},
        {{80.0, 88.0},
         "A splitting of 8.00 eV would change the detector width by a factor of "
         "0.460: it is not changed"},
    };
    openWithDoublets({{0, 0}});
    const double width = storedNumber("DetWidthRes3");
    const std::string constants = storedEntry("DetConstantsRes3").toString();
    for (const auto& c : cases) {
        m_doublets = {c.doublet};
        tab().MemoDetCalib.clear();
        m_form->abortFlag = false; // as a run starts
        double p7 = 0, p5 = 0;
        EXPECT_FALSE(tab().CalibrateDetectorWidth(2, 40, p7, p5));
        EXPECT_EQ(log().back(), std::string("Aborting due to exception: ") + c.reason);
        ASSERT_FALSE(m_boxes->questions().empty());
        EXPECT_EQ(m_boxes->questions().back().caption, "Detector width calibration");
        EXPECT_EQ(m_boxes->questions().back().text, c.reason);
        EXPECT_EQ(storedNumber("DetWidthRes3"), width);
        EXPECT_EQ(storedEntry("DetConstantsRes3").toString(), constants);
    }
}

// Pairs of lines that the factor bound lets through but that are no Au 4f doublet: 2.90 eV apart
// (a 27 % change of the width), 4.44 eV (a contaminant's line beside 4f7/2).
TEST_F(DetectorWidthStepsTest, ASplittingOutsideAu4fsToleranceWritesNothing) {
    struct WrongDoubletCase {
        Doublet doublet;
        const char* reason;
    };
    const WrongDoubletCase cases[] = {
        {{84.0, 86.9},
         "The peaks at 84.00 and 86.90 eV are 2.90 eV apart, not Au 4f's 3.68 +- 0.37 eV: they "
         "are no Au 4f doublet, and nothing is changed"},
        {{80.3, 84.74},
         "The peaks at 80.30 and 84.74 eV are 4.44 eV apart, not Au 4f's 3.68 +- 0.37 eV: they "
         "are no Au 4f doublet, and nothing is changed"},
    };
    openWithDoublets({{0, 0}});
    const double width = storedNumber("DetWidthRes2");
    const std::string constants = storedEntry("DetConstantsRes2").toString();
    for (const auto& c : cases) {
        m_doublets = {c.doublet};
        tab().MemoDetCalib.clear();
        m_form->abortFlag = false;
        double p7 = 0, p5 = 0;
        EXPECT_FALSE(tab().CalibrateDetectorWidth(1, 60, p7, p5));
        EXPECT_EQ(log().back(), std::string("Aborting due to exception: ") + c.reason);
        EXPECT_EQ(m_boxes->questions().back().text, c.reason);
        EXPECT_EQ(storedNumber("DetWidthRes2"), width);
        EXPECT_EQ(storedEntry("DetConstantsRes2").toString(), constants);
    }
}

TEST_F(DetectorWidthStepsTest, APassEnergyChangeBeyondItsBoundIsNotWritten) {
    configure({{"PassEvRes2", com::Variant(60.0)}});
    openWithDoublets({{0, 0}});
    // 9.5 eV is within the bound of 10 eV: written; 10.5 eV is beyond it: refused.
    EXPECT_NEAR(tab().AdjustPassEnergy(1, 83.98 + 9.5, 0), 9.5, 1e-9);
    EXPECT_NEAR(storedNumber("PassEvRes2"), 69.5, 1e-9);
    try {
        tab().AdjustPassEnergy(1, 83.98 - 10.5, 0);
        ADD_FAILURE() << "a change of 10.5 eV was made";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Au 4f7/2 at 73.48 eV would change the pass energy of "
                                         "resolution 2 from 69.5 to 59, by more than 10 eV: it is "
                                         "not changed");
    }
    EXPECT_NEAR(storedNumber("PassEvRes2"), 69.5, 1e-9);
}

TEST_F(DetectorWidthStepsTest, AScannedSplittingThatDisagreesMovesNoPassEnergy) {
    openWithDoublets({{84.30, 87.80}}); // scanned: 3.50 eV apart, a pair that is not Au 4f
    const double pass = storedNumber("PassEvRes3");
    try {
        tab().FinalPassEnergyScan(2, 3);
        ADD_FAILURE() << "the final scan was believed";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "The peaks at 84.30 and 87.80 eV are 3.50 eV apart, not "
                                         "Au 4f's 3.68 +- 0.10 eV: they are no Au 4f doublet, and "
                                         "nothing is changed");
    }
    EXPECT_EQ(storedNumber("PassEvRes3"), pass);
    m_doublets = {{84.30, 87.98}}; // 3.68 eV: the 4f7/2 moves the pass energy
    tab().FinalPassEnergyScan(2, 3);
    EXPECT_NEAR(storedNumber("PassEvRes3"), pass + 0.32, 1e-9);
}

// A run handed a wrong doublet at resolution 3, after resolution 2 was calibrated and written,
// leaves the configuration as it found it.
TEST_F(DetectorWidthStepsTest, ARunHandedAWrongDoubletPutsEverythingBack) {
    openWithDoublets({{84.0, 87.5}, {83.98, 87.66}, {83.98, 87.66}, {84.0, 86.9}});
    std::map<std::string, std::string> before;
    for (int n = 1; n <= 5; ++n)
        for (const char* name : {"DetWidthRes", "DetConstantsRes", "PassEvRes"})
            before[name + std::to_string(n)] = storedEntry(name + std::to_string(n)).toString();
    m_boxes->push(ui::Answer::Ok);
    tab().BtnDtWdStart.click();
    EXPECT_TRUE(logged("Increasing detector width from "));
    EXPECT_TRUE(logged("Res2 completed"));
    EXPECT_FALSE(logged("Res3 completed"));
    EXPECT_EQ(log().back(), "Configuration restored to its values before the calibration");
    for (const auto& [name, value] : before)
        EXPECT_EQ(storedEntry(name).toString(), value) << name;
    EXPECT_TRUE(m_form->Idle());
    expectNoUnscriptedBoxes();
}

TEST_F(DetectorWidthStepsTest, TheWidthLoopEndsAfterItsMeasurementsWhenTheSplittingNeverComes) {
    openWithDoublets({{84.0, 87.5}}); // the instrument ignores every correction
    double p7 = 0, p5 = 0;
    EXPECT_FALSE(tab().CalibrateDetectorWidth(2, 40, p7, p5));
    EXPECT_EQ(m_presets.size(), std::size_t(TDetectorWidthTab::MaxWidthMeasurements));
    EXPECT_EQ(log().back(), "Aborting due to exception: The Au 4f splitting of resolution 3 did "
                            "not reach 3.68 eV in 8 measurements");
    EXPECT_TRUE(m_form->abortFlag);
}

TEST_F(DetectorWidthStepsTest, PassEnergyCorrectionsFollowThe4f7Position) {
    configure({{"PassEvRes2", com::Variant(20.0)}});
    openWithDoublets({{0, 0}});
    EXPECT_NEAR(tab().AdjustPassEnergy(1, 84.10, 87.78), 0.12, 1e-9);
    EXPECT_EQ(log().back(), "Changing pass energy value from 20 to 20.12");
    EXPECT_NEAR(storedNumber("PassEvRes2"), 20.12, 1e-9);
    tab().MemoDetCalib.clear();
    EXPECT_NEAR(tab().AdjustPassEnergy(1, 20.12 - 20.12 + 83.983, 0), 0.003, 1e-9);
    EXPECT_TRUE(log().empty()) << "a change of 0.003 eV is not written";
    EXPECT_NEAR(storedNumber("PassEvRes2"), 20.12, 1e-9);
}

TEST_F(DetectorWidthStepsTest, APassEnergyLimitBelowTheWriteThresholdStillEndsTheLoop) {
    storeMaxPeChange("0,0,0,0,0");
    openWithDoublets({{0, 0}});
    followPassEnergy(3, storedNumber("PassEvRes3") + 0.003); // never written, never reached
    ASSERT_TRUE(tab().CalibrateResolution(2, 40));
    EXPECT_EQ(m_presets.size(), 2u) << "one unscanned pass and the final scan";
    EXPECT_TRUE(m_presets[1].scanned);
    EXPECT_FALSE(logged("Recalibrating"));
    EXPECT_EQ(maxPeChangeText(), "0,0,0,0,0") << "five zeros are accepted";
}

TEST_F(DetectorWidthStepsTest, APassEnergyThatNeverSettlesEndsAfterItsPasses) {
    openWithDoublets({{84.30, 87.98}}); // the instrument ignores every correction
    EXPECT_FALSE(tab().CalibrateResolution(2, 40));
    EXPECT_EQ(m_presets.size(), std::size_t(TDetectorWidthTab::MaxPassEnergyPasses));
    EXPECT_EQ(log().back(), "Aborting due to exception: The pass energy of resolution 3 did not "
                            "settle within 0.2 eV in 6 passes");
}

TEST_F(DetectorWidthStepsTest, EachResolutionsLimitDecidesWhetherTheWidthIsMeasuredAgain) {
    openWithDoublets({{0, 0}});
    // A change of 0.15 eV: above resolution 2's limit of 0.1, not above resolution 3's 0.2.
    followPassEnergy(2, storedNumber("PassEvRes2") + 0.15);
    ASSERT_TRUE(tab().CalibrateResolution(1, 60));
    EXPECT_TRUE(logged("Recalibrating detector width due to pass energy adjustment > 0.1eV"));
    EXPECT_EQ(m_presets.size(), 3u);
    tab().MemoDetCalib.clear();
    m_presets.clear();
    followPassEnergy(3, storedNumber("PassEvRes3") + 0.15);
    ASSERT_TRUE(tab().CalibrateResolution(2, 40));
    EXPECT_FALSE(logged("Recalibrating"));
    EXPECT_EQ(m_presets.size(), 2u);
    EXPECT_EQ(maxPeChangeText(), "0.1,0.1,0.2,0.4,0.1") << "made on first use";
}

TEST_F(DetectorWidthStepsTest, UnusableLimitsInTheRegistryAreOverwrittenWithTheCurrentOnes) {
    openWithDoublets({{0, 0}});
    for (const char* text : {"0.1,0.1,-0.2,0.4,0.1", "0.1,0.1", "five"}) {
        storeMaxPeChange(text);
        tab().LoadMaxPeChange();
        EXPECT_EQ(maxPeChangeText(), "0.1,0.1,0.2,0.4,0.1") << text;
    }
    {
        reg::Key key;
        ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, vtsetup::SetupKeyPath), ERROR_SUCCESS);
        ASSERT_EQ(reg::setDword(key.get(), "MaxPeChange", 7), ERROR_SUCCESS);
    }
    tab().LoadMaxPeChange();
    EXPECT_EQ(maxPeChangeText(), "0.1,0.1,0.2,0.4,0.1") << "another type";
    storeMaxPeChange("0.05,0.3,1,2,0.5");
    tab().LoadMaxPeChange();
    EXPECT_EQ(m_form->MaxPeChange, (std::array<double, 5>{0.05, 0.3, 1, 2, 0.5}));
}

TEST_F(DetectorWidthStepsTest, Resolutions1And5AreDerivedFromResolution2) {
    openWithDoublets({{83.98, 87.66}});
    // In the configuration only: the controller keeps what it read when it was made.
    configure({{"DetWidthRes2", com::Variant(1.5)},
               {"DetConstantsRes2", com::Variant("0.1,0.2,3.0")},
               {"SupplyType", com::Variant(LONG(2))}});
    m_form->Configurator =
        com::createInstance<ISpectrometerConfigurator>("VeltroController.SpectrometerConfigurator");
    const double res5 = storedNumber("DetWidthRes5");
    ASSERT_TRUE(tab().DetectorWidthSetup());
    for (const char* line : {"Res2 completed", "Res3 completed", "Res4 completed",
                             "Setting res1 detector width to half of that of res2: 0.75",
                             "Setting res5 detector width to 1/5 of that of res2: 0.30"})
        EXPECT_TRUE(logged(line)) << line;
    EXPECT_EQ(storedNumber("DetWidthRes1"), 0.75);
    EXPECT_EQ(storedEntry("DetConstantsRes1").toString(), "0.100000,0.200000,1.500000");
    EXPECT_NEAR(storedNumber("DetWidthRes5"), 0.3, 1e-12);
    EXPECT_EQ(storedEntry("DetConstantsRes5").toString(), "0.100000,0.200000,0.600000");
    EXPECT_NE(res5, 0.3);
    ASSERT_FALSE(m_presets.empty());
    EXPECT_EQ(m_presets.back().resolution, 0) << "resolution 1's final scan";
    EXPECT_TRUE(m_presets.back().scanned);
    EXPECT_EQ(m_presets.back().nscans, 5) << "the scans of the Res 2 column";
    EXPECT_EQ(m_presets.back().lowbe, 75.82);

    // With another supply, resolution 5 is left as it is.
    configure({{"SupplyType", com::Variant(LONG(0))}, {"DetWidthRes5", com::Variant(1.45)}});
    m_form->Configurator =
        com::createInstance<ISpectrometerConfigurator>("VeltroController.SpectrometerConfigurator");
    tab().MemoDetCalib.clear();
    ASSERT_TRUE(tab().DetectorWidthSetup());
    EXPECT_FALSE(logged("Setting res5"));
    EXPECT_EQ(storedNumber("DetWidthRes5"), 1.45);
}

TEST_F(DetectorWidthStepsTest, AcquisitionTimesComeFromTheSheetWithDefaultsForBadEntries) {
    openWithDoublets({{0, 0}});
    auto& sheet = tab().SheetAcqTime;
    EXPECT_EQ(tab().GetAcqTime(1, 1), 60);
    EXPECT_EQ(tab().GetAcqTime(2, 1), 40);
    EXPECT_EQ(tab().GetAcqTime(3, 2), 3);
    EXPECT_EQ(tab().GetAcqTime(0, 1), 30) << "resolution 1 has no column";
    EXPECT_EQ(tab().GetAcqTime(4, 2), 5);
    EXPECT_TRUE(log().empty());
    sheet.SetNumberRC(1, 2, 0);
    EXPECT_EQ(tab().GetAcqTime(2, 1), 30);
    EXPECT_EQ(log().back(), "Invalid accumulation time entry for resolution 3\r\nUsing 30 sec "
                            "default");
    sheet.SetTextRC(2, 1, "");
    EXPECT_EQ(tab().GetAcqTime(1, 2), 5);
    EXPECT_EQ(log().back(), "Invalid accumulation time entry for resolution 2\r\nUsing 5 scan "
                            "default");
    sheet.SetNumberRC(1, 2, 2.9);
    EXPECT_EQ(tab().GetAcqTime(2, 1), 2);
}

TEST_F(DetectorWidthStepsTest, StartIsRefusedWhileAnotherProcedureRuns) {
    openWithDoublets({{83.98, 87.66}});
    m_form->spState = vtsetup::ST_ACCUMULATING;
    tab().BtnDtWdStart.click();
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].text,
              "Please stop the currently running procedure before starting this one");
    EXPECT_EQ(m_boxes->questions()[0].caption, "Spectrometer Setup");
    EXPECT_TRUE(m_presets.empty());
    m_form->spState = vtsetup::ST_IDLE;
}

} // namespace
