// The backgrounds under a region of a spectrum: the end values averaged around the region's
// channels, the linear and the iterative Shirley background of one segment, and the whole region
// in the two numeric forms: single precision for the spectrum's CalculateBackground, double
// precision with whole-number elements and a net area for a composition group.
#pragma once

#include "DataRed/interfaces/MirlReduceTypes.h"

#include <cstdint>
#include <span>
#include <vector>

namespace mirl {

// A region of a spectrum: HighBEIndex <= MidBEIndex <= LowBEIndex, channel 0 at the highest
// binding energy.
struct BackgroundRegion {
    int32_t highBEIndex = 0;
    int32_t midBEIndex = 0;
    int32_t lowBEIndex = 0;
};

// Shirley settings of both numeric forms.
inline constexpr int ShirleyMaxIterations = 25;
inline constexpr double ShirleyRelaxation = 1.0;
inline constexpr double ShirleyConvergence = 0.01; // relative change of the area

// Throws Exception unless 0 <= HighBEIndex <= MidBEIndex <= LowBEIndex < npts.
void CheckBackgroundRegion(const BackgroundRegion& region, int32_t npts);

// The integer mean (toward zero) of the counts at index - n ... index + n that lie within
// first ... last (clipped to the counts); the count at index when none does. Throws Exception
// when index lies outside the counts or n is negative.
int32_t AverageAroundIndex(std::span<const int32_t> counts, int32_t index, int32_t first,
                           int32_t last, int32_t n);

// One segment from channel c (value a) to channel d (value b), d >= c: back receives d - c + 1
// elements, element 0 at channel c; area receives the net area above the background. The float
// form works in single precision; the group form in double precision with elements truncated
// toward zero (linear) or rounded half up (Shirley). Throw Exception when c..d lies outside the
// counts or back is shorter than the segment.
void CalculateLinearBackground(std::span<const int32_t> counts, std::span<float> back, float& area,
                               float a, float b, int32_t c, int32_t d);
void CalculateLinearBackground(std::span<const int32_t> counts, std::span<int32_t> back,
                               double& area, double a, double b, int32_t c, int32_t d);
// The iterative Shirley background; a not above b gives the linear background instead.
void CalculateShirleyBackground(std::span<const int32_t> counts, std::span<float> back, float& area,
                                float a, float b, int32_t c, int32_t d);
void CalculateShirleyBackground(std::span<const int32_t> counts, std::span<int32_t> back,
                                double& area, double a, double b, int32_t c, int32_t d);

// The background of a spectrum's region in single precision, as CalculateBackground returns it:
// LowBEIndex - HighBEIndex + 1 values, element 0 at HighBEIndex, truncated toward zero. Throws
// Exception for empty counts, a region outside the counts or out of order, a negative number of
// end points or an unknown type.
std::vector<int32_t> CalculateBackground(std::span<const int32_t> counts,
                                         const BackgroundRegion& region,
                                         int32_t numEndPointsToAverage, EnumBackgroundType type);

// A composition group's background and net area (double precision form).
struct GroupBackground {
    std::vector<int32_t> background; // element 0 at HighBEIndex
    double area = 0;                 // sum of the segments' net areas
};
GroupBackground CalculateGroupBackground(std::span<const int32_t> counts,
                                         const BackgroundRegion& region,
                                         int32_t numEndPointsToAverage, EnumBackgroundType type);

} // namespace mirl
