#include "DataRed/numeric/Background.h"

#include "common/DebugTrace.h"
#include "common/Exception.h"
#include "common/Rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

namespace mirl {

namespace {

void checkSegment(std::span<const int32_t> counts, size_t backSize, int32_t c, int32_t d) {
    if (c < 0 || d < c || static_cast<size_t>(d) >= counts.size())
        throw Exception("Background segment " + std::to_string(c) + ".." + std::to_string(d) +
                        " lies outside the counts");
    if (backSize < static_cast<size_t>(d - c) + 1)
        throw Exception("Background array too short for its segment");
}

// Stores a background value: as it stands in the float form, whole part toward zero in the
// group form.
template <typename Elem, typename Real> Elem linearElement(Real v) {
    if constexpr (std::is_same_v<Elem, int32_t>)
        return common::truncToInt32(v);
    else
        return v;
}

template <typename Real, typename Elem>
void linearSegment(std::span<const int32_t> counts, std::span<Elem> back, Real& area, Real a,
                   Real b, int32_t c, int32_t d) {
    checkSegment(counts, back.size(), c, d);
    const Real slope = (b - a) / static_cast<Real>(std::max(d - c, 1));
    area = 0;
    back[0] = linearElement<Elem>(a);
    for (int32_t i = c + 1; i <= d; ++i) {
        const size_t e = static_cast<size_t>(i - c);
        back[e] = linearElement<Elem>(a + static_cast<Real>(i - c) * slope);
        area += static_cast<Real>(counts[static_cast<size_t>(i)]) - static_cast<Real>(back[e]);
    }
}

template <typename Real>
Real initialShirleyArea(std::span<const int32_t> counts, Real a, Real b, int32_t c, int32_t d) {
    const Real width = static_cast<Real>(std::max(d - c, 1));
    Real q = 0;
    for (int32_t i = c; i <= d; ++i)
        q += static_cast<Real>(counts[static_cast<size_t>(i)]) -
             (a + static_cast<Real>(i - c) * (b - a) / width);
    return q + (a - b) * static_cast<Real>(0.5);
}

// One walk from the low-binding-energy end: fills bk (element 0 at channel c) and returns the
// area gathered above it over channels c .. d - 1.
template <typename Real>
Real shirleyWalk(std::span<const int32_t> counts, std::vector<Real>& bk, Real a, Real b, Real k,
                 int32_t c, int32_t d) {
    bk[static_cast<size_t>(d - c)] = b;
    Real r = 0;
    for (int32_t i = d - 1; i >= c; --i) {
        const size_t e = static_cast<size_t>(i - c);
        const Real v = std::min(b + std::max(static_cast<Real>(0), k * r), a);
        const Real count = static_cast<Real>(counts[static_cast<size_t>(i)]);
        if (count > v) {
            r += count - v;
            bk[e] = v;
        } else {
            bk[e] = bk[e + 1];
        }
    }
    return r;
}

template <typename Real, typename Elem>
void shirleySegment(std::span<const int32_t> counts, std::span<Elem> back, Real& area, Real a,
                    Real b, int32_t c, int32_t d) {
    if (!(a > b)) {
        linearSegment(counts, back, area, a, b, c, d);
        return;
    }
    checkSegment(counts, back.size(), c, d);
    std::vector<Real> bk(static_cast<size_t>(d - c) + 1);
    Real q = initialShirleyArea(counts, a, b, c, d);
    for (int iter = 0; iter < ShirleyMaxIterations; ++iter) {
        if (q == 0)
            q = 1;
        const Real r = shirleyWalk(counts, bk, a, b, (a - b) / q, c, d);
        const Real sum = q + r;
        const double del = sum == 0 ? std::numeric_limits<double>::infinity()
                                    : std::fabs(static_cast<double>((q - r) / sum));
        common::debugTrace("CalculateShirleyBackground: iter %d, %lf, %lf, del %lf", iter,
                           static_cast<double>(q), static_cast<double>(r), del);
        if (del < ShirleyConvergence) {
            q = r;
            break;
        }
        q = q + (r - q) * static_cast<Real>(ShirleyRelaxation);
    }
    for (size_t e = 0; e < bk.size(); ++e)
        back[e] = static_cast<Elem>(common::roundHalfUpTrunc(static_cast<double>(bk[e])));
    area = q;
}

template <typename Real, typename Elem>
void runSegment(EnumBackgroundType type, std::span<const int32_t> counts, std::span<Elem> back,
                Real& area, Real a, Real b, int32_t c, int32_t d) {
    if (type == BckShirley)
        shirleySegment(counts, back, area, a, b, c, d);
    else
        linearSegment(counts, back, area, a, b, c, d);
}

void checkRequest(std::span<const int32_t> counts, const BackgroundRegion& region,
                  int32_t numEndPointsToAverage, EnumBackgroundType type) {
    if (counts.empty())
        throw Exception("The spectrum has no counts");
    if (counts.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw Exception("The spectrum has too many counts");
    CheckBackgroundRegion(region, static_cast<int32_t>(counts.size()));
    if (numEndPointsToAverage < 0)
        throw Exception("NumEndPointsToAverage must not be negative");
    if (type < BckNone || type > BckShirley)
        throw Exception("Unknown background type " + std::to_string(type));
}

// Both segments of a region into back (LowBEIndex - HighBEIndex + 1 elements); returns the area.
template <typename Real, typename Elem>
Real regionBackground(std::span<const int32_t> counts, const BackgroundRegion& region,
                      int32_t numEndPoints, EnumBackgroundType type, std::span<Elem> back) {
    const auto [high, mid, low] = region;
    const int32_t last = static_cast<int32_t>(counts.size()) - 1;
    if (type == BckNone) {
        std::fill(back.begin(), back.end(), Elem{0});
        Real area = 0;
        for (int32_t i = high; i <= low; ++i)
            area += static_cast<Real>(counts[static_cast<size_t>(i)]);
        return area;
    }
    const auto anchor = [&](int32_t index) {
        return static_cast<Real>(AverageAroundIndex(counts, index, 0, last, numEndPoints));
    };
    const Real yHigh = anchor(high);
    const Real yMid = anchor(mid);
    const Real yLow = anchor(low);
    // A region of one channel runs neither segment: it takes its anchor value.
    back[0] = linearElement<Elem>(yHigh);
    Real area = 0;
    if (mid > high)
        runSegment(type, counts, back, area, yHigh, yMid, high, mid);
    if (low > mid) {
        Real segmentArea = 0;
        runSegment(type, counts, back.subspan(static_cast<size_t>(mid - high)), segmentArea, yMid,
                   yLow, mid, low);
        area += segmentArea;
    }
    return area;
}

size_t regionSize(const BackgroundRegion& region) {
    return static_cast<size_t>(region.lowBEIndex - region.highBEIndex) + 1;
}

} // namespace

void CheckBackgroundRegion(const BackgroundRegion& region, int32_t npts) {
    const auto [high, mid, low] = region;
    if (high < 0 || mid < high || low < mid || low >= npts)
        throw Exception("Region indexes HighBEIndex " + std::to_string(high) + ", MidBEIndex " +
                        std::to_string(mid) + ", LowBEIndex " + std::to_string(low) +
                        " must satisfy 0 <= HighBEIndex <= MidBEIndex <= LowBEIndex < " +
                        std::to_string(npts));
}

int32_t AverageAroundIndex(std::span<const int32_t> counts, int32_t index, int32_t first,
                           int32_t last, int32_t n) {
    const int64_t size = static_cast<int64_t>(counts.size());
    if (index < 0 || index >= size)
        throw Exception("AverageAroundIndex: index " + std::to_string(index) +
                        " lies outside the counts");
    if (n < 0)
        throw Exception("AverageAroundIndex: the number of points must not be negative");
    const int64_t from = std::max<int64_t>({int64_t{index} - n, first, 0});
    const int64_t to = std::min<int64_t>({int64_t{index} + n, last, size - 1});
    if (from > to)
        return counts[static_cast<size_t>(index)];
    int64_t sum = 0;
    for (int64_t k = from; k <= to; ++k)
        sum += counts[static_cast<size_t>(k)];
    return static_cast<int32_t>(sum / (to - from + 1)); // toward zero, within the 32-bit range
}

void CalculateLinearBackground(std::span<const int32_t> counts, std::span<float> back, float& area,
                               float a, float b, int32_t c, int32_t d) {
    linearSegment(counts, back, area, a, b, c, d);
}

void CalculateLinearBackground(std::span<const int32_t> counts, std::span<int32_t> back,
                               double& area, double a, double b, int32_t c, int32_t d) {
    linearSegment(counts, back, area, a, b, c, d);
}

void CalculateShirleyBackground(std::span<const int32_t> counts, std::span<float> back, float& area,
                                float a, float b, int32_t c, int32_t d) {
    shirleySegment(counts, back, area, a, b, c, d);
}

void CalculateShirleyBackground(std::span<const int32_t> counts, std::span<int32_t> back,
                                double& area, double a, double b, int32_t c, int32_t d) {
    shirleySegment(counts, back, area, a, b, c, d);
}

std::vector<int32_t> CalculateBackground(std::span<const int32_t> counts,
                                         const BackgroundRegion& region,
                                         int32_t numEndPointsToAverage, EnumBackgroundType type) {
    checkRequest(counts, region, numEndPointsToAverage, type);
    std::vector<float> back(regionSize(region));
    regionBackground<float>(counts, region, numEndPointsToAverage, type, std::span<float>(back));
    std::vector<int32_t> result(back.size());
    std::transform(back.begin(), back.end(), result.begin(),
                   [](float v) { return common::truncToInt32(v); });
    return result;
}

GroupBackground CalculateGroupBackground(std::span<const int32_t> counts,
                                         const BackgroundRegion& region,
                                         int32_t numEndPointsToAverage, EnumBackgroundType type) {
    checkRequest(counts, region, numEndPointsToAverage, type);
    GroupBackground result;
    result.background.resize(regionSize(region));
    result.area = regionBackground<double>(counts, region, numEndPointsToAverage, type,
                                           std::span<int32_t>(result.background));
    return result;
}

} // namespace mirl
