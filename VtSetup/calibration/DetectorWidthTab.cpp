#include "VtSetup/calibration/DetectorWidthTab.h"

#include "VtSetup/ErrorReporting.h"
#include "VtSetup/calibration/AuDoublet.h"
#include "VtSetup/calibration/CalibrationMeasurement.h"
#include "VtSetup/calibration/ConfigurationEntries.h"
#include "VtSetup/calibration/PeakLocation.h"
#include "VtSetup/calibration/RegistryText.h"
#include "VtSetup/calibration/V1TestParams.h"
#include "common/CFormat.h"
#include "common/Exception.h"
#include "platform/com/Activation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vtsetup {

namespace {

constexpr const char* DetectorWidthCaption = "Detector width calibration";
constexpr double UnscannedWindow = 20.0; // eV
constexpr int32_t CalibrationPoints = 128;
constexpr double FinalScanCentre = 85.82, FinalScanLow = 75.82; // eV
constexpr int ResolutionCount = 5;
// The acquisition-time sheet: row 1 counting seconds, row 2 scans, one column per resolution 2-4.
constexpr int SecondsRow = 1, ScansRow = 2;
constexpr const char* MaxPeChangeName = "MaxPeChange";
constexpr std::size_t MaxPeChangeBuffer = 512;

bool splittingOff(double au4f7, double au4f5) {
    return std::fabs(std::fabs(au4f5 - au4f7) - AuSplitting) >
           TDetectorWidthTab::SplittingTolerance;
}

std::string constantsText(const std::array<double, 3>& c) {
    return common::cformat("%.6f,%.6f,%.6f", c[0], c[1], c[2]);
}

// The entries this calibration changes, in the order they are put back.
std::vector<std::string> calibratedEntries() {
    std::vector<std::string> names;
    for (int n = 1; n <= ResolutionCount; ++n)
        for (const char* name : {"DetWidthRes", "DetConstantsRes", "PassEvRes"})
            names.push_back(ResolutionEntry(name, n));
    return names;
}

} // namespace

TDetectorWidthTab::TDetectorWidthTab(TSpControllerForm& form)
    : BtnDtWdStart("BtnDtWdStart", "Start"),
      Instructions("Memo2",
                   {"Please install a clean Au sample, turn on Xray gun to 600 spot, push ",
                    "start button when ready."}),
      LabelSecs("Secs unscanned mode:"), LabelScans("Scans for pe adjustment"),
      MemoDetCalib("MemoDetCalib"), m_form(form) {
    Measure = [this](const TScanParams& preset, double& au4f7, double& au4f5) {
        return MeasureAuDoublet(preset, au4f7, au4f5);
    };
    SheetAcqTime.SetMaxRow(2);
    SheetAcqTime.SetMaxCol(3);
    const char* columns[] = {"Res 2", "Res 3", "Res 4"};
    const int seconds[] = {60, 40, 30}, scans[] = {5, 5, 3};
    for (int col = 1; col <= 3; ++col) {
        SheetAcqTime.SetColText(col, columns[col - 1]);
        SheetAcqTime.SetNumberRC(SecondsRow, col, seconds[col - 1]);
        SheetAcqTime.SetNumberRC(ScansRow, col, scans[col - 1]);
    }
    showStart();

    auto top = row();
    top->add(&BtnDtWdStart, 75).add(&Instructions, PageItem::Stretch);
    auto labels = column();
    labels->add(&LabelSecs, 24).add(&LabelScans, 24);
    auto times = row();
    times->add(labels, 160).addFitted(&SheetAcqTime, 2, 3);
    m_layout.add(top, 40)
        .add(times, 60)
        .add(AcquisitionChartSlot{}, PageItem::Stretch, true)
        .add(&MemoDetCalib, 200, true);
}

TDetectorWidthTab::~TDetectorWidthTab() = default;

void TDetectorWidthTab::showStart() {
    BtnDtWdStart.setCaption("Start");
    BtnDtWdStart.setOnClick([this] { m_form.RunHandler([this] { BtnDtWdStartClick(); }); });
}

void TDetectorWidthTab::returnToIdle() {
    showStart();
}

void TDetectorWidthTab::formClosing() {
    if (m_form.procState == SP_DETECTOR_WIDTH || m_before) {
        // Closing the form ends the run as the operator's abort does.
        m_form.abortFlag = true;
        m_operatorAborted = true;
    }
}

