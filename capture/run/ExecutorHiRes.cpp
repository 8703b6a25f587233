// The region runners of the ResHi and HiSen rows: a scanned region given by its centre (ResHi) or
// low (HiSen) binding energy, checked against its limits (a value that is no number is refused
// with the row named), its dwell and X-ray spot set, its spectrum made in the view with its
// metadata and the scanned accumulation started open-ended (the road of ExecutorRegions.cpp);
// the scanned poll ends it when the scans done reach the region's count.
#include "capture/globals/RunState.h"
#include "capture/run/Executor.h"
#include "capture/run/ExecutorHost.h"
#include "capture/run/ExecutorRegion.h"
#include "capture/run/ExecutorSupport.h"
#include "platform/com/Error.h"
#include "platform/dao/Dao.h"
#include "platform/vb/Conversions.h"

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
    if (!ReadCount(Sparm, vParm, "Scans", line, "scanned Function.", "scanned Function", nscans,
                   seconds))
        return;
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

    RegionRoad road;
    road.setup = &setup;
    road.method = kind.method;
    road.low = hiSen ? energy : energy - ww / 2;
    road.centre = hiSen ? energy + ww / 2 : energy;
    road.ww = ww;
    road.step = step;
    road.res = res;
    road.seconds = seconds;
    if (hiSen)
        road.metadata = {Meta::Project,    Meta::Experiment, Meta::Comment,    Meta::LowBE,
                         Meta::Cycle,      Meta::CenterBE,   Meta::ReadCentre, Meta::Date,
                         Meta::Resolution, Meta::SpotSize,   Meta::Method,     Meta::Recipe,
                         Meta::RegName,    Meta::Sig,        Meta::Dither,     Meta::Hlin,
                         Meta::SpotType,   Meta::XRayType,   Meta::Xray,       Meta::Template,
                         Meta::Line};
    else
        // Saved once before the start, with the new empty spectrum; the start takes the low
        // energy as the view then holds it.
        road.metadata = {Meta::Project,  Meta::Experiment, Meta::Comment,  Meta::LowBE,
                         Meta::Cycle,    Meta::CenterBE,   Meta::Date,     Meta::Resolution,
                         Meta::XRayType, Meta::Xray,       Meta::Recipe,   Meta::RegName,
                         Meta::SpotType, Meta::Method,     Meta::Sig,      Meta::Dither,
                         Meta::Hlin,     Meta::Line,       Meta::Template, Meta::Save};
    road.lowFromView = !hiSen;
    road.abortForDetector = !hiSen;
    road.highChannel = 63;
    if (hiSen)
        road.afterStart = {AfterStart::Scanning,    AfterStart::Dwell,    AfterStart::Scanned,
                           AfterStart::WindowWidth, AfterStart::SpotSize, AfterStart::Counts};
    else
        road.afterStart = {AfterStart::StepUsed,   AfterStart::Dwell,    AfterStart::Scanned,
                           AfterStart::NotTemp,    AfterStart::SpotSize, AfterStart::Counts,
                           AfterStart::WindowWidth};
    acquireScannedRegion(rs, road);
}

} // namespace capture::run
