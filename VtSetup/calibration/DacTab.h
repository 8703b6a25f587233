// The DAC tab of the set-up form: the calibration of the analyser supply's V0 constant on a clean
// copper sample. It measures Cu 3s and Cu 2p3/2, scales the supply's constant by the ratio of
// their measured separation to 810.08 eV, writes it, has the spectrometer reload its
// configuration and measures again until the separation is within 0.05 eV. An operator's abort
// puts the constant back as it was before the run.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "VtSetup/CalibrationTab.h"
#include "VtSetup/ControlForm.h"
#include "VtSetup/FormControls.h"
#include "platform/com/ComPtr.h"

#include <functional>
#include <memory>
#include <string>

namespace vtsetup {

class ConfigurationSnapshot;

class TDacTab : public CalibrationTab {
public:
    static constexpr double Cu2p3Cu3sSeparation = 810.08; // eV
    static constexpr double SeparationTolerance = 0.05;   // eV
    // Bounds of a run: passes, and the corrections a calibration makes at all (a separation
    // below the smallest, or a ratio beyond the largest, comes from misidentified lines).
    static constexpr int MaxPasses = 6;
    static constexpr double SmallestSeparation = 1.0;
    static constexpr double LargestCorrection = 1.05;
    // A measured separation further than this from 810.08 eV comes from another line in one of
    // the windows: a supply's constant lies within 0.5 % of its configuration (4.05 eV of the
    // separation) and the fits within 0.2 eV, while a stray line anywhere in a 20 eV window moves
    // the separation by up to 20 eV.
    static constexpr double LargestSeparationError = 4.25; // eV

    explicit TDacTab(TSpControllerForm& form);
    ~TDacTab() override;

    SetupPage page() const override { return SetupPage::Dac; }
    const PageLayout& layout() const override { return m_layout; }
    void returnToIdle() override;
    void formClosing() override;

    Button BtnDACStart;
    Memo Memo3;
    Memo MemoDAC;

    void BtnDACStartClick();
    void RunDACCalibration();
    void AskAbortDACCalibration();
    void DACPanelObjClick(int objId);

    // One line of a pass: where its window starts, how many scans it takes, and its log texts.
    struct Line {
        double lowbe;
        int32_t nscans;
        const char* taking;
        const char* notFound;
        const char* foundPrefix;
    };

    // One line's measurement: its binding energy from a spectrum of the request (whose lowbe and
    // nscans are the line's); false when the operator aborted.
    using LineMeasurement =
        std::function<bool(const Line& line, const TScanParams& request, double& be)>;
    // What measures a line: the form's acquisition and the reduction server unless replaced.
    LineMeasurement Measure;

    // The entry RunDACCalibration rewrites for a supply type and range; empty for values outside
    // the valid ones.
    static std::string CalibratedEntry(int supplyType, int supplyRange);

private:
    void log(const std::string& line) { MemoDAC.add(line); }
    // Takes one line's spectrum and fits it; false when the operator aborted.
    bool measureLine(const Line& line, const TScanParams& request, double& be);
    void correctConstant(const std::string& entry, double e3s, double e2p3);
    std::string chooseEntry();
    void showStart();

    TSpControllerForm& m_form;
    PageLayout m_layout;
    std::unique_ptr<ConfigurationSnapshot> m_before;
    com::ComPtr<IDataReductionEngine> m_engine; // one for the whole run
    bool m_running = false;
    bool m_operatorAborted = false;
};

} // namespace vtsetup
