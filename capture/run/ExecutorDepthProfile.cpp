// The depth profile runner: a Depth Profile row acquires the regions of its template's list again
// and again, cycle by cycle, with an etch of the sample between two cycles. Each acquisition is a
// new spectrum of the view's document with its group, cycle, cumulative etch time and colour,
// and afterwards a whole-range area peak with a Shirley background and the overlays that draw
// them. Stop at the end of the scan finishes the cycle first; an abort ends at once; a pause
// holds between cycles.
#include "capture/globals/GlobalDeclares.h"
#include "capture/globals/MainWindowHost.h"
#include "capture/globals/RunState.h"
#include "capture/globals/TimeConvFunc.h"
#include "capture/globals/WaitWindow.h"
#include "capture/recipe/VezoScript.h"
#include "capture/run/DepthOverlays.h"
#include "capture/run/Executor.h"
#include "capture/run/ExecutorHost.h"
#include "capture/run/ExecutorRegion.h"
#include "capture/run/ExecutorSupport.h"
#include "capture/schema/CaptureQueries.h"
#include "platform/com/Error.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

#include <array>
#include <vector>

namespace capture::run {

using namespace support;

namespace {

constexpr const char* DepthProfileHeader = "Spot Size,Res#,Etch,Flood Gun,Cycles,Rotate";

// The colours of a profile's regions, as Windows colour values (red in the low byte).
constexpr int32_t rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}
constexpr std::array<int32_t, 16> RegionColors{
    rgb(0, 0, 0),       rgb(0, 0, 128),   rgb(0, 128, 0),   rgb(0, 128, 128),
    rgb(128, 0, 0),     rgb(128, 0, 128), rgb(128, 128, 0), rgb(192, 192, 192),
    rgb(128, 128, 128), rgb(0, 0, 255),   rgb(0, 255, 0),   rgb(0, 255, 255),
    rgb(255, 0, 0),     rgb(255, 0, 255), rgb(255, 255, 0), rgb(255, 255, 255)};

void setField(dao::Recordset& rs, const char* name, const com::Variant& value) {
    rs.Edit();
    rs.Fields()(name)->SetValue(value);
    rs.Update();
}

void showChart(IDispatch* view, SHORT mode) {
    com::passOverFailure([&] { call(view, "ShowChart", {com::Variant(mode)}); });
}

} // namespace

struct Executor::DepthProfile {
    dao::Recordset* row = nullptr;
    RowParameters* Sparm = nullptr;
    RowParameters* vParm = nullptr;
    int16_t cycles = 0;
    int16_t cycle = 0;
    DATE etchStep = 0;
    bool rotate = false;
    RegionSetup setup;
    std::shared_ptr<dao::Recordset> regions;
};