void TDetectorWidthTab::BtnDtWdStartClick() {
    if (!m_form.Idle() || m_before) { // m_before: a run of this tab between two measurements
        SetupMessage("Please stop the currently running procedure before starting this one",
                     ui::Icon::Information);
        return;
    }
    if (!m_form.Spectrometer) {
        SetupMessage("Spectrometer unavailable", ui::Icon::Warning);
        return;
    }
    if (!m_form.Configurator) {
        SetupMessage("Configuration information unavailable", ui::Icon::Warning);
        return;
    }
    m_operatorAborted = false;
    m_before = std::make_unique<ConfigurationSnapshot>(m_form, calibratedEntries());
    // A run that does not complete leaves nothing it wrote: the snapshot goes back.
    const auto restoreUnlessCompleted = [this](bool completed) {
        const auto before = std::move(m_before);
        if (completed || !before->Changed())
            return;
        try {
            before->Restore([this](const std::string& line) { log(line); });
        } catch (const std::exception& e) {
            log(std::string("Unable to restore the configuration: ") + e.what());
        }
    };
    bool completed = false;
    try {
        completed = DetectorWidthSetup() && !m_operatorAborted;
    } catch (...) {
        restoreUnlessCompleted(false);
        throw;
    }
    restoreUnlessCompleted(completed);
}

bool TDetectorWidthTab::DetectorWidthSetup() {
    m_form.abortFlag = false;
    for (int r = 1; r <= 3; ++r) {
        if (!CalibrateResolution(r, GetAcqTime(r, SecondsRow)))
            return !m_form.abortFlag;
        log(common::cformat("Res%d completed", r + 1));
    }
    deriveFromResolution2();
    return !m_form.abortFlag;
}

void TDetectorWidthTab::deriveFromResolution2() {
    double width = 0;
    std::array<double, 3> c{};
    if (!ReadDetectorWidth(1, width, c))
        throw Exception("DetConstantsRes2 does not hold three detector constants: resolutions 1 "
                        "and 5 are not derived");
    if (!(width > 0))
        throw Exception("DetWidthRes2 holds no detector width: resolutions 1 and 5 are not "
                        "derived");
    log(common::cformat("Setting res1 detector width to half of that of res2: %.2f", width * 0.5));
    WriteDetectorWidth(0, width * 0.5, {c[0], c[1], c[2] * 0.5}, true);
    FinalPassEnergyScan(0, GetAcqTime(1, ScansRow));
    const int32_t supply = EntryAsLong(GetEntryOrRaise(m_form.Configurator.get(), "SupplyType"));
    if (supply != 2)
        return;
    log(common::cformat("Setting res5 detector width to 1/5 of that of res2: %.2f", width * 0.2));
    WriteDetectorWidth(4, width * 0.2, {c[0], c[1], c[2] * 0.2}, true);
}

void TDetectorWidthTab::logAbort(const std::string& message) {
    m_form.abortFlag = true;
    log("Aborting due to exception: " + message);
}

bool TDetectorWidthTab::CalibrateResolution(int resBase0, int seconds) {
    SETUP_ASSERTE_TEXT(resBase0 >= 0 && resBase0 < 5, "resBase0>=0 && resBase0<5");
    LoadMaxPeChange();
    // A limit below the smallest change that is written could never be met.
    const double limit = std::max(m_form.MaxPeChange[std::size_t(std::clamp(resBase0, 0, 4))],
                                  SmallestPassEnergyChange);
    bool ok = false;
    try {
        double change = 0;
        int pass = 0;
        do {
            if (pass == MaxPassEnergyPasses)
                throw Exception(common::cformat(
                    "The pass energy of resolution %d did not settle within %g eV in %d passes",
                    resBase0 + 1, limit, pass));
            if (pass > 0)
                log("Recalibrating detector width due to pass energy adjustment > 0.1eV");
            double au4f7 = 0, au4f5 = 0;
            ok = CalibrateDetectorWidth(resBase0, seconds, au4f7, au4f5);
            ++pass;
            if (!ok)
                break;
            change = std::fabs(AdjustPassEnergy(resBase0, au4f7, au4f5));
        } while (change > limit);
    } catch (const std::exception& e) {
        logAbort(e.what());
        ok = false;
    }
    if (!ok)
        return false;
    try {
        FinalPassEnergyScan(resBase0, GetAcqTime(resBase0, ScansRow));
    } catch (const std::exception& e) {
        logAbort(e.what());
        return false;
    }
    return true;
}

