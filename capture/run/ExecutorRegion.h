// What the region runners share (internal to the executor): the configuration they read afresh
// for every region, the lookup of a row's parameters with the refusals that name the recipe
// line, and the puts of a new spectrum's metadata, each of which a failing step passes over.
#pragma once

#include "capture/run/Executor.h"

#include <optional>
#include <string>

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

// A metadata put of the new spectrum through the view; a failure passes the step over.
void SetMeta(IDispatch* view, const char* name, const com::Variant& value);
// A switch as the view's Sig, Dither and Hlin take it.
com::Variant SwitchText(bool on);
// The comment of a new spectrum: the run's description, or "None Entered".
com::Variant CommentOfRun();

} // namespace capture::run
