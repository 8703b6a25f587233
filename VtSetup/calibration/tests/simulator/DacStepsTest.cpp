// The DAC calibration's passes with the lines' energies given by the test in place of measured
// spectra: the correction and its line, the strict convergence test, the bounded passes, the
// refusal of implausible separations, the entry chosen per supply, and the tab's texts.
#include "VtSetup/calibration/DacTab.h"
#include "VtSetup/calibration/tests/simulator/CalibrationFixture.h"

#include <deque>

namespace {

using namespace calibtest;
using vtsetup::TDacTab;

struct LinePair {
    double cu3s, cu2p3;
};

class DacStepsTest : public CalibrationFixture {
protected:
    DacStepsTest() : CalibrationFixture({}) {}

    TDacTab& tab() { return *static_cast<TDacTab*>(m_form->Tab(vtsetup::SetupPage::Dac)); }
    // The form whose passes answer the given pairs in turn (the last one again when they run
    // out).
    void openWithPairs(std::deque<LinePair> pairs) {
        openForm();
        m_pairs = std::move(pairs);
        tab().Measure = [this](const TDacTab::Line& line, const vtsetup::TScanParams& request,
                               double& be) {
            m_requests.push_back(request);
            const LinePair p = m_pairs.front();
            if (line.lowbe > 500) { // Cu 2p3/2 ends the pass
                ++m_passes;
                if (m_pairs.size() > 1)
                    m_pairs.pop_front();
                be = p.cu2p3;
            } else {
                be = p.cu3s;
            }
            return true;
        };
    }
    const std::vector<std::string>& log() { return tab().MemoDAC.lines(); }
    bool logged(const std::string& text) { return tab().MemoDAC.contains(text); }