void Executor::ExDepthProfile(dao::Recordset& rs, RowParameters& Sparm, RowParameters& vParm) {
    RunState& state = runState();
    ExecutorHost& host = executorHost();
    state.StopAfterCycle = false;
    state.DepthProfileActive = true;
    nscans = 0;
    struct Ended {
        ~Ended() {
            runState().DepthProfileActive = false;
            runState().StopAfterCycle = false;
        }
    } ended;

    const std::string line = lineOf(rs);
    DepthProfile profile;
    profile.row = &rs;
    profile.Sparm = &Sparm;
    profile.vParm = &vParm;
    const int16_t cyclesAt =
        RequireParameter(Sparm, "Cycles",
                         {errMissingParameter, "scanned Function",
                          "Can not find the Cycles parameter on line " + line + ".  Run aborted."});
    const std::string& cyclesText = vParm[std::size_t(cyclesAt)];
    profile.cycles = isNumber(cyclesText) ? vb::CInt(numberOf(cyclesText)) : 0;
    const int16_t etchAt =
        RequireParameter(Sparm, "Etch",
                         {errMissingParameter, "scanned Function",
                          "Can not find the Etch parameter on line " + line + ".  Run aborted."});
    std::string etchText = vParm[std::size_t(etchAt)];
    bool error = false;
    std::string message;
    const double etchSeconds = capture::Time_Sec_Convert(etchText, error, message);
    if (error) {
        MsgBox(message);
        return;
    }
    profile.etchStep = capture::SecondsToDate(etchSeconds);
    state.AdjEtchSec = 0;
    const int16_t rotateAt = GetParmIndex(Sparm, "Rotate");
    profile.rotate = rotateAt > 0 && (same(vParm[std::size_t(rotateAt)], "YES") ||
                                      same(vParm[std::size_t(rotateAt)], "ON"));
    if (!spectrometer)
        InitSpectrometer();
    if (!spectrometer)
        throw vb::Error(vb::errObjectNotSet);
    com::check(spectrometer->AbortAccumulation());
    takeDetector(true);
    readRegionConfiguration(profile.setup);
    for (int i = 1; i <= 20; ++i) {
        const std::string name = Sparm[std::size_t(i)];
        if (!name.empty() && containsNoCase(DepthProfileHeader, name) && !same(name, "Etch"))
            DoFunc(rs, name, vParm[std::size_t(i)], Sparm, vParm);
    }
    if (state.ConnectionFailed)
        return;

    std::shared_ptr<dao::Database> project = mainWindow().ProjectDb();
    if (recipe::VezoScript* script = host.Script(); script && script->RemoteDB())
        project = script->RemoteDB();
    if (!project)
        throw vb::Error(vb::errObjectNotSet, "No project database is open.");
    const std::string templateName = fieldText(rs, "FuncName");
    const auto openRegions = [&] {
        return capture::schema::OpenQuery(*project, "qryGetDepthPFList",
                                          {{"pparm", com::Variant(templateName)}});
    };
    profile.regions = openRegions();
    const com::ComPtr<IDispatch> v = view();
    IDispatch* pgraph = v.get();
    showChart(pgraph, 0);

    if (!profile.regions->Eof()) {
        // The list starts again from nothing: one group for every spectrum of this profile, a
        // colour per region (the palette repeats after 16).
        const LONG group = call(pgraph, "GetNextGrpNum", {com::Variant(SHORT(1))}).toLong();
        int index = 0;
        for (; !profile.regions->Eof(); profile.regions->MoveNext(), ++index) {
            dao::Recordset& entry = *profile.regions;
            entry.Edit();
            entry.Fields()("GrpID")->SetValue(com::Variant(group));
            entry.Fields()("Cycle")->SetValue(com::Variant(LONG(0)));
            entry.Fields()("etchtime")->SetValue(com::Variant(DATE(0)));
            entry.Fields()("Color")->SetValue(
                com::Variant(LONG(RegionColors[std::size_t(index) % RegionColors.size()])));
            entry.Update();
        }
        while (profile.cycle < profile.cycles) {
            ++profile.cycle;
            profile.regions = openRegions();
            for (; !profile.regions->Eof(); profile.regions->MoveNext()) {
                if (depthProfileRegion(profile, *profile.regions) == RegionEnd::Return)
                    return;
                if (state.StopRequestFlag && !state.StopAfterCycle)
                    break;
            }
            // The end of a cycle.
            showChart(pgraph, 1);
            profile.regions = openRegions();
            com::passOverFailure([&] {
                // The number of cycles as the recipe row holds it now.
                auto rows =
                    capture::schema::OpenQuery(*m_rowDatabase, "qryExplistByExperiment",
                                               {{"eparm", fieldValue(rs, "experimentlink")}});
                for (; !rows->Eof(); rows->MoveNext())
                    if (fieldValue(*rows, "ID").toLong() == fieldValue(rs, "ID").toLong()) {
                        const std::string now = fieldText(*rows, "ov" + std::to_string(cyclesAt));
                        profile.cycles = isNumber(now) ? vb::CInt(numberOf(now)) : 0;
                    }
            });
            double etched = 0;
            if (profile.cycle < profile.cycles) {
                if (state.AdjEtchSec > 0) {
                    profile.etchStep = capture::SecondsToDate(state.AdjEtchSec);
                    state.AdjEtchSec = 0;
                }
                if (!state.StopRequestFlag)
                    etched = doEtch(com::Variant(profile.etchStep), com::Variant(profile.rotate),
                                    profile.cycle);
                if (state.ConnectionFailed)
                    return;
            }
            // The cumulative etch time counts the etching that ran.
            com::passOverFailure([&] {
                if (profile.regions->Eof())
                    return;
                const double t =
                    vb::CDbl(fieldValue(*profile.regions, "etchtime")) + etched / SecondsPerDay;
                for (; !profile.regions->Eof(); profile.regions->MoveNext())
                    setField(*profile.regions, "etchtime", com::Variant(DATE(t)));
            });
            showChart(pgraph, 0);
            while (state.PauseRequested && !state.StopRequestFlag)
                host.DoEvents();
            com::passOverFailure([this] { hideDocumentSpectra(); });
            if (state.StopRequestFlag) {
                setFloodGun(com::Variant(false));
                return;
            }
        }
    }
    // The end of the row: every spectrum hidden with its series, the flood gun off, the document
    // saved.
    com::passOverFailure([&] {
        for (const auto& spectrum : documentSpectra(pgraph)) {
            com::passOverFailure([&] { put(spectrum.get(), "Visible", com::Variant(false)); });
            com::passOverFailure([&] {
                const auto graph = objectOf(get(spectrum.get(), "ObjectRef"));
                const LONG index = get(graph.get(), "grapharray").toLong();
                const auto chart = objectOf(get(pgraph, "miGSControl"));
                const std::vector<com::Variant> at{com::Variant(index)};
                const auto series = objectOf(com::getProperty(chart.get(), "Series", at));
                put(series.get(), "Active", com::Variant(false));
            });
        }
    });
    setFloodGun(com::Variant("False"));
    state.DepthProfileActive = false;
    state.StopAfterCycle = false;
    com::passOverFailure([&] { call(pgraph, "UPDateSpecList"); });
    com::passOverFailure([&] { call(pgraph, "SaveCDocINPlace"); });
}

