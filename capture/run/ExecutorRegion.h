// What the region runners share (internal to the executor): the configuration they read afresh
// for every region, the lookup of a row's parameters with the refusals that name the recipe
// line, and the puts of a new spectrum's metadata, each of which a failing step passes over.
#pragma once

#include "capture/run/Executor.h"

#include <optional>
#include <string>
#include <vector>

namespace capture::run {

// The correction switches and the X-ray description of the configuration.
struct Executor::RegionSetup {
    bool hlin = false, sig = false, dither = false;
    std::string sourceText; // the satellite text of the source named by SourceType
    int32_t spotType = 0;
    int32_t xrays = 0;
};

// A refusal of a row: error number, source and description.
struct Refusal {
    int32_t number;
    const char* source;
    std::string description;
};
[[noreturn]] void Refuse(const Refusal& refusal);

// The position of a parameter; raises the refusal when the row has none.
int16_t RequireParameter(const RowParameters& Sparm, const std::string& name,
                         const Refusal& missing);
// The number a present parameter holds; a value that is no number, or one beyond the range of
// numbers ("1e400"), is refused (error 10005, naming the parameter and the line) rather than read
// as 0 or left to overflow.
double NumberParameter(const RowParameters& Sparm, const RowParameters& vParm,
                       const std::string& name, const Refusal& missing, const std::string& line);
// The resolution number of a row: one of the analyser's five resolutions, 1 to 5; any other is
// refused (error 10008) before anything starts.
int32_t ResolutionParameter(const RowParameters& Sparm, const RowParameters& vParm,
                            const Refusal& missing, const std::string& line);
// The most points one scanned spectrum holds (the accumulation's request counts them in 16 bits).
inline constexpr double MostPointsInSpectrum = 65535;
// Refuses (error 10008) a window and step that give more points than a spectrum holds.
void RequirePoints(double ww, double step, const std::string& line, const char* source);
// A scan count or a number of seconds as a row gives it: a whole number from 0 to 32767; any
// other is refused (error 10008, naming the parameter and its range).
int16_t CountValue(double value, const std::string& name, const std::string& line,
                   const char* source);

// The count of a region's row (its "Scans/time", "Time" or "Scans"): a number of scans, or a time
// (a text with ":") in whole seconds, which timeIsScans makes the seconds of a plain number too.
// False when its time text could not be converted: its message was shown and the row starts
// nothing. missingSource names the refusal of a missing count, source the others.
bool ReadCount(const RowParameters& Sparm, const RowParameters& vParm, const char* name,
               const std::string& line, const char* missingSource, const char* source,
               double& scans, int32_t& seconds, bool timeIsScans = false);

// The scans of a time: one scan takes (window + detector width) / step points of dwell ms each.
double ScansInTime(int32_t seconds, double step, double ww, double width, double dwellMs);

// The acquisition metadata of a new spectrum, in the order a runner writes them through the view.
enum class Meta {
    Project,
    Experiment,
    Comment,
    LowBE,
    CenterBE,
    ReadCentre, // the centre energy read back from the view: the detector width is taken there
    Cycle,
    Date,
    StartTime,
    Resolution,
    XRayType,
    Xray,
    SpotType,
    SpotSize, // the spot the controller has set
    Method,
    Recipe,
    RegName,
    Sig,
    Dither,
    Hlin,
    Template,
    Line,
    ViewTag, // the view's tag: the position's label and the region's name (or the method's word)
    Save,    // the document saved in place with the new, empty spectrum
};

// What the controller reports once the accumulation has started, in the order a runner writes it.
enum class AfterStart {
    Scanning,    // the view's IsScanning
    StepUsed,    // EvStep: the step the controller uses
    Dwell,       // DwellMs: the detector's dwell
    Scanned,     // IsScanned true
    NotScanned,  // IsScanned false
    NotTemp,     // IsTemp false
    WindowWidth, // the controller's window
    SpotSize,    // the controller's spot
    Counts,      // the counts buffer, one zero per point, given to the new spectrum
};

// One road through a region: what the runners of scanned regions differ in.
struct Executor::RegionRoad {
    const RegionSetup* setup = nullptr;
    const char* method = "";  // the spectrum's Method
    const char* tagWord = ""; // the view's tag for a row without a region name
    double low = 0;           // LowBE as written
    double centre = 0;        // CenterBE as written
    double ww = 0, step = 0;
    int32_t res = 0;
    int32_t seconds = 0; // the region's time (0: a count was given)
    std::vector<Meta> metadata;
    bool lowFromView = false;     // the start's low energy as the view holds it after the puts
    bool abortForDetector = true; // the detector taken after stopping any accumulation
    LONG highChannel = 64;        // the upper channel of the detector width
    bool openEnded = true;        // the start asks for 9999 scans; the poll ends at nscans
    std::vector<AfterStart> afterStart;
};

// A metadata put of the new spectrum through the view; a failure passes the step over.
void SetMeta(IDispatch* view, const char* name, const com::Variant& value);
// A switch as the view's Sig, Dither and Hlin take it.
com::Variant SwitchText(bool on);
// The comment of a new spectrum: the run's description, or "None Entered".
com::Variant CommentOfRun();

} // namespace capture::run