TScanParams TDetectorWidthTab::unscannedPreset(int resBase0, int seconds, double au4f7,
                                               double au4f5) const {
    TScanParams preset;
    preset.cbe = (au4f7 + au4f5) / 2;
    preset.ww = UnscannedWindow;
    preset.npts = CalibrationPoints;
    preset.nscans = seconds;
    LONG dwell = 0;
    SETUP_HRCHECK(m_form.Spectrometer->get_DetectorDwell(&dwell));
    preset.dwell = dwell;
    preset.resolution = resBase0;
    preset.scanned = false;
    preset.horizLin = false;
    preset.dither = m_form.PanelObjectValue(panel::CB_Dither) != 0;
    preset.signature = m_form.PanelObjectValue(panel::CB_Sig) != 0;
    preset.xrayOperate = true;
    preset.interlock = m_form.PanelObjectValue(panel::CB_Interlock) != 0;
    preset.xraySpot = XRay400;
    EnumAperture aperture = ApNone;
    SETUP_HRCHECK(m_form.Spectrometer->get_ApertureSetting(&aperture));
    preset.aperture = aperture;
    return preset;
}

bool TDetectorWidthTab::CalibrateDetectorWidth(int resBase0, int seconds, double& au4f7,
                                               double& au4f5) {
    SETUP_ASSERTE_TEXT(resBase0 >= 0 && resBase0 <= 4, "resBase0>=0 && resBase0<=4");
    au4f7 = Au4f7Guess;
    au4f5 = Au4f5Guess;
    log("Beginning calibration of resolution " + std::to_string(resBase0 + 1));
    try {
        int measurements = 0;
        while (!m_form.abortFlag && splittingOff(au4f7, au4f5)) {
            if (measurements == MaxWidthMeasurements)
                throw Exception(common::cformat("The Au 4f splitting of resolution %d did not "
                                                "reach %.2f eV in %d measurements",
                                                resBase0 + 1, AuSplitting, measurements));
            ++measurements;
            const bool measured =
                Measure(unscannedPreset(resBase0, seconds, au4f7, au4f5), au4f7, au4f5);
            if (measured && splittingOff(au4f7, au4f5))
                correctDetectorWidth(resBase0, au4f7, au4f5);
        }
    } catch (const std::exception& e) {
        ui::Question box;
        box.caption = DetectorWidthCaption;
        box.text = e.what();
        box.icon = ui::Icon::Warning;
        ui::service()->ask(box);
        logAbort(e.what());
    }
    return !m_form.abortFlag;
}

void TDetectorWidthTab::correctDetectorWidth(int resBase0, double au4f7, double au4f5) {
    const double splitting = std::fabs(au4f5 - au4f7);
    if (splitting < SmallestSplitting)
        throw Exception(common::cformat("A splitting of %.2f eV is no Au 4f doublet: the detector "
                                        "width is not changed",
                                        splitting));
    const double f = AuSplitting / splitting;
    if (f > LargestWidthFactor || f < 1.0 / LargestWidthFactor)
        throw Exception(common::cformat("A splitting of %.2f eV would change the detector width by "
                                        "a factor of %.3f: it is not changed",
                                        splitting, f));
    CheckAuSplitting(std::min(au4f7, au4f5), std::max(au4f7, au4f5), UnscannedSplittingTolerance);
    double width = 0;
    std::array<double, 3> c{};
    if (!ReadDetectorWidth(resBase0, width, c))
        throw Exception(common::cformat("DetConstantsRes%d does not hold three detector "
                                        "constants: the detector width is not changed",
                                        resBase0 + 1));
    if (!(width > 0))
        throw Exception(common::cformat("DetWidthRes%d holds no detector width: it is not changed",
                                        resBase0 + 1));
    log(common::cformat("%s detector width from %.2f to %.2f",
                        f > 1.0 ? "Increasing" : "Decreasing", width, width * f));
    ISpectrometerConfigurator* configurator = m_form.Configurator.get();
    PutEntry(configurator, ResolutionEntry("DetWidthRes", resBase0 + 1), com::Variant(width * f),
             "Configurator->set_ValueEntry(BSTR(entryDW), vDetWidth)");
    PutEntry(configurator, ResolutionEntry("DetConstantsRes", resBase0 + 1),
             com::Variant(constantsText({c[0], c[1], f * c[2]})),
             "Configurator->set_ValueEntry(BSTR(entryDC), vDetConstants)");
    WriteConfiguration(m_form, [this](const std::string& line) { log(line); });
    m_form.RefreshConfigSheet();
    ReinitializeSpectrometer(m_form, "Spectrometer->InitializeSpectrometer(true)");
}

