// The region runners of the scanned, unscanned and survey rows and the IO control runner: each
// checks its row's parameters (a refusal names the recipe line), applies the row's instrument
// settings, makes a new spectrum in the view with its acquisition metadata, starts the
// accumulation and returns at once, the region left to its poll. Also the steps every region
// runner shares: the checks of a row's values, the configuration, the detector, the counts
// buffer, the hand-over to the poll and the end of a region whose start failed; and the one road
// through a scanned region (acquireScannedRegion), whose pieces the unscanned and depth-profile
// runners use too.
#include "capture/globals/GlobalDeclares.h"
#include "capture/globals/GlobalModule.h"
#include "capture/globals/MainWindowHost.h"
#include "capture/globals/RegistryAccess.h"
#include "capture/globals/RunState.h"
#include "capture/globals/TimeConvFunc.h"
#include "capture/globals/WaitWindow.h"
#include "capture/run/Executor.h"
#include "capture/run/ExecutorHost.h"
#include "capture/run/ExecutorRegion.h"
#include "capture/run/ExecutorSupport.h"
#include "capture/schema/CaptureLayout.h"
#include "platform/com/Error.h"
#include "platform/com/SafeArray.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

#include <limits>

namespace capture::run {

using namespace support;

namespace {

constexpr const char* XRaysKey = "SOFTWARE\\Norvane\\Veltro\\Configuration\\XRays";

bool switchOn(const std::string& text) {
    return !text.empty() && text != "0";
}

int32_t numberOrZero(const std::string& text) {
    return text.empty() ? 0 : vb::CLng(com::Variant(text));
}

double dwellParameter(const RowParameters& Sparm, const RowParameters& vParm,
                      const std::string& line, const char* source) {
    const double dwell =
        NumberParameter(Sparm, vParm, "Tm/Step",
                        {errMissingParameter, source,
                         "Can not find the Tm/Step parameter on line " + line + ".  Run aborted."},
                        line);
    if (float(dwell) < 25 || float(dwell) > 250)
        Refuse({errOutOfRange, source,
                "The Tm/Step parameter on line " + line +
                    " must be between 25 and 250 ms.  Run Aborted"});
    return float(dwell);
}

} // namespace

[[noreturn]] void Refuse(const Refusal& refusal) {
    throw vb::Error(refusal.number, refusal.description, refusal.source);
}

int16_t RequireParameter(const RowParameters& Sparm, const std::string& name,
                         const Refusal& missing) {
    const int16_t i = Executor::GetParmIndex(Sparm, name);
    if (i == 0)
        Refuse(missing);
    return i;
}

double NumberParameter(const RowParameters& Sparm, const RowParameters& vParm,
                       const std::string& name, const Refusal& missing, const std::string& line) {
    const std::string& value = vParm[std::size_t(RequireParameter(Sparm, name, missing))];
    if (!isNumber(value))
        Refuse({errBadValue, missing.source,
                "The " + name + " parameter on line " + line + ", '" + value +
                    "', is not a number.  Run aborted."});
    if (!isFinite(value))
        Refuse({errBadValue, missing.source,
                "The " + name + " parameter on line " + line + ", '" + value +
                    "', is beyond the range of numbers.  Run aborted."});
    return numberOf(value);
}

int32_t ResolutionParameter(const RowParameters& Sparm, const RowParameters& vParm,
                            const Refusal& missing, const std::string& line) {
    const double res = NumberParameter(Sparm, vParm, "Res#", missing, line);
    // Five analyser resolutions (index 0 to 4): a number outside 1 to 5 has none.
    if (!(res > 0 && res < 6) || vb::CLng(res) < 1 || vb::CLng(res) > 5)
        Refuse({errOutOfRange, missing.source,
                "The Resolution parameter on line " + line +
                    " must be between 1 and 5.  Run Aborted"});
    return vb::CLng(res);
}

void RequirePoints(double ww, double step, const std::string& line, const char* source) {
    if (!(ww / step + 1 <= MostPointsInSpectrum))
        Refuse({errOutOfRange, source,
                "The Window Width and Ev/Step parameters on line " + line + " give more than " +
                    std::to_string(int32_t(MostPointsInSpectrum)) +
                    " points in one spectrum.  Run Aborted"});
}

int16_t CountValue(double value, const std::string& name, const std::string& line,
                   const char* source) {
    if (!(value > -0.5 && value < 32767.5))
        Refuse({errOutOfRange, source,
                "The " + name + " parameter on line " + line +
                    " must be between 0 and 32767.  Run Aborted"});
    return vb::CInt(value);
}

bool ReadCount(const RowParameters& Sparm, const RowParameters& vParm, const char* name,
               const std::string& line, const char* missingSource, const char* source,
               double& scans, int32_t& seconds, bool timeIsScans) {
    const int16_t i = RequireParameter(
        Sparm, name,
        {errMissingScans, missingSource,
         "Could not find time/scan parameter for line " + line + ". Run Aborted."});
    std::string value = vParm[std::size_t(i)];
    if (value.find(':') != std::string::npos) {
        bool error = false;
        std::string message;
        const double converted = capture::Time_Sec_Convert(value, error, message);
        if (error) {
            MessageBox(message, "MirlCapture", MB_OK);
            return false;
        }
        seconds = vb::CLng(converted);
        return true;
    }
    if (!isNumber(value))
        Refuse({errNotTimeOrScans, source,
                "Scan time parameter on line " + line +
                    ", is not a time or a number of scans.  Run aborted."});
    const int16_t count =
        CountValue(isFinite(value) ? numberOf(value) : std::numeric_limits<double>::infinity(),
                   name, line, source);
    scans = count;
    if (timeIsScans)
        seconds = count;
    return true;
}

double ScansInTime(int32_t seconds, double step, double ww, double width, double dwellMs) {
    return vb::CLng(seconds * step * 1000 / (ww + width) / dwellMs);
}

void SetMeta(IDispatch* view, const char* name, const com::Variant& value) {
    com::passOverFailure([&] { put(view, name, value); });
}

com::Variant SwitchText(bool on) {
    return com::Variant(on ? "True" : "False");
}

com::Variant CommentOfRun() {
    const std::string& description = runState().RunDescription;
    return com::Variant(description.empty() ? std::string("None Entered") : description);
}

// ----- the steps the runners share

com::ComPtr<IDispatch> Executor::view() {
    return executorHost().ViewControl();
}

void Executor::readRegionConfiguration(RegionSetup& setup) {
    const RegKey configuration = OpenMachineKey(GlobalDeclares::ConfigurationKey);
    setup.hlin = switchOn(configuration.Text("hlin"));
    setup.sig = switchOn(configuration.Text("Sig"));
    setup.dither = switchOn(configuration.Text("dither"));
    const RegKey xrays = OpenMachineKey(XRaysKey);
    const std::string source = xrays.Text("SourceType");
    setup.sourceText = source.empty() ? std::string() : xrays.Text(source);
    setup.spotType = numberOrZero(xrays.Text("SpotType"));
    setup.xrays = numberOrZero(xrays.Text("XRays"));
}

void Executor::applyRowSettings(dao::Recordset& rs, RowParameters& Sparm, RowParameters& vParm,
                                const char* parameterList) {
    for (int i = 1; i <= 20; ++i) {
        const std::string name = Sparm[std::size_t(i)];
        if (!name.empty() && containsNoCase(parameterList, name))
            DoFunc(rs, name, vParm[std::size_t(i)], Sparm, vParm);
    }
}

void Executor::takeDetector(bool abortFirst) {
    if (detector)
        return;
    if (!spectrometer)
        throw vb::Error(vb::errObjectNotSet);
    if (abortFirst)
        com::check(spectrometer->AbortAccumulation());
    com::check(spectrometer->GetDetector(detector.put()));
}

void Executor::startCountsBuffer() {
    com::passOverFailure([this] {
        LONG points = 0;
        com::check(spectrometer->get_PointsInSpectrum(&points));
        CountsBuffer = com::Variant::fromArray(SafeArrayCreateVector(VT_I4, 0, ULONG(points)));
        const com::ComPtr<IDispatch> current = objectOf(get(view().get(), "CSpectrum"));
        put(current.get(), "Data", CountsBuffer);
    });
}

void Executor::regionStarted(double seconds) {
    runState().ScanningFlag = true;
    ElapseTime = executorHost().Now();
    if (nscans <= 0)
        TimeEnd = ElapseTime + seconds / SecondsPerDay;
}

void Executor::startScannedPoll() {
    m_scannedTimer.SetInterval(200);
    m_scannedTimer.SetEnabled(true);
}

void Executor::openScanTable() {
    const auto project = mainWindow().ProjectDb();
    if (!project)
        throw vb::Error(vb::errObjectNotSet, "No project database is open.");
    m_scanTableRecordset = project->OpenRecordset(capture::schema::ScanTable, dao::dbOpenDynaset);
}

void Executor::regionStartFailed(const std::exception& e) {
    regionStartFailed("the accumulation could not be started: " + errorDescription(e));
}

void Executor::regionStartFailed(const std::string& reason) {
    // No poll will end this region: it ends here, its spectrum stored with the mark.
    markRegionFailed(reason);
    if (GlobalModule::IsFormLoaded(WaitWindow::Name))
        frmWaitRes().Unload();
    AbortScan();
    runState().ScanningFlag = false;
    saveInPlace(true);
    SetMeta(view().get(), "IsScanning", com::Variant(false));
}

// ----- one road through a region

void Executor::beginRegionSpectrum(IDispatch* pgraph) {
    m_regionFailure.clear();
    com::passOverFailure([&] {
        if (objectOf(get(pgraph, "CSpectrum")))
            put(pgraph, "ScanVisible", com::Variant(false));
    });
    SetMeta(pgraph, "IsScanning", com::Variant(true));
    com::passOverFailure([&] { call(pgraph, "NewSpectrum"); });
}

double Executor::writeRegionMetadata(IDispatch* pgraph, dao::Recordset& rs,
                                     const RegionRoad& road) {
    const RunState& state = runState();
    const RegionSetup& setup = *road.setup;
    double centre = road.centre;
    for (const Meta item : road.metadata) {
        switch (item) {
        case Meta::Project:
            SetMeta(pgraph, "Project", com::Variant(state.RunProjectName));
            break;
        case Meta::Experiment:
            SetMeta(pgraph, "Experiment", com::Variant(state.RunExperimentName));
            break;
        case Meta::Comment:
            SetMeta(pgraph, "comment", CommentOfRun());
            break;
        case Meta::LowBE:
            SetMeta(pgraph, "LowBE", com::Variant(road.low));
            break;
        case Meta::CenterBE:
            SetMeta(pgraph, "CenterBE", com::Variant(road.centre));
            break;
        case Meta::ReadCentre:
            com::passOverFailure([&] { centre = get(pgraph, "CenterBE").toDouble(); });
            break;
        case Meta::Cycle:
            SetMeta(pgraph, "cycle", com::Variant(SHORT(1)));
            break;
        case Meta::Date:
            SetMeta(pgraph, "SDateAquired", com::Variant(executorHost().Now()));
            break;
        case Meta::StartTime:
            SetMeta(pgraph, "StartTime", com::Variant(executorHost().Now()));
            break;
        case Meta::Resolution:
            SetMeta(pgraph, "Resolution", com::Variant(LONG(road.res)));
            break;
        case Meta::XRayType:
            SetMeta(pgraph, "XRayType", com::Variant(setup.sourceText));
            break;
        case Meta::Xray:
            SetMeta(pgraph, "Xray", com::Variant(LONG(setup.xrays)));
            break;
        case Meta::SpotType:
            SetMeta(pgraph, "SpotType", com::Variant(LONG(setup.spotType)));
            break;
        case Meta::SpotSize:
            writeAfterStart(pgraph, {AfterStart::SpotSize});
            break;
        case Meta::Method:
            SetMeta(pgraph, "Method", com::Variant(road.method));
            break;
        case Meta::Recipe:
            SetMeta(pgraph, "Recipe", com::Variant(state.ActiveRecipeName));
            break;
        case Meta::RegName:
            SetMeta(pgraph, "RegName", com::Variant(optionalFieldText(rs, "Tag")));
            break;
        case Meta::Sig:
            SetMeta(pgraph, "Sig", SwitchText(setup.sig));
            break;
        case Meta::Dither:
            SetMeta(pgraph, "Dither", SwitchText(setup.dither));
            break;
        case Meta::Hlin:
            SetMeta(pgraph, "Hlin", SwitchText(setup.hlin));
            break;
        case Meta::Template:
            SetMeta(pgraph, "Template", com::Variant(fieldText(rs, "FuncName")));
            break;
        case Meta::Line:
            SetMeta(pgraph, "ScriptLineNumber", fieldValue(rs, "Sort"));
            break;
        case Meta::ViewTag:
            com::passOverFailure([&] {
                const std::string tag = optionalFieldText(rs, "Tag");
                executorHost().SetViewTag(state.PositionLabel +
                                          (tag.empty() ? std::string(road.tagWord) : tag));
            });
            break;
        case Meta::Save:
            com::passOverFailure([&] { call(pgraph, "SaveCDocINPlace"); });
            break;
        }
    }
    return centre;
}

double Executor::channelWidth(double centre, int32_t res, LONG highChannel) {
    double e1 = 0, e2 = 0;
    com::check(detector->GetChannelEnergy(-64, centre, res - 1, &e1));
    com::check(detector->GetChannelEnergy(highChannel, centre, res - 1, &e2));
    return e2 - e1;
}

double Executor::writeDetectorWidth(IDispatch* pgraph, double centre, int32_t res,
                                    LONG highChannel) {
    double width = 0;
    com::passOverFailure([&] {
        width = channelWidth(centre, res, highChannel);
        put(pgraph, "DetWidth", com::Variant(width));
    });
    return width;
}

void Executor::scansFromTime(int32_t seconds, double step, double ww, double width) {
    com::passOverFailure([&] {
        if (nscans == 0) {
            LONG dwell = 0;
            com::check(detector->get_DwellTime(&dwell));
            nscans = ScansInTime(seconds, step, ww, width, dwell);
        }
    });
}

bool Executor::startScanned(const RegionSetup& setup, double low, double ww, int32_t scans,
                            int32_t res, double step) {
    try {
        RunScanned(setup.dither, setup.hlin, setup.sig, low, ww, scans, res, step);
        return true;
    } catch (const std::exception& e) {
        regionStartFailed(e);
        return false;
    }
}

void Executor::writeAfterStart(IDispatch* pgraph, const std::vector<AfterStart>& items) {
    for (const AfterStart item : items) {
        switch (item) {
        case AfterStart::Scanning:
            SetMeta(pgraph, "IsScanning", com::Variant(true));
            break;
        case AfterStart::StepUsed:
            com::passOverFailure([&] {
                double used = 0;
                com::check(spectrometer->get_Stepsize(&used));
                put(pgraph, "EvStep", com::Variant(used));
            });
            break;
        case AfterStart::Dwell:
            com::passOverFailure([&] {
                LONG dwell = 0;
                com::check(spectrometer->get_DetectorDwell(&dwell));
                put(pgraph, "DwellMs", com::Variant(double(dwell)));
            });
            break;
        case AfterStart::Scanned:
            SetMeta(pgraph, "IsScanned", com::Variant(true));
            break;
        case AfterStart::NotScanned:
            SetMeta(pgraph, "IsScanned", com::Variant(false));
            break;
        case AfterStart::NotTemp:
            SetMeta(pgraph, "IsTemp", com::Variant(false));
            break;
        case AfterStart::WindowWidth:
            com::passOverFailure([&] {
                double window = 0;
                com::check(spectrometer->get_WindowWidth(&window));
                put(pgraph, "WindowWidth", com::Variant(window));
            });
            break;
        case AfterStart::SpotSize:
            com::passOverFailure([&] {
                EnumSpotSize spot{};
                com::check(spectrometer->get_XRaySpotSetting(&spot));
                put(pgraph, "SpotSize", com::Variant(LONG(spot)));
            });
            break;
        case AfterStart::Counts:
            startCountsBuffer();
            break;
        }
    }
}

void Executor::acquireScannedRegion(dao::Recordset& rs, const RegionRoad& road) {
    const com::ComPtr<IDispatch> v = view();
    IDispatch* pgraph = v.get();
    beginRegionSpectrum(pgraph);
    const double centre = writeRegionMetadata(pgraph, rs, road);
    double low = road.low;
    if (road.lowFromView)
        com::passOverFailure([&] { low = get(pgraph, "LowBE").toDouble(); });
    com::passOverFailure([&] { takeDetector(road.abortForDetector); });
    const double width = writeDetectorWidth(pgraph, centre, road.res, road.highChannel);
    scansFromTime(road.seconds, road.step, road.ww, width);
    const int32_t scans = road.openEnded || nscans <= 0 ? -1 : vb::CLng(nscans);
    if (!startScanned(*road.setup, low, road.ww, scans, road.res, road.step))
        return;
    frmWaitRes().Show();
    writeAfterStart(pgraph, road.afterStart);
    regionStarted(road.seconds);
    startScannedPoll();
}

// ----- the runners

void Executor::ExIOcontrol(dao::Recordset& rs, RowParameters& Sparm, RowParameters& vParm) {
    for (int i = 1; i <= 20; ++i) {
        const std::string name = Sparm[std::size_t(i)];
        if (!name.empty())
            com::passOverFailure([&] { DoFunc(rs, name, vParm[std::size_t(i)], Sparm, vParm); });
    }
}

void Executor::Exscnned(dao::Recordset& rs, RowParameters& Sparm, RowParameters& vParm) {
    const std::string line = lineOf(rs);
    const char* source = "scanned Function";
    nscans = 0;
    int32_t seconds = 0;
    if (!ReadCount(Sparm, vParm, "Scans/time", line, source, source, nscans, seconds))
        return;
    takeDetector(true);
    const auto missing = [&](const char* what) {
        return Refusal{errMissingParameter, source,
                       std::string("Can not find the ") + what + " parameter on line " + line +
                           ".  Run aborted."};
    };
    const double lbe = NumberParameter(Sparm, vParm, "lbe", missing("LBE"), line);
    const double ww = NumberParameter(Sparm, vParm, "Window Width", missing("Window Width"), line);
    const double step = NumberParameter(Sparm, vParm, "Ev/Step", missing("Ev/Step"), line);
    if (!(step > 0 && step <= ww))
        Refuse({errOutOfRange, source,
                "The Ev/Step parameter on line " + line +
                    " must be > 0 and < = Window width.  Run Aborted"});
    RequirePoints(ww, step, line, source);
    const int32_t res = ResolutionParameter(Sparm, vParm, missing("Resolution"), line);
    RegionSetup setup;
    readRegionConfiguration(setup);
    applyRowSettings(rs, Sparm, vParm, "Scans/time,Window width,Res#,LBE,Ev/Step,Spot Size");
    if (runState().ConnectionFailed)
        return;
    openScanTable();

    RegionRoad road;
    road.setup = &setup;
    road.method = road.tagWord = "Scanned";
    road.low = lbe;
    road.centre = lbe + ww / 2;
    road.ww = ww;
    road.step = step;
    road.res = res;
    road.seconds = seconds;
    road.metadata = {Meta::Project,    Meta::Experiment, Meta::Comment,  Meta::LowBE,
                     Meta::CenterBE,   Meta::ReadCentre, Meta::Cycle,    Meta::Date,
                     Meta::Resolution, Meta::XRayType,   Meta::Xray,     Meta::SpotType,
                     Meta::Method,     Meta::Recipe,     Meta::RegName,  Meta::Sig,
                     Meta::Dither,     Meta::Hlin,       Meta::Template, Meta::Line,
                     Meta::ViewTag};
    road.openEnded = false;
    road.afterStart = {AfterStart::Scanning,    AfterStart::Dwell,    AfterStart::Scanned,
                       AfterStart::WindowWidth, AfterStart::SpotSize, AfterStart::Counts};
    acquireScannedRegion(rs, road);
}

void Executor::ExUnscnned(dao::Recordset& rs, RowParameters& Sparm, RowParameters& vParm) {
    const std::string line = lineOf(rs);
    const char* source = "Unscanned Function";
    nscans = 0;
    int32_t seconds = 0;
    if (!ReadCount(Sparm, vParm, "Time", line, source, source, nscans, seconds, true))
        return;
    takeDetector(true);
    const auto missing = [&](const char* what) {
        return Refusal{errMissingParameter, source,
                       std::string("Can not find the ") + what + " parameter on line " + line +
                           ".  Run aborted."};
    };
    const double cbe = NumberParameter(Sparm, vParm, "cbe", missing("CBE"), line);
    const double dwell = dwellParameter(Sparm, vParm, line, source);
    const int64_t milliseconds = int64_t(seconds) * 1000;
    if (milliseconds > std::numeric_limits<int32_t>::max())
        throw vb::Error(vb::errOverflow);
    nscans = double(milliseconds) / dwell;
    com::check(detector->put_DwellTime(vb::CLng(dwell)));
    const int32_t res = ResolutionParameter(Sparm, vParm, missing("Resolution"), line);
    RegionSetup setup;
    readRegionConfiguration(setup);
    applyRowSettings(rs, Sparm, vParm, "Time,CBE,Window width,Res#,Spot Size,Tm/Step");
    if (runState().ConnectionFailed)
        return;

    RegionRoad road;
    road.setup = &setup;
    road.method = "Unscanned";
    road.centre = cbe;
    road.res = res;
    road.metadata = {Meta::Project,  Meta::Experiment, Meta::Comment,   Meta::CenterBE,
                     Meta::Cycle,    Meta::Date,       Meta::StartTime, Meta::Resolution,
                     Meta::XRayType, Meta::Xray,       Meta::SpotType,  Meta::Method,
                     Meta::Recipe,   Meta::RegName,    Meta::Sig,       Meta::Dither,
                     Meta::Hlin,     Meta::Template,   Meta::Line};
    const com::ComPtr<IDispatch> v = view();
    IDispatch* pgraph = v.get();
    beginRegionSpectrum(pgraph);
    writeRegionMetadata(pgraph, rs, road);
    writeAfterStart(pgraph, {AfterStart::Dwell});
    com::passOverFailure([&] { takeDetector(true); });
    writeDetectorWidth(pgraph, cbe, res, 64);
    double step = 0, low = 0;
    int32_t points = 0;
    try {
        RunNonScanned(setup.dither, setup.hlin, setup.sig, cbe, vb::CLng(nscans), res, step, low,
                      points);
    } catch (const std::exception& e) {
        regionStartFailed(e);
        return;
    }
    TotalDwell = seconds;
    frmWaitRes().Show();
    writeAfterStart(pgraph, {AfterStart::Scanning});
    SetMeta(pgraph, "EvStep", com::Variant(step));
    SetMeta(pgraph, "LowBE", com::Variant(low));
    writeAfterStart(pgraph, {AfterStart::Dwell, AfterStart::NotScanned, AfterStart::WindowWidth,
                             AfterStart::SpotSize, AfterStart::Counts});
    ElapseTime = executorHost().Now();
    if (nscans <= 0)
        TimeEnd = ElapseTime + seconds / SecondsPerDay;
}

void Executor::EXSurvey(dao::Recordset& rs, RowParameters& Sparm, RowParameters& vParm) {
    const std::string line = lineOf(rs);
    const char* source = "Survey Function";
    nscans = 0;
    int32_t seconds = 0;
    if (!ReadCount(Sparm, vParm, "Scans", line, source, source, nscans, seconds))
        return;
    takeDetector(true);
    const auto missing = [&](const char* what) {
        return Refusal{errMissingParameter, source,
                       std::string("Can not find the ") + what + " parameter on line " + line +
                           ".  Run aborted."};
    };
    const double lbe = NumberParameter(Sparm, vParm, "lbe", missing("LBE"), line);
    if (lbe < -50 || lbe > 1200)
        Refuse({errOutOfRange, source,
                "The lBE parm on line " + line + " must be between -50 and 1200 ev.  Run Aborted"});
    const double ww = NumberParameter(Sparm, vParm, "Wnd Width", missing("Window Width"), line);
    if (ww <= 0)
        Refuse({errOutOfRange, source,
                "The Window Width parameter on line " + line +
                    " must be between greater than 0 ev.  Run Aborted"});
    const double step = NumberParameter(Sparm, vParm, "Ev/Step", missing("Ev/Step"), line);
    if (!(step > 0 && step <= ww))
        Refuse({errOutOfRange, source,
                "The Ev/Step parameter on line " + line +
                    " must be > 0 and < = Window width.  Run Aborted"});
    RequirePoints(ww, step, line, source);
    const int32_t res = ResolutionParameter(Sparm, vParm, missing("Resolution"), line);
    const double dwell = dwellParameter(Sparm, vParm, line, source);
    com::check(detector->put_DwellTime(vb::CLng(dwell)));
    RegionSetup setup;
    readRegionConfiguration(setup);
    applyRowSettings(rs, Sparm, vParm, "Scans,Wnd Width,Res#,LBE,Ev/Step,Spot Size,Tm/Step");
    if (runState().ConnectionFailed)
        return;
    openScanTable();

    RegionRoad road;
    road.setup = &setup;
    road.method = road.tagWord = "Survey";
    road.low = lbe;
    road.centre = lbe + ww / 2;
    road.ww = ww;
    road.step = step;
    road.res = res;
    road.seconds = seconds;
    road.metadata = {Meta::Project,  Meta::Experiment, Meta::Comment,    Meta::Date,
                     Meta::Cycle,    Meta::Resolution, Meta::XRayType,   Meta::Xray,
                     Meta::SpotType, Meta::CenterBE,   Meta::ReadCentre, Meta::SpotSize,
                     Meta::Method,   Meta::Recipe,     Meta::RegName,    Meta::Sig,
                     Meta::Dither,   Meta::Hlin,       Meta::Template,   Meta::Line,
                     Meta::ViewTag};
    road.afterStart = {AfterStart::Scanning, AfterStart::StepUsed,    AfterStart::Dwell,
                       AfterStart::Scanned,  AfterStart::WindowWidth, AfterStart::Counts};
    acquireScannedRegion(rs, road);
}

} // namespace capture::run