Executor::RegionEnd Executor::depthProfileRegion(DepthProfile& profile, dao::Recordset& entry) {
    RunState& state = runState();
    ExecutorHost& host = executorHost();
    dao::Recordset& rs = *profile.row;
    const com::ComPtr<IDispatch> v = view();
    IDispatch* pgraph = v.get();
    const std::string line = lineOf(rs);
    m_regionFailure.clear();

    showChart(pgraph, 0);
    SetMeta(pgraph, "IsScanning", com::Variant(true));
    com::passOverFailure([&] { call(pgraph, "NewSpectrum"); });
    com::passOverFailure([&] {
        put(pgraph, "GroupID", fieldValue(entry, "GrpID"));
        put(pgraph, "cycle", com::Variant(SHORT(vb::CInt(fieldValue(entry, "Cycle")) + 1)));
        setField(entry, "Cycle", com::Variant(LONG(get(pgraph, "cycle").toLong())));
        put(pgraph, "Color", fieldValue(entry, "Color"));
    });
    int32_t r = 0;
    com::passOverFailure([&] { r = vb::CLng(fieldValue(entry, "RES")); });
    if (r < 1 || r > 5)
        throw vb::Error(errBadValue, "The resolution number is invalid", "Depth Profile Execution");
    RegionRoad names;
    names.setup = &profile.setup;
    names.metadata = {Meta::Project, Meta::Experiment};
    writeRegionMetadata(pgraph, rs, names);
    com::passOverFailure([&] {
        put(pgraph, "EtchTime", com::Variant(DATE(vb::CDbl(fieldValue(entry, "etchtime")))));
    });
    names.metadata = {Meta::Comment};
    writeRegionMetadata(pgraph, rs, names);
    com::passOverFailure([&] {
        if (detector)
            return;
        if (!spectrometer) {
            InitSpectrometer();
        } else {
            com::check(spectrometer->AbortAccumulation());
            com::check(spectrometer->GetDetector(detector.put()));
        }
    });
    double cbe = 0;
    com::passOverFailure([&] { cbe = vb::CDbl(fieldValue(entry, "CBE")); });
    double width = 0;
    int16_t dwell = 0;
    com::passOverFailure([&] {
        width = channelWidth(cbe, r, 63);
        LONG ms = 0;
        com::check(detector->get_DwellTime(&ms));
        dwell = vb::CInt(double(ms));
    });
    std::string scanText = fieldText(entry, "Scans/Time");
    int32_t seconds = 0;
    if (scanText.find(':') != std::string::npos) {
        bool error = false;
        std::string message;
        const double converted = capture::Time_Sec_Convert(scanText, error, message);
        if (error) {
            MsgBox(message);
            return RegionEnd::Return;
        }
        seconds = vb::CLng(converted);
        nscans = 0;
    } else if (isNumber(scanText)) {
        nscans = vb::CInt(numberOf(scanText));
    } else {
        throw vb::Error(errNotTimeOrScans,
                        "Scan time parameter on line " + line +
                            ", is not a time or a number of scans.  Run aborted.",
                        "Unscanned Function");
    }
    const com::Variant scanType = fieldValue(entry, "ScanType");
    const bool scanned = (scanType.vt == VT_BOOL && scanType.boolVal != VARIANT_FALSE) ||
                         (scanType.vt == VT_BSTR && same(scanType.toString(), "scanned"));
    double ww = 0, step = 0;
    if (scanned) {
        com::passOverFailure([&] { ww = vb::CDbl(fieldValue(entry, "WW")); });
        com::passOverFailure([&] { step = vb::CDbl(fieldValue(entry, "EV/Step")); });
        SetMeta(pgraph, "LowBE", com::Variant(cbe - ww / 2));
        SetMeta(pgraph, "IsScanned", com::Variant(true));
    } else {
        SetMeta(pgraph, "LowBE", com::Variant(cbe - width / 2));
        SetMeta(pgraph, "IsScanned", com::Variant(false));
    }
    const RegionSetup& setup = profile.setup;
    RegionRoad road;
    road.setup = &setup;
    road.method = "Depth Profile";
    road.centre = cbe;
    road.res = r;
    road.metadata = {Meta::CenterBE, Meta::Date,     Meta::Resolution, Meta::XRayType,
                     Meta::Xray,     Meta::SpotType, Meta::Method,     Meta::Recipe,
                     Meta::Sig,      Meta::Dither,   Meta::Hlin};
    writeRegionMetadata(pgraph, rs, road);
    com::passOverFailure([&] { put(pgraph, "RegName", fieldValue(entry, "RegionName")); });
    com::passOverFailure([&] { put(pgraph, "Spectrum", get(pgraph, "RegName")); });
    road.metadata = {Meta::Template, Meta::Line};
    writeRegionMetadata(pgraph, rs, road);
    SetMeta(pgraph, "DetWidth", com::Variant(width));

    bool started = true;
    if (scanned) {
        com::passOverFailure([&] {
            if (nscans == 0)
                nscans = ScansInTime(seconds, step, ww, width, dwell);
        });
        double low = cbe - ww / 2;
        com::passOverFailure([&] { low = get(pgraph, "LowBE").toDouble(); });
        started = startScanned(setup, low, ww, vb::CLng(nscans), r, step);
        if (started) {
            runState().ScanningFlag = true;
            ElapseTime = host.Now();
            if (nscans == 0)
                TimeEnd = ElapseTime + seconds / SecondsPerDay;
            startScannedPoll();
        }
    } else {
        try {
            if (nscans == 0) {
                nscans = double(int64_t(seconds) * 1000) / dwell;
            } else {
                seconds = vb::CLng(nscans);
                nscans = nscans * 1000 / dwell;
            }
            double chnwth = 0, actlbe = 0;
            int32_t points = 0;
            RunNonScanned(setup.dither, setup.hlin, setup.sig, cbe, vb::CLng(nscans), r, chnwth,
                          actlbe, points);
            TotalDwell = seconds;
            ElapseTime = host.Now();
        } catch (const std::exception& e) {
            regionStartFailed(e);
            started = false;
        }
    }
    if (started) {
        frmWaitRes().Show();
        writeAfterStart(pgraph, {AfterStart::Scanning, AfterStart::StepUsed, AfterStart::Dwell,
                                 AfterStart::NotTemp, AfterStart::SpotSize, AfterStart::Counts,
                                 AfterStart::WindowWidth});
    }
    while (state.ScanningFlag && (!state.StopRequestFlag || state.StopAfterCycle))
        host.DoEvents();
    com::passOverFailure([this] { depthProfileOverlays(); });
    com::passOverFailure([this] { hideDocumentSpectra(); });
    com::passOverFailure([&] {
        const auto current = objectOf(get(pgraph, "CSpectrum"));
        const auto list = objectOf(get(current.get(), "Properties"));
        const std::vector<com::Variant> key{com::Variant("isDirty")};
        com::putProperty(list.get(), "Item", com::Variant(true), key);
    });
    return RegionEnd::Next;
}