double TDetectorWidthTab::AdjustPassEnergy(int resBase0, double au4f7, double /*au4f5*/) {
    const std::string name = ResolutionEntry("PassEvRes", resBase0 + 1);
    const double e = EntryAsDouble(GetEntry(m_form.Configurator.get(), name,
                                            "Configurator->get_ValueEntry(BSTR(peName), &vpe)"));
    if (!(e > 0))
        throw Exception(name + " holds no pass energy: it is not changed");
    const double corrected = au4f7 + e - Au4f7Reference;
    if (!(std::fabs(corrected - e) <= LargestPassEnergyChange))
        throw Exception(common::cformat("Au 4f7/2 at %.2f eV would change the pass energy of "
                                        "resolution %d from %g to %g, by more than %g eV: it is "
                                        "not changed",
                                        au4f7, resBase0 + 1, e, corrected,
                                        LargestPassEnergyChange));
    if (std::fabs(corrected - e) > SmallestPassEnergyChange) {
        PutEntry(m_form.Configurator.get(), name, com::Variant(corrected),
                 "Configurator->set_ValueEntry(BSTR(peName), vpe)");
        log(common::cformat("Changing pass energy value from %g to %g", e, corrected));
        WriteConfiguration(m_form, [this](const std::string& line) { log(line); });
        m_form.RefreshConfigSheet();
        ReinitializeSpectrometer(m_form, "Spectrometer->InitializeSpectrometer(true)");
    }
    return corrected - e;
}

void TDetectorWidthTab::FinalPassEnergyScan(int resBase0, int scans) {
    SETUP_ASSERTE_TEXT(resBase0 >= 0 && resBase0 <= 4, "resBase0>=0 && resBase0<=4");
    TScanParams preset;
    preset.cbe = FinalScanCentre;
    preset.lowbe = FinalScanLow;
    preset.ww = UnscannedWindow;
    preset.npts = CalibrationPoints;
    preset.nscans = scans;
    LONG dwell = 0;
    SETUP_HRCHECK(m_form.Spectrometer->get_DetectorDwell(&dwell));
    preset.dwell = dwell;
    preset.resolution = resBase0;
    preset.scanned = true;
    preset.xrayOperate = true;
    preset.interlock = m_form.PanelObjectValue(panel::CB_Interlock) != 0;
    preset.xraySpot = XRay400;
    EnumAperture aperture = ApNone;
    SETUP_HRCHECK(m_form.Spectrometer->get_ApertureSetting(&aperture));
    preset.aperture = aperture;
    log("Scanning Au peak for final adjustment to pass energy");
    double au4f7 = 0, au4f5 = 0;
    if (!Measure(preset, au4f7, au4f5))
        return;
    // The scanned spectrum's splitting does not depend on the detector width: a wrong one shows
    // that the pair is not Au 4f, before its 4f7/2 moves the pass energy.
    CheckAuSplitting(au4f7, au4f5, ScannedSplittingTolerance);
    AdjustPassEnergy(resBase0, au4f7, au4f5);
}

bool TDetectorWidthTab::ReadDetectorWidth(int resBase0, double& width,
                                          std::array<double, 3>& constants) {
    SETUP_ASSERTE_TEXT(m_form.Configurator, "Configurator.IsBound()");
    ISpectrometerConfigurator* configurator = m_form.Configurator.get();
    width = EntryAsDouble(GetEntry(configurator, ResolutionEntry("DetWidthRes", resBase0 + 1),
                                   "Configurator->get_ValueEntry(BSTR(entryDW), &vDetWidth)"));
    const com::Variant text =
        GetEntry(configurator, ResolutionEntry("DetConstantsRes", resBase0 + 1),
                 "Configurator->get_ValueEntry(BSTR(entryDC), &vDetConstants)");
    const int nfields = common::cscanf(text.toString().c_str(), " %lf, %lf, %lf", &constants[0],
                                       &constants[1], &constants[2]);
    SETUP_ASSERTE_TEXT(nfields == 3, "3==nfields");
    return nfields == 3;
}

