/*
 * Combines two spectra channel by channel, or applies a constant or factor to one. ClipWalk
 * belongs before CombineCounts: it trims the walk until each index lies inside both operands, and
 * CombineCounts then follows it from the last result channel down to 0. Results are new vectors,
 * so the operands stay as they were.
 */
#include "DataRed/numeric/SpectrumArithmetic.h"

#include "common/Rounding.h"

#include <algorithm>
#include <cmath>

namespace mirl {

namespace {

// Unsigned addition wraps by definition, where signed overflow would be undefined: 2147483647 + 1
// gives -2147483648.
int32_t wrapAdd(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) + uint32_t(b));
}

int32_t wrapSub(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) - uint32_t(b));
}

} // namespace

bool SamePhase(double a, double step, double b) {
    const double q = std::abs(a - b) / step;
    return q - std::trunc(q) < 0.001;
}

ChannelWalk ClipWalk(const ChannelWalk& walk, int64_t firstNpts, int64_t secondNpts,
                     int64_t& lowDropped) {
    // Result channel k reads index top - (n - 1 - k): valid for n - 1 - top <= k and
    // k <= npts - 1 - top + n - 1.
    const int64_t last = walk.n - 1;
    // With n = 5, tops 6 and 3, and operands of 6 and 10 channels, k runs from 1 to 3: one channel
    // goes at each end, leaving n = 3 with tops 5 and 2.
    const int64_t kmin = std::max<int64_t>({0, last - walk.firstTop, last - walk.secondTop});
    const int64_t kmax = std::min<int64_t>(
        {last, firstNpts - 1 - walk.firstTop + last, secondNpts - 1 - walk.secondTop + last});
    ChannelWalk clipped;
    // No common channel, or an empty walk: the result has n = 0 and the whole walk counts as
    // dropped.
    if (kmax < kmin) {
        lowDropped = std::max<int64_t>(walk.n, 0);
        return clipped;
    }
    lowDropped = last - kmax;
    clipped.n = kmax - kmin + 1;
    clipped.firstTop = walk.firstTop - lowDropped;
    clipped.secondTop = walk.secondTop - lowDropped;
    return clipped;
}

std::vector<int32_t> CombineCounts(const std::vector<int32_t>& first,
                                   const std::vector<int32_t>& second, const ChannelWalk& walk,
                                   bool isAdd) {
    std::vector<int32_t> result(std::size_t(std::max<int64_t>(walk.n, 0)));
    int64_t ix = walk.firstTop;
    int64_t ix2 = walk.secondTop;
    for (int64_t k = walk.n - 1; k >= 0; --k, --ix, --ix2) {
        // A walk that was not clipped throws std::out_of_range here; a negative index becomes a
        // huge size_t and is caught too.
        const int32_t a = first.at(std::size_t(ix));
        const int32_t b = second.at(std::size_t(ix2));
        result[std::size_t(k)] = isAdd ? wrapAdd(a, b) : wrapSub(a, b);
    }
    return result;
}

std::vector<int32_t> SubtractConstant(const std::vector<int32_t>& counts, int32_t constant) {
    std::vector<int32_t> result(counts.size());
    std::transform(counts.begin(), counts.end(), result.begin(),
                   [constant](int32_t c) { return wrapSub(c, constant); });
    return result;
}

std::vector<int32_t> ScaleCounts(const std::vector<int32_t>& counts, double factor) {
    std::vector<int32_t> result(counts.size());
    std::transform(counts.begin(), counts.end(), result.begin(),
                   [factor](int32_t c) { return common::roundHalfUpTrunc(c * factor); });
    return result;
}

} // namespace mirl