void Executor::depthProfileOverlays() {
    const com::ComPtr<IDispatch> v = view();
    IDispatch* pgraph = v.get();
    const auto current = objectOf(get(pgraph, "CSpectrum"));
    const LONG n = get(current.get(), "Npts").toLong();
    const auto peak =
        objectOf(call(current.get(), "AddAreaPeak",
                      {com::Variant(n - 1), com::Variant(n - 1), com::Variant(LONG(0)),
                       com::Variant(LONG(2)), com::Variant(LONG(2)), com::Variant(false)}));
    put(peak.get(), "IsIncluded", com::Variant(false));
    put(peak.get(), "SensitivityFactor", com::Variant(999.0));
    const auto chart = objectOf(get(pgraph, "miGSControl"));
    const com::Variant shown = get(current.get(), "Visible");
    // The peak's envelope, then the group's background and composite.
    const auto peakObject = PeakObj::create();
    put(peak.get(), "ObjectRef", com::Variant(peakObject.get()));
    put(peakObject.get(), "pk", com::Variant(peak.get()));
    put(peakObject.get(), "spec", com::Variant(current.get()));
    put(peakObject.get(), "GSControl", com::Variant(chart.get()));
    put(peakObject.get(), "cdoc", com::Variant(pgraph));
    put(peakObject.get(), "gsc", com::Variant(pgraph));
    put(peakObject.get(), "visible", shown);
    const auto group = objectOf(get(peak.get(), "Parent"));
    const auto background = BackGround::create();
    put(background.get(), "BackGrnd", com::Variant(group.get()));
    put(background.get(), "GSControl", com::Variant(chart.get()));
    put(background.get(), "gsc", com::Variant(pgraph));
    put(background.get(), "visible", shown);
    put(group.get(), "ObjectRef", com::Variant(background.get()));
}

void Executor::hideDocumentSpectra() {
    for (const auto& spectrum : documentSpectra(view().get()))
        com::passOverFailure([&] {
            const auto graph = objectOf(get(spectrum.get(), "ObjectRef"));
            put(graph.get(), "visible", com::Variant(false));
        });
}

} // namespace capture::run
