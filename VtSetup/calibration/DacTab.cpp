#include "VtSetup/calibration/DacTab.h"

#include "VtSetup/ErrorReporting.h"
#include "VtSetup/calibration/CalibrationMeasurement.h"
#include "VtSetup/calibration/ConfigurationEntries.h"
#include "VtSetup/calibration/PeakLocation.h"
#include "common/CFormat.h"
#include "common/Exception.h"
#include "platform/com/Activation.h"

#include <cmath>

namespace vtsetup {

namespace {

constexpr const char* DacCaption = "DAC calibration";
// 1 / 810.08, the ratio of a measured separation to the expected one.
constexpr double InverseSeparation = 0.0012344459806438869;
// Both energies start equal, so that the first test always measures.
constexpr double StartEnergy = 922.0;
// The supplies and their ranges.
constexpr int SupplyTypeCount = 3, SupplyRangeCount = 3; // SUPPLY_MAX, RANGE8724_MAX

bool separationOff(double e3s, double e2p3) {
    return std::fabs(std::fabs(e2p3 - e3s) - TDacTab::Cu2p3Cu3sSeparation) >
           TDacTab::SeparationTolerance;
}

const TDacTab::Line Cu3s{112.0, 2, "Taking spectrum of Cu3s1", "Unable to find Cu3s! Aborting...",
                         "Found Cu3s at "};
const TDacTab::Line Cu2p3{922.0, 1, "Taking spectrum of Cu2p3", "Unable to find Cu2p3! Aborting...",
                          "Found Cu2p3 at "};

} // namespace

TDacTab::TDacTab(TSpControllerForm& form)
    : BtnDACStart("BtnDACStart", "Start"),
      Memo3("Memo3", {"Please install a clean Cu sample, turn on Xray gun to 600 spot, push ",
                      "start button when ready. This module changes the DAC calibration ",
                      "constant to set the (Cu2p3/2 - Cu3s) energy difference to 810.08 eV."}),
      MemoDAC("MemoDAC"), m_form(form) {
    Measure = [this](const Line& line, const TScanParams& request, double& be) {
        return measureLine(line, request, be);
    };
    showStart();
    auto top = row();
    top->add(&BtnDACStart, 75).add(&Memo3, PageItem::Stretch);
    m_layout.add(top, 56, true)
        .add(AcquisitionChartSlot{}, PageItem::Stretch)
        .add(&MemoDAC, 202, true);
}

TDacTab::~TDacTab() = default;

void TDacTab::showStart() {
    BtnDACStart.setCaption("Start");
    BtnDACStart.setOnClick([this] { m_form.RunHandler([this] { BtnDACStartClick(); }); });
}

void TDacTab::returnToIdle() {
    showStart();
}

void TDacTab::formClosing() {
    if (m_running) {
        m_form.abortFlag = true;
        m_operatorAborted = true;
    }
}

std::string TDacTab::CalibratedEntry(int supplyType, int supplyRange) {
    if (supplyType < 0 || supplyType >= SupplyTypeCount)
        return {};
    if (supplyType != 2)
        return "Cal_V0_8701";
    static const char* const ranges[SupplyRangeCount] = {"Cal_V0_300_8724", "Cal_V0_1500_8724",
                                                         "Cal_V0_3000_8724"};
    if (supplyRange < 0 || supplyRange >= SupplyRangeCount)
        return {};
    return ranges[supplyRange];
}

void TDacTab::BtnDACStartClick() {
    if (!m_form.Idle() || m_running) {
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
    RunDACCalibration();
}

std::string TDacTab::chooseEntry() {
    ISpectrometerConfigurator* configurator = m_form.Configurator.get();
    const int32_t type = EntryAsLong(GetEntryOrRaise(configurator, "SupplyType"));
    SETUP_ASSERTE_TEXT(type >= 0 && type < SupplyTypeCount,
                       "val>=int(SUPPLY_8701) && val<int(SUPPLY_MAX)");
    int32_t range = 0;
    if (type == 2) {
        range = EntryAsLong(GetEntryOrRaise(configurator, "SupplyRange"));
        SETUP_ASSERTE_TEXT(range >= 0 && range < SupplyRangeCount,
                           "val>=int(RANGE8724_Zero) && val<int(RANGE8724_MAX)");
    }
    std::string entry = CalibratedEntry(type, range);
    if (entry.empty()) // the operator went on past the report: nothing is rewritten
        throw Exception(common::cformat("No DAC constant belongs to supply type %d, range %d",
                                        int(type), int(range)));
    return entry;
}

void TDacTab::RunDACCalibration() {
    const ClearAbortFlagAndReturnToIdleWhenDone guard(m_form);
    m_running = true;
    m_operatorAborted = false;
    std::unique_ptr<ConfigurationSnapshot> before;
    try {
        log("Beginning DAC calibration");
        TScanParams request;
        request.ww = 20.0;
        request.npts = 128;
        LONG dwell = 0;
        SETUP_HRCHECK(m_form.Spectrometer->get_DetectorDwell(&dwell));
        request.dwell = dwell;
        request.resolution = 2;
        request.scanned = true;
        request.dither = m_form.PanelObjectValue(panel::CB_Dither) != 0;
        request.signature = m_form.PanelObjectValue(panel::CB_Sig) != 0;
        request.xrayOperate = true;
        request.interlock = m_form.PanelObjectValue(panel::CB_Interlock) != 0;
        request.xraySpot = XRay400;
        EnumAperture aperture = ApNone;
        SETUP_HRCHECK(m_form.Spectrometer->get_ApertureSetting(&aperture));
        request.aperture = aperture;

        SETUP_HRCHECK_TEXT(CoCreateInstance(CLSID_DataReductionEngine, nullptr,
                                            CLSCTX_INPROC_SERVER, IDataReductionEngine::uuid,
                                            m_engine.putVoid()),
                           "engine.CreateInstance(CLSID_DataReductionEngine)");
        if (!m_engine)
            throw Exception("The reduction server's engine could not be created");

        BtnDACStart.setCaption("Abort");
        BtnDACStart.setOnClick([this] { m_form.RunHandler([this] { AskAbortDACCalibration(); }); });
        m_form.procState = SP_DAC;
        const std::string entry = chooseEntry();
        before = std::make_unique<ConfigurationSnapshot>(m_form, std::vector<std::string>{entry});

        double e3s = StartEnergy, e2p3 = StartEnergy;
        for (int pass = 0; !m_form.abortFlag && separationOff(e3s, e2p3); ++pass) {
            if (pass == MaxPasses)
                throw Exception(common::cformat("The Cu 2p3/2 - Cu 3s separation did not reach "
                                                "810.08 eV in %d passes",
                                                pass));
            if (!Measure(Cu3s, request, e3s))
                break;
            if (!Measure(Cu2p3, request, e2p3))
                break;
            if (separationOff(e3s, e2p3))
                correctConstant(entry, e3s, e2p3);
        }
        if (!m_form.abortFlag)
            log("DAC calibration completed");
    } catch (const std::exception& e) {
        ui::Question box;
        box.caption = DacCaption;
        box.text = e.what();
        box.icon = ui::Icon::Warning;
        ui::service()->ask(box);
        m_form.abortFlag = true;
        log(std::string("Aborting due to exception: ") + e.what());
    }
    m_running = false;
    m_engine = nullptr;
    // A run that does not complete (aborted or failed) leaves nothing it wrote.
    if (m_form.abortFlag && before && before->Changed()) {
        try {
            m_form.ReturnToIdle(); // the spectrometer idle before its configuration is reread
            before->Restore([this](const std::string& line) { log(line); });
        } catch (const std::exception& e) {
            log(std::string("Unable to restore the configuration: ") + e.what());
        }
    }
}

bool TDacTab::measureLine(const Line& line, const TScanParams& lineRequest, double& be) {
    TScanParams request = lineRequest;
    request.lowbe = line.lowbe;
    request.nscans = line.nscans;
    LoadScanPreset(m_form, request);
    log(line.taking);
    if (TakeCalibrationSpectrum(m_form, [this](int id) { DACPanelObjClick(id); }) ==
        CalibrationSpectrum::Aborted) {
        log("User abort!");
        return false;
    }
    const TScanRecord& scan = m_form.ScanRecord;
    const auto dataset =
        ScanToDataset(m_engine.get(), {scan.lowbe, scan.step, scan.npts, scan.nscans, scan.dwell,
                                       scan.resolution, scan.sfaData.get()});
    if (!dataset)
        throw Exception("The spectrum could not be handed to the reduction server");
    com::ComPtr<IPeakDescriptorCollection> found;
    CheckOle(SearchScanPeaks(dataset.get(), scan.npts, found), dataset.get(),
             ISpectrumDataset::uuid);
    const auto pruned = FilterPeakDescriptors(found.get());
    com::ComPtr<ICompositionGroup> group;
    SETUP_HRCHECK_TEXT(dataset->PeakFitFromDescriptors(pruned.get(), group.put()),
                       "dataset->PeakFitFromDescriptors(descriptors, &group)");
    com::ComPtr<IPeakList> peaks;
    com::ComPtr<IPeak> peak;
    if (!FindSinglePeak(group.get(), peaks, peak)) {
        LONG fitted = 0;
        SETUP_HRCHECK_TEXT(peaks->get_Count(&fitted), "peaks->get_Count(&n)");
        const std::string text =
            fitted > 0 ? "Found more than one peak! Aborting..." : line.notFound;
        log(text);
        ReportPeakSearch([this](const std::string& l) { log(l); }, pruned.get(), peaks.get());
        throw Exception(text);
    }
    SETUP_HRCHECK_TEXT(peak->get_Be(&be), "peak->get_Be(&be)");
    log(line.foundPrefix + common::cformat("%.2f", be));
    return true;
}

void TDacTab::correctConstant(const std::string& entry, double e3s, double e2p3) {
    const double separation = std::fabs(e2p3 - e3s);
    if (separation < SmallestSeparation)
        throw Exception(common::cformat("A separation of %.2f eV is no Cu 2p3/2 - Cu 3s "
                                        "separation: the DAC constant is not changed",
                                        separation));
    const double r = separation * InverseSeparation;
    if (r > LargestCorrection || r < 1.0 / LargestCorrection)
        throw Exception(common::cformat("A separation of %.2f eV would change the DAC constant by "
                                        "a factor of %.4f: it is not changed",
                                        separation, r));
    if (!(std::fabs(separation - Cu2p3Cu3sSeparation) <= LargestSeparationError))
        throw Exception(
            common::cformat("Cu 3s at %.2f eV and Cu 2p3/2 at %.2f eV are %.2f eV apart, "
                            "more than %.2f eV from %.2f eV: the lines found are not "
                            "those two, and the DAC constant is not changed",
                            e3s, e2p3, separation, LargestSeparationError, Cu2p3Cu3sSeparation));
    SETUP_ASSERTE_TEXT(m_form.Configurator, "Configurator.IsBound()");
    ISpectrometerConfigurator* configurator = m_form.Configurator.get();
    const double c = EntryAsDouble(GetEntryOrRaise(configurator, entry));
    if (!(c > 0))
        throw Exception(entry + " holds no DAC constant: it is not changed");
    log(common::cformat("%s DAC constant from %.2f to %.2f", r > 1.0 ? "Increasing" : "Decreasing",
                        c, r * c));
    PutEntryOrRaise(configurator, entry, com::Variant(r * c));
    WriteConfiguration(m_form, [this](const std::string& line) { log(line); });
    CheckOle(m_form.Spectrometer->InitializeSpectrometer(VARIANT_TRUE), m_form.Spectrometer.get(),
             ISpectrometerController::uuid);
    m_form.RefreshConfigSheet();
}

void TDacTab::AskAbortDACCalibration() {
    if (SetupMessage("Abort DAC calibration?", ui::Icon::Question, ui::Buttons::YesNo) !=
        ui::Answer::Yes)
        return;
    m_form.abortFlag = true;
    m_operatorAborted = true;
}

void TDacTab::DACPanelObjClick(int objId) {
    if (objId == panel::BT_Accumulate)
        AskAbortDACCalibration();
}

} // namespace vtsetup
