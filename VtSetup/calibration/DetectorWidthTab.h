// The DetectorWidth tab of the set-up form: the detector width and pass-energy calibration on a
// clean gold sample. For resolutions 2, 3 and 4 it corrects the detector width until the Au 4f
// splitting of unscanned spectra is 3.68 eV and the pass energy until Au 4f7/2 lies at 83.98 eV,
// then derives resolutions 1 (and 5 with the 8724 supply) from resolution 2. Every change goes
// through the form's configurator to the registry at once; only a doublet whose splitting and
// area ratio are Au 4f's is believed, each change is bounded, and a run that does not complete
// (aborted, failed, or handed a wrong doublet) puts back everything it had changed.
#pragma once

#include "VtSetup/CalibrationTab.h"
#include "VtSetup/ControlForm.h"
#include "VtSetup/FormControls.h"
#include "platform/sheet/F1Book.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace vtsetup {

class ConfigurationSnapshot;

class TDetectorWidthTab : public CalibrationTab {
public:
    // The Au 4f constants of the procedure, eV.
    static constexpr double SplittingTolerance = 0.02;
    static constexpr double Au4f7Reference = 83.98;
    static constexpr double SmallestPassEnergyChange = 0.005;
    static constexpr double Au4f7Guess = 84.82;
    static constexpr double Au4f5Guess = 86.82;
    // Bounds of a run: measurements per width loop, passes per resolution, and the corrections
    // a calibration makes at all (a splitting below the smallest, or a factor beyond the largest,
    // is a misidentified doublet).
    static constexpr int MaxWidthMeasurements = 8;
    static constexpr int MaxPassEnergyPasses = 6;
    static constexpr double SmallestSplitting = 1.0;
    static constexpr double LargestWidthFactor = 1.5;
    // The largest pass-energy change made at once, eV: the final scan's window reaches 10 eV
    // either side of its centre, so a 4f7/2 further from 83.98 eV is another line.
    static constexpr double LargestPassEnergyChange = 10.0;

    // One measurement of the doublet: the Au 4f7/2 and 4f5/2 energies of the preset's spectrum;
    // false when aborted.
    using DoubletMeasurement =
        std::function<bool(const TScanParams& preset, double& au4f7, double& au4f5)>;

    explicit TDetectorWidthTab(TSpControllerForm& form);
    ~TDetectorWidthTab() override;

    SetupPage page() const override { return SetupPage::DetectorWidth; }
    const PageLayout& layout() const override { return m_layout; }
    void returnToIdle() override;
    void formClosing() override;

    // The tab's controls.
    Button BtnDtWdStart;
    Memo Instructions;
    Label LabelSecs;
    Label LabelScans;
    sheet::F1Book SheetAcqTime;
    Memo MemoDetCalib;

    // The procedure, as the form's members of the same names.
    void BtnDtWdStartClick();
    bool DetectorWidthSetup();
    bool CalibrateResolution(int resBase0, int seconds);
    bool CalibrateDetectorWidth(int resBase0, int seconds, double& au4f7, double& au4f5);
    double AdjustPassEnergy(int resBase0, double au4f7, double au4f5);
    void FinalPassEnergyScan(int resBase0, int scans);
    // False when the constants are not three numbers (nothing is then to be written from them).
    bool ReadDetectorWidth(int resBase0, double& width, std::array<double, 3>& constants);
    void WriteDetectorWidth(int resBase0, double width, const std::array<double, 3>& constants,
                            bool logErrors);
    int GetAcqTime(int resBase0, int row);
    void LoadMaxPeChange();
    // One Au 4f measurement on the form's acquisition.
    bool MeasureAuDoublet(const TScanParams& preset, double& au4f7, double& au4f5);
    bool ConfirmDetWidthAbort();

    // What measures the doublet: MeasureAuDoublet unless replaced.
    DoubletMeasurement Measure;

private:
    void log(const std::string& line) { MemoDetCalib.add(line); }
    void logAbort(const std::string& message);
    void correctDetectorWidth(int resBase0, double au4f7, double au4f5);
    void deriveFromResolution2();
    TScanParams unscannedPreset(int resBase0, int seconds, double au4f7, double au4f5) const;
    void showStart();

    TSpControllerForm& m_form;
    PageLayout m_layout;
    std::unique_ptr<ConfigurationSnapshot> m_before; // the entries the run may change
    bool m_operatorAborted = false;
};

} // namespace vtsetup
