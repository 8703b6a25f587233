// Smoothing, derivative and running integral of spectrum counts on plain data. Counts are in
// channel order (index 0 is the highest binding energy). Failures throw Exception.
#pragma once

#include <cstdint>
#include <vector>

namespace mirl {

// Triangular moving average over 2n + 1 channels, weights n + 1 - |k|, summed without
// wrap-around; a neighbour beyond either end takes the centre value. Each result is the sum over
// (n + 1)^2, plus one half, truncated toward zero.
std::vector<int32_t> TriangularSmooth(const std::vector<int32_t>& counts, int n);

// Fourth-order Savitzky-Golay filter of half-width m (m >= 4), truncated toward zero. Throws
// Exception "GenerateSVG_Vector: invalid arguments" for m < 4, and
// "Smooth: the <2m + 1> point interval is wider than the spectrum of <n> points" when the window
// does not fit in the spectrum.
std::vector<int32_t> PolynomialSmooth(const std::vector<int32_t>& counts, int m);

// Per-channel derivative with respect to rising binding energy (at least five channels),
// each value plus one half, truncated toward zero.
std::vector<int32_t> DerivativeCounts(const std::vector<int32_t>& counts);

// Running integral from the lowest binding energy (at least seven channels), each value plus
// one half, truncated toward zero.
std::vector<int32_t> IntegralCounts(const std::vector<int32_t>& counts);

// Counts kept on a derivative or integral stack, and taken back from it exactly (the stored
// values are whole counts, so adding a half would move a negative count up by one).
std::vector<double> ToDoubles(const std::vector<int32_t>& counts);
std::vector<int32_t> StoredCounts(const std::vector<double>& values);

} // namespace mirl