void TDetectorWidthTab::WriteDetectorWidth(int resBase0, double width,
                                           const std::array<double, 3>& constants, bool logErrors) {
    SETUP_ASSERTE_TEXT(m_form.Configurator, "Configurator.IsBound()");
    ISpectrometerConfigurator* configurator = m_form.Configurator.get();
    PutEntryOrRaise(configurator, ResolutionEntry("DetWidthRes", resBase0 + 1),
                    com::Variant(width));
    PutEntryOrRaise(configurator, ResolutionEntry("DetConstantsRes", resBase0 + 1),
                    com::Variant(constantsText(constants)));
    if (logErrors)
        WriteConfiguration(m_form, [this](const std::string& line) { log(line); });
    else
        WriteConfiguration(m_form, [](const std::string&) {});
}

int TDetectorWidthTab::GetAcqTime(int resBase0, int row) {
    SETUP_ASSERTE_TEXT(row == SecondsRow || row == ScansRow, "row==1 || row==2");
    const int fallback = row == SecondsRow ? 30 : 5;
    const char* unit = row == SecondsRow ? "sec" : "scan";
    if (resBase0 < 1 || resBase0 > 3)
        return fallback;
    int value = fallback;
    std::string error;
    try {
        const double number = SheetAcqTime.NumberRC(row, resBase0);
        value = int(std::clamp(std::trunc(number), -1.0, double(std::numeric_limits<int>::max())));
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (value < 1) {
        value = fallback;
        log(common::cformat("Invalid accumulation time entry for resolution %d\r\nUsing %d %s "
                            "default",
                            resBase0 + 1, value, unit));
    } else if (!error.empty()) {
        log(common::cformat("Error retrieving accumulation time for resolution %d: %s\r\nUsing "
                            "%d %s default",
                            resBase0 + 1, error.c_str(), value, unit));
    }
    return value;
}

void TDetectorWidthTab::LoadMaxPeChange() {
    reg::Key key;
    if (key.create(HKEY_LOCAL_MACHINE, SetupKeyPath,
                   KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) != ERROR_SUCCESS)
        return;
    std::string text;
    DWORD type = REG_NONE;
    std::array<double, 5> limits{};
    const bool good = readRegistryText(key.get(), MaxPeChangeName, &text, MaxPeChangeBuffer,
                                       &type) == ERROR_SUCCESS &&
                      type == REG_SZ &&
                      common::cscanf(text.c_str(), "%lg,%lg,%lg,%lg,%lg", &limits[0], &limits[1],
                                     &limits[2], &limits[3], &limits[4]) == 5 &&
                      std::all_of(limits.begin(), limits.end(), [](double v) { return v >= 0; });
    if (good) {
        m_form.MaxPeChange = limits;
        return;
    }
    const auto& m = m_form.MaxPeChange;
    static_cast<void>(reg::setString(key.get(), MaxPeChangeName,
                                     common::cformat("%lg,%lg,%lg,%lg,%lg", m[0], m[1], m[2], m[3],
                                                     m[4]))); // nothing is reported
}

bool TDetectorWidthTab::MeasureAuDoublet(const TScanParams& preset, double& au4f7, double& au4f5) {
    const ClearAbortFlagAndReturnToIdleWhenDone guard(m_form);
    if (m_operatorAborted) { // the form closed between two measurements
        log("User abort!");
        throw Exception("User abort");
    }
    LoadScanPreset(m_form, preset);
    BtnDtWdStart.setCaption("Abort");
    BtnDtWdStart.setOnClick([this] { m_form.RunHandler([this] { ConfirmDetWidthAbort(); }); });
    m_form.procState = SP_DETECTOR_WIDTH;
    if (TakeCalibrationSpectrum(m_form, [this](int id) {
            if (id == panel::BT_Accumulate)
                ConfirmDetWidthAbort();
        }) == CalibrationSpectrum::Aborted) {
        log("User abort!");
        throw Exception("User abort");
    }

    com::ComPtr<IDataReductionEngine> engine;
    SETUP_HRCHECK_TEXT(CoCreateInstance(CLSID_DataReductionEngine, nullptr, CLSCTX_INPROC_SERVER,
                                        IDataReductionEngine::uuid, engine.putVoid()),
                       "engine.CreateInstance(CLSID_DataReductionEngine)");
    if (!engine)
        throw Exception("The reduction server's engine could not be created");
    const TScanRecord& scan = m_form.ScanRecord;
    const auto dataset =
        ScanToDataset(engine.get(), {scan.lowbe, scan.step, scan.npts, scan.nscans, scan.dwell,
                                     scan.resolution, scan.sfaData.get()});
    if (!dataset)
        throw Exception("The spectrum could not be handed to the reduction server");

    com::ComPtr<ICompositionGroup> group;
    com::ComPtr<IPeakDescriptorCollection> found;
    LONG foundCount = 0;
    const bool searched = SUCCEEDED(SearchScanPeaks(dataset.get(), scan.npts, found)) && found &&
                          SUCCEEDED(found->get_Count(&foundCount));
    static_cast<void>(com::takeErrorInfo()); // a failed search leads to the question below
    const auto unableToFindTwo = [this]() {
        const char* text = "Unable to find two Au peaks! Aborting...";
        log(text);
        m_form.abortFlag = true;
        throw Exception(text);
    };
    const auto peakCountOf = [](ICompositionGroup* g) {
        if (!g)
            return LONG(0);
        com::ComPtr<IPeakList> peaks;
        SETUP_HRCHECK_TEXT(g->get_Peaks(peaks.put()), "group->get_Peaks(&peaks)");
        LONG n = 0;
        if (peaks)
            SETUP_HRCHECK_TEXT(peaks->get_Count(&n), "peaks->get_Count(&n)");
        return n;
    };
    if (searched && foundCount >= 2) {
        SETUP_HRCHECK_TEXT(dataset->PeakFitFromDescriptors(found.get(), group.put()),
                           "dataset->PeakFitFromDescriptors(descriptors, &group)");
        if (peakCountOf(group.get()) < 2)
            unableToFindTwo();
    } else {
        if (SetupMessage("Auto peak search failed to find two peaks. Would you like to try to fit "
                         "the peaks yourself?",
                         ui::Icon::Error, ui::Buttons::YesNo) != ui::Answer::Yes)
            unableToFindTwo();
        LONG lowest = 0, highest = 0;
        CountRange(dataset.get(), lowest, highest);
        // The whole spectrum on show: its channels run from 0 to npts - 1 (the reduction server
        // refuses a display past the last one).
        SETUP_HRCHECK_TEXT(dataset->PerformPeakFit(scan.npts - 2, 2, 2, 2, BckShirley,
                                                   VARIANT_FALSE, scan.npts - 1, 0, lowest, highest,
                                                   group.put()),
                           "dataset->PerformPeakFit(...)");
        if (peakCountOf(group.get()) < 2)
            unableToFindTwo();
    }
    com::ComPtr<IPeakList> peaks;
    SETUP_HRCHECK_TEXT(group->get_Peaks(peaks.put()), "group->get_Peaks(&peaks)");
    double areaRatio = 0;
    const bool picked = PickAuDoublet(peaks.get(), au4f7, au4f5, &areaRatio);
    SETUP_ASSERTE_TEXT(picked, "tst==true");
    if (!picked)
        unableToFindTwo();
    log(common::cformat("Found Au4f7 at %.2f, Au4f5 at %.2f, diff = %.2f", au4f7, au4f5,
                        au4f5 - au4f7));
    try {
        CheckAuAreaRatio(au4f7, au4f5, areaRatio);
    } catch (const std::exception& e) {
        log(e.what());
        m_form.abortFlag = true;
        throw;
    }
    return !m_form.abortFlag;
}

bool TDetectorWidthTab::ConfirmDetWidthAbort() {
    if (SetupMessage("Abort detector width setup?", ui::Icon::Question, ui::Buttons::YesNo) !=
        ui::Answer::Yes)
        return false;
    m_form.abortFlag = true;
    m_operatorAborted = true;
    return true;
}

} // namespace vtsetup
