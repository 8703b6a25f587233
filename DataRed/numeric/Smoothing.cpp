#include "DataRed/numeric/Smoothing.h"

#include "DataRed/numeric/Mathlib.h"
#include "DataRed/numeric/functions.h"
#include "common/Exception.h"
#include "common/Rounding.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace mirl {

namespace {

// Counts in rising-energy order: element k is channel Npts - 1 - k.
std::vector<double> risingEnergy(const std::vector<int32_t>& counts) {
    return {counts.rbegin(), counts.rend()};
}

// Channel i of the result reads element Npts - 1 - i of values.
std::vector<int32_t> backToChannels(const double* values, std::size_t n) {
    std::vector<int32_t> result(n);
    for (std::size_t i = 0; i < n; ++i)
        result[i] = common::roundHalfUpTrunc(values[n - 1 - i]);
    return result;
}

[[noreturn]] void throwMathError(const char* what) {
    throw Exception(std::string(what) + ": " + numeric::mathErrorMessage(numeric::mathLastError()));
}

} // namespace

std::vector<int32_t> TriangularSmooth(const std::vector<int32_t>& counts, int n) {
    const auto npts = int64_t(counts.size());
    const int64_t total = (int64_t(n) + 1) * (int64_t(n) + 1); // sum of all weights
    std::vector<int32_t> result(counts.size());
    for (int64_t i = 0; i < npts; ++i) {
        // Only neighbours inside the spectrum are visited; the weight of the others goes to the
        // centre value, so a wide window costs no more than the spectrum's length.
        const int64_t first = std::max(-int64_t(n), -i);
        const int64_t last = std::min(int64_t(n), npts - 1 - i);
        // The sum is exact in a double up to 2^53, where a 32-bit sum would already wrap.
        double sum = 0.0;
        int64_t inside = 0;
        for (int64_t k = first; k <= last; ++k) {
            const int64_t w = int64_t(n) + 1 - std::abs(k);
            inside += w;
            sum += double(w) * counts[std::size_t(i + k)];
        }
        sum += double(total - inside) * counts[std::size_t(i)];
        result[std::size_t(i)] = common::roundHalfUpTrunc(sum / double(total));
    }
    return result;
}

std::vector<int32_t> PolynomialSmooth(const std::vector<int32_t>& counts, int m) {
    constexpr int order = 4;
    // A half-width below the order is the weights' own refusal; a window wider than the spectrum
    // is refused before its weights are made, which costs time in proportion to the width.
    const int64_t window = 2 * int64_t(m) + 1;
    if (m >= order && window > int64_t(counts.size()))
        throw Exception("Smooth: the " + std::to_string(window) +
                        " point interval is wider than the spectrum of " +
                        std::to_string(counts.size()) + " points");
    std::vector<double> weights;
    numeric::GenerateSVG_Vector(m, order, weights);
    std::vector<int32_t> result(counts.size());
    numeric::ApplySymmetricKernel(counts.data(), result.data(), int(counts.size()), weights);
    return result;
}

std::vector<int32_t> DerivativeCounts(const std::vector<int32_t>& counts) {
    const auto rising = risingEnergy(counts);
    const numeric::Vector d = numeric::deriv(rising.data(), 1.0, int(rising.size()));
    if (!d)
        throwMathError("Derivative calculation");
    return backToChannels(d.get(), rising.size());
}

std::vector<int32_t> IntegralCounts(const std::vector<int32_t>& counts) {
    if (counts.size() < 7)
        throw Exception("Integral calculation requires a spectrum of at least seven data points");
    const auto rising = risingEnergy(counts);
    const numeric::Vector s = numeric::integrat(rising.data(), 1.0, int(rising.size()));
    if (!s)
        throwMathError("Integral calculation");
    return backToChannels(s.get(), rising.size());
}

std::vector<double> ToDoubles(const std::vector<int32_t>& counts) {
    return {counts.begin(), counts.end()};
}

std::vector<int32_t> StoredCounts(const std::vector<double>& values) {
    std::vector<int32_t> result(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        result[i] = common::truncToInt32(values[i]);
    return result;
}

} // namespace mirl
