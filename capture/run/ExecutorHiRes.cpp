// The region runners of the ResHi and HiSen rows: a scanned region given by its centre (ResHi) or
// low (HiSen) binding energy, checked against its limits (a value that is no number is refused
// with the row named), its dwell and X-ray spot set, its spectrum made in the view with its
// metadata and the scanned accumulation started open-ended; the scanned poll ends it when the
// scans done reach the region's count.
#include "capture/globals/RunState.h"
#include "capture/globals/TimeConvFunc.h"
#include "capture/globals/WaitWindow.h"
#include "capture/run/Executor.h"
#include "capture/run/ExecutorHost.h"
#include "capture/run/ExecutorRegion.h"
#include "capture/run/ExecutorSupport.h"
#include "platform/com/Error.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

#include <limits>

namespace capture::run {

using namespace support;

namespace {

// The two runners' differences.
struct HighResolutionKind {
    bool hiSen;
    const char* header;
    const char* energyName;  // "Cbe" or "lbe"
    const char* energyLabel; // in the refusals
    double energyLimit;      // the energy refused above it
    const char* method;
};

constexpr HighResolutionKind ResHiKind{
    false, "Scans,Wnd Width,Res#,CBE,Ev/Step,Tm/Step,Spot Size", "Cbe", "CBE", 1500, "HiRes"};
constexpr HighResolutionKind HiSenKind{
    true, "Scans,Wnd Width,Res#,LBE,Ev/Step,Tm/Step,Spot Size", "lbe", "LBE", 1000, "HiSen"};

} // namespace

void Executor::ExHiRes(dao::Recordset& rs, RowParameters& Sparm, RowParameters& vParm) {
    highResolution(rs, Sparm, vParm, false);
}

void Executor::ExHiSen(dao::Recordset& rs, RowParameters& Sparm, RowParameters& vParm) {
    highResolution(rs, Sparm, vParm, true);
}

void Executor::highResolution(dao::Recordset& rs, RowParameters& Sparm, RowParameters& vParm,
                              bool hiSen) {
    const HighResolutionKind& kind = hiSen ? HiSenKind : ResHiKind;
    const std::string line = lineOf(rs);
    // The sources of the refusals, as each runner names them.
    const char* lower = hiSen ? "HiSen" : "scanned Function";
    const char* upperSource = hiSen ? "HiSen" : "Scanned Function";
    const char* dwellSource = hiSen ? "HiSen" : "ResHi";
    const auto missing = [&](const char* what, const char* source) {
        return Refusal{errMissingParameter, source,
                       std::string("Can not find the ") + what + " parameter on line " + line +
                           ".  Run aborted."};
    };

    nscans = 0;
    int32_t seconds = 0;
    const int16_t count = RequireParameter(
        Sparm, "Scans",
        {errMissingScans, "scanned Function.",
         "Could not find time/scan parameter for line " + line + ". Run Aborted."});
    std::string countText = vParm[std::size_t(count)];
    if (countText.find(':') == std::string::npos) {
        if (!isNumber(countText))
            Refuse({errNotTimeOrScans, "scanned Function",
                    "Scan time parameter on line " + line +
                        ", is not a time or a number of scans.  Run aborted."});
        nscans = CountValue(isFinite(countText) ? numberOf(countText)
                                                : std::numeric_limits<double>::infinity(),
                            "Scans", line, "scanned Function");
    } else {
        bool error = false;
        std::string message;
        const double converted = capture::Time_Sec_Convert(countText, error, message);
        if (error) {
            MessageBox(message, "MirlCapture", MB_OK);
            return;
        }
        seconds = vb::CLng(converted);
    }
    takeDetector(!hiSen);
    const double energy =
        NumberParameter(Sparm, vParm, kind.energyName, missing(kind.energyLabel, lower), line);
    if (energy < 0 || energy > kind.energyLimit)
        Refuse({errOutOfRange, lower,
                std::string(hiSen ? "The lBE parm on line " : "The CBE parm on line ") + line +
                    " must be between 0 and " + (hiSen ? "1000" : "1500") + " ev.  Run Aborted"});
    const double ww =
        NumberParameter(Sparm, vParm, "Wnd Width", missing("Window Width", lower), line);
    if (ww < 0 || ww > 1000)
        Refuse({errOutOfRange, upperSource,
                "The Window Width parameter on line " + line +
                    " must be between 0 and 1000 ev.  Run Aborted"});
    const double step =
        NumberParameter(Sparm, vParm, "Ev/Step", missing("Ev/Step", upperSource), line);
    if (step <= 0 || step > ww)
        Refuse({errOutOfRange, upperSource,
                "The Ev/Step parameter on line " + line +
                    " must be > 0 and < = Window width.  Run Aborted"});
    RequirePoints(ww, step, line, upperSource);
    const int32_t res = ResolutionParameter(Sparm, vParm, missing("Resolution", lower), line);
    const double dwellValue =
        NumberParameter(Sparm, vParm, "Tm/Step", missing("Tm/Step", dwellSource), line);
    if (float(dwellValue) < 25 || float(dwellValue) > 250)
        Refuse({errOutOfRange, dwellSource,
                "The Tm/Step parameter on line " + line +
                    " must be between 25 and 250 ms.  Run Aborted"});
    com::check(detector->put_DwellTime(vb::CLng(float(dwellValue))));
    RegionSetup setup;
    readRegionConfiguration(setup);
    applyRowSettings(rs, Sparm, vParm, kind.header);
    if (runState().ConnectionFailed)
        return;

    ExecutorHost& host = executorHost();
    const com::ComPtr<IDispatch> v = view();
    IDispatch* pgraph = v.get();
    const RunState& state = runState();
    m_regionFailure.clear();
    com::passOverFailure([&] {
        if (objectOf(get(pgraph, "CSpectrum")))
            put(pgraph, "ScanVisible", com::Variant(false));
    });
    SetMeta(pgraph, "IsScanning", com::Variant(true));
    com::passOverFailure([&] { call(pgraph, "NewSpectrum"); });
    const double lowEnergy = hiSen ? energy : energy - ww / 2;
    const double centre = hiSen ? energy + ww / 2 : energy;
    SetMeta(pgraph, "Project", com::Variant(state.RunProjectName));
    SetMeta(pgraph, "Experiment", com::Variant(state.RunExperimentName));
    SetMeta(pgraph, "comment", CommentOfRun());
    SetMeta(pgraph, "LowBE", com::Variant(lowEnergy));
    SetMeta(pgraph, "cycle", com::Variant(SHORT(1)));
    SetMeta(pgraph, "CenterBE", com::Variant(centre));
    double widthCentre = centre;
    if (hiSen)
        com::passOverFailure([&] { widthCentre = get(pgraph, "CenterBE").toDouble(); });
    const auto spotSize = [&] {
        com::passOverFailure([&] {
            EnumSpotSize spot{};
            com::check(spectrometer->get_XRaySpotSetting(&spot));
            put(pgraph, "SpotSize", com::Variant(LONG(spot)));
        });
    };
    SetMeta(pgraph, "SDateAquired", com::Variant(host.Now()));
    SetMeta(pgraph, "Resolution", com::Variant(LONG(res)));
    const std::string region = optionalFieldText(rs, "Tag");
    if (hiSen) {
        spotSize();
        SetMeta(pgraph, "Method", com::Variant(kind.method));
        SetMeta(pgraph, "Recipe", com::Variant(state.ActiveRecipeName));
        SetMeta(pgraph, "RegName", com::Variant(region));
        SetMeta(pgraph, "Sig", SwitchText(setup.sig));
        SetMeta(pgraph, "Dither", SwitchText(setup.dither));
        SetMeta(pgraph, "Hlin", SwitchText(setup.hlin));
        SetMeta(pgraph, "SpotType", com::Variant(LONG(setup.spotType)));
        SetMeta(pgraph, "XRayType", com::Variant(setup.sourceText));
        SetMeta(pgraph, "Xray", com::Variant(LONG(setup.xrays)));
        SetMeta(pgraph, "Template", com::Variant(fieldText(rs, "FuncName")));
        SetMeta(pgraph, "ScriptLineNumber", fieldValue(rs, "Sort"));
    } else {
        SetMeta(pgraph, "XRayType", com::Variant(setup.sourceText));
        SetMeta(pgraph, "Xray", com::Variant(LONG(setup.xrays)));
        SetMeta(pgraph, "Recipe", com::Variant(state.ActiveRecipeName));
        SetMeta(pgraph, "RegName", com::Variant(region));
        SetMeta(pgraph, "SpotType", com::Variant(LONG(setup.spotType)));
        SetMeta(pgraph, "Method", com::Variant(kind.method));
        SetMeta(pgraph, "Sig", SwitchText(setup.sig));
        SetMeta(pgraph, "Dither", SwitchText(setup.dither));
        SetMeta(pgraph, "Hlin", SwitchText(setup.hlin));
        SetMeta(pgraph, "ScriptLineNumber", fieldValue(rs, "Sort"));
        SetMeta(pgraph, "Template", com::Variant(fieldText(rs, "FuncName")));
        // Saved once before the start, with the new empty spectrum.
        com::passOverFailure([&] { call(pgraph, "SaveCDocINPlace"); });
    }
    double low = lowEnergy;
    if (!hiSen)
        com::passOverFailure([&] { low = get(pgraph, "LowBE").toDouble(); });
    com::passOverFailure([&] { takeDetector(!hiSen); });
    double width = 0;
    com::passOverFailure([&] {
        double e1 = 0, e2 = 0;
        com::check(detector->GetChannelEnergy(-64, widthCentre, res - 1, &e1));
        com::check(detector->GetChannelEnergy(63, widthCentre, res - 1, &e2));
        width = e2 - e1;
        put(pgraph, "DetWidth", com::Variant(width));
    });
    com::passOverFailure([&] {
        if (nscans == 0) {
            LONG dwell = 0;
            com::check(detector->get_DwellTime(&dwell));
            nscans = vb::CLng(seconds * step * 1000 / (ww + width) / dwell);
        }
    });
    try {
        RunScanned(setup.dither, setup.hlin, setup.sig, low, ww, -1, res, step);
    } catch (const std::exception& e) {
        regionStartFailed(e);
        return;
    }
    frmWaitRes().Show();
    if (hiSen) {
        SetMeta(pgraph, "IsScanning", com::Variant(true));
    } else {
        com::passOverFailure([&] {
            double used = 0;
            com::check(spectrometer->get_Stepsize(&used));
            put(pgraph, "EvStep", com::Variant(used));
        });
    }
    com::passOverFailure([&] {
        LONG dwell = 0;
        com::check(spectrometer->get_DetectorDwell(&dwell));
        put(pgraph, "DwellMs", com::Variant(double(dwell)));
    });
    SetMeta(pgraph, "IsScanned", com::Variant(true));
    const auto windowWidth = [&] {
        com::passOverFailure([&] {
            double window = 0;
            com::check(spectrometer->get_WindowWidth(&window));
            put(pgraph, "WindowWidth", com::Variant(window));
        });
    };
    if (hiSen) {
        windowWidth();
        spotSize();
        startCountsBuffer();
    } else {
        SetMeta(pgraph, "IsTemp", com::Variant(false));
        spotSize();
        startCountsBuffer();
        windowWidth();
    }
    regionStarted(seconds);
    startScannedPoll();
}

} // namespace capture::run