    std::deque<LinePair> m_pairs;
    std::vector<vtsetup::TScanParams> m_requests;
    int m_passes = 0;
};

TEST_F(DacStepsTest, ASeparationOf81008IsLeftAloneAfterOnePass) {
    openWithPairs({{122.50, 932.58}});
    tab().BtnDACStart.click();
    EXPECT_EQ(log(),
              (std::vector<std::string>{"Beginning DAC calibration", "DAC calibration completed"}));
    EXPECT_EQ(m_passes, 1);
    EXPECT_EQ(storedNumber("Cal_V0_8701"), 40.0);
    ASSERT_EQ(m_requests.size(), 2u);
    EXPECT_EQ(m_requests[0].resolution, 2);
    EXPECT_TRUE(m_requests[0].scanned);
    EXPECT_EQ(m_requests[0].ww, 20.0);
    EXPECT_EQ(m_requests[0].npts, 128);
    EXPECT_EQ(m_requests[0].xraySpot, XRay400);
    EXPECT_TRUE(m_form->Idle());
    EXPECT_EQ(tab().BtnDACStart.caption(), "Start");
    expectNoUnscriptedBoxes();
}

TEST_F(DacStepsTest, TheConstantScalesByTheMeasuredSeparation) {
    // 810.14 is not within 0.05 of 810.08: increased; 810.00 then decreases it; 810.10 ends.
    openWithPairs({{122.50, 932.64}, {122.50, 932.50}, {122.50, 932.60}});
    tab().BtnDACStart.click();
    EXPECT_EQ(m_passes, 3);
    std::vector<std::string> corrections;
    for (const std::string& line : log())
        if (line.find("DAC constant") != std::string::npos)
            corrections.push_back(line);
    EXPECT_EQ(corrections,
              (std::vector<std::string>{"Increasing DAC constant from 40.00 to 40.00",
                                        "Decreasing DAC constant from 40.00 to 40.00"}));
    EXPECT_NEAR(storedNumber("Cal_V0_8701"), 40.0 * (810.14 / 810.08) * (810.00 / 810.08), 1e-9);
    EXPECT_EQ(log().back(), "DAC calibration completed");
    expectNoUnscriptedBoxes();
}

TEST_F(DacStepsTest, ImplausibleSeparationsWriteNothing) {
    struct SeparationCase {
        LinePair pair;
        const char* reason;
    };
    const SeparationCase cases[] = {
        {{500.0, 500.0},
         "A separation of 0.00 eV is no Cu 2p3/2 - Cu 3s separation: the DAC "
         "constant is not changed"},
        {{122.5, 1000.0},
         "A separation of 877.50 eV would change the DAC constant by a factor of "
         "1.0832: it is not changed"},
        {{122.5, 800.0},
         "A separation of 677.50 eV would change the DAC constant by a factor of "
         "0.8363: it is not changed"},
    };
    openWithPairs({{0, 0}});
    for (const auto& c : cases) {
        m_pairs = {c.pair};
        tab().MemoDAC.clear();
        tab().BtnDACStart.click();
        EXPECT_EQ(log().back(), std::string("Aborting due to exception: ") + c.reason);
        EXPECT_EQ(m_boxes->questions().back().caption, "DAC calibration");
        EXPECT_EQ(storedNumber("Cal_V0_8701"), 40.0);
        EXPECT_FALSE(logged("DAC calibration completed"));
        EXPECT_TRUE(m_form->Idle());
    }
}

TEST_F(DacStepsTest, ASeparationThatNeverComesEndsAfterItsPasses) {
    openWithPairs({{122.50, 932.70}}); // the supply ignores every correction
    tab().BtnDACStart.click();
    EXPECT_EQ(m_passes, TDacTab::MaxPasses);
    // The failed run puts back the constant its passes had changed.
    ASSERT_GE(log().size(), 2u);
    EXPECT_EQ(log()[log().size() - 2], "Aborting due to exception: The Cu 2p3/2 - Cu 3s "
                                       "separation did not reach 810.08 eV in 6 passes");
    EXPECT_EQ(log().back(), "Configuration restored to its values before the calibration");
    EXPECT_EQ(storedNumber("Cal_V0_8701"), 40.0);
}

TEST_F(DacStepsTest, TheSupplyChoosesTheConstant) {
    EXPECT_EQ(TDacTab::CalibratedEntry(0, 2), "Cal_V0_8701");
    EXPECT_EQ(TDacTab::CalibratedEntry(1, 0), "Cal_V0_8701");
    EXPECT_EQ(TDacTab::CalibratedEntry(2, 0), "Cal_V0_300_8724");
    EXPECT_EQ(TDacTab::CalibratedEntry(2, 1), "Cal_V0_1500_8724");
    EXPECT_EQ(TDacTab::CalibratedEntry(2, 2), "Cal_V0_3000_8724");
    EXPECT_EQ(TDacTab::CalibratedEntry(3, 0), "");
    EXPECT_EQ(TDacTab::CalibratedEntry(2, 3), "");

    configure({{"SupplyType", com::Variant(LONG(2))}, {"SupplyRange", com::Variant(LONG(1))}});
    openWithPairs({{122.50, 932.64}, {122.50, 932.58}});
    const double range1 = storedNumber("Cal_V0_1500_8724");
    tab().BtnDACStart.click();
    EXPECT_NEAR(storedNumber("Cal_V0_1500_8724"), range1 * 810.14 / 810.08, 1e-9);
    EXPECT_EQ(storedNumber("Cal_V0_8701"), 40.0);

    // A supply type outside the valid ones: reported, and going on rewrites nothing.
    configure({{"SupplyType", com::Variant(LONG(5))}});
    m_form->Configurator =
        com::createInstance<ISpectrometerConfigurator>("VeltroController.SpectrometerConfigurator");
    m_boxes->push(ui::Answer::No);
    tab().MemoDAC.clear();
    tab().BtnDACStart.click();
    EXPECT_EQ(m_boxes->questions().at(m_boxes->questions().size() - 2).caption, "_ASSERTE: ");
    EXPECT_EQ(log().back(),
              "Aborting due to exception: No DAC constant belongs to supply type 5, range 0");
}

TEST_F(DacStepsTest, TheInstructionNamesCu3sAndStartIsRefusedWhileAnotherProcedureRuns) {
    openWithPairs({{122.50, 932.58}});
    EXPECT_EQ(tab().Memo3.lines().back(),
              "constant to set the (Cu2p3/2 - Cu3s) energy difference to 810.08 eV.");
    m_form->procState = vtsetup::SP_DETECTOR_WIDTH;
    tab().BtnDACStart.click();
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].text,
              "Please stop the currently running procedure before starting this one");
    EXPECT_TRUE(m_requests.empty());
    m_form->procState = vtsetup::SP_NONE;
}

} // namespace
