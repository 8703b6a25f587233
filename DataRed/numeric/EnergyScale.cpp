/*
 * Converts between channels and binding energies and reads, resamples or aligns spectra on that
 * basis. BeOfIndex and IndexOfBe are the two directions of the conversion, and the 32-bit and
 * limited variants narrow the result of IndexOfBe. Counts are stored from high to low binding
 * energy while the interpolators need ascending abscissae, so each reader either walks the
 * channels backwards or switches to kinetic energy.
 */
#include "DataRed/numeric/EnergyScale.h"

#include "DataRed/numeric/functions.h"
#include "common/Exception.h"
#include "common/Rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirl {

namespace {

constexpr const char* OverlapMessage =
    "TSpectrumDatasetImpl::ResampleSpectrum -- spectra must overlap";

// Reads through at(), so a counts vector shorter than the scale throws std::out_of_range instead
// of being read past its end.
double count(const std::vector<int32_t>& counts, int64_t i) {
    return double(counts.at(std::size_t(i)));
}

} // namespace

double BeOfIndex(const EnergyScale& scale, int64_t index) {
    return scale.lowBe + double(scale.npts - 1 - index) * std::abs(scale.dBe);
}

// Adding 0.5 before truncating picks the nearest channel: with lowBe 100, dBe 0.5 and 11 channels,
// 102.3 gives 5.1, so w = 5 and the index is 10 - 5 = 5, whose energy is 102.5.
int64_t IndexOfBe(const EnergyScale& scale, double be) {
    constexpr double farOff = 0x1p62; // channels; beyond it the whole part has no exact int64
    const double w = std::trunc((be - scale.lowBe) / std::abs(scale.dBe) + 0.5);
    // Converting NaN or an out-of-range double to int64_t is undefined, so both are replaced by a
    // finite distance first. That distance is far beyond 32 bits, which is how Int32IndexOfBe
    // recognises them.
    const double steps = std::isnan(w) ? farOff : std::clamp(w, -farOff, farOff);
    return int64_t(scale.npts - 1) - int64_t(steps);
}

std::optional<int32_t> Int32IndexOfBe(const EnergyScale& scale, double be) {
    const int64_t index = IndexOfBe(scale, be);
    if (index < std::numeric_limits<int32_t>::min() || index > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return int32_t(index);
}

std::optional<int32_t> LimitedIndexOfBe(const EnergyScale& scale, double be) {
    const std::optional<int32_t> index = Int32IndexOfBe(scale, be);
    if (!index)
        return std::nullopt;
    // The inner max keeps the clamp bounds in order for an empty scale, which then yields 0.
    return std::clamp(*index, 0, std::max(scale.npts - 1, 0));
}

double CountsAtBe(const EnergyScale& scale, const std::vector<int32_t>& counts, double e) {
    const int64_t i = IndexOfBe(scale, e);
    if (i < 0 || i >= scale.npts || std::size_t(scale.npts) > counts.size())
        throw Exception("CountsAtBe: range error");
    if (std::abs(e - BeOfIndex(scale, i)) < 0.001)
        return count(counts, i);
    // The window runs from i - 4 to i + 4, cut at the ends of the spectrum. For i = 10, lo is 5
    // and hi is 14, so channels 6 to 14 are used; for i = 2, channels 0 to 8.
    const int64_t lo = i >= 4 ? i - 5 : -1;
    const int64_t hi = std::min<int64_t>(lo + 9, scale.npts - 1);
    std::vector<double> xa;
    std::vector<double> ya;
    // Walking down from hi puts the energies in ascending order, as interp1 requires.
    for (int64_t k = hi; k > lo; --k) {
        xa.push_back(BeOfIndex(scale, k));
        ya.push_back(count(counts, k));
    }
    const int n = int(xa.size());
    if (n < 2)
        throw Exception("CountsAtBe: range error");
    return numeric::interp1(e, xa.data(), ya.data(), n, unsigned(std::min(3, n - 1)));
}

double InterpolatedCounts(const EnergyScale& scale, const std::vector<int32_t>& counts, double be,
                          double hv0) {
    if (scale.npts < 1 || std::size_t(scale.npts) > counts.size())
        return 0.0;
    if (be < scale.lowBe || be > scale.lowBe + (scale.npts - 1) * scale.dBe)
        return 0.0;
    // Raising hv to one step above the highest channel keeps the kinetic energies positive: with
    // lowBe 0, dBe 1, 11 channels and hv0 = 5, hv becomes 11 and channel 0 gets 11 - 10 = 1.
    const double hv = std::max(hv0, scale.lowBe + scale.npts * scale.dBe);
    // Each entry comes from its channel's own energy, not from its neighbour's entry, so that no
    // rounding error accumulates and a channel's energy meets its entry exactly.
    std::vector<double> ke(std::size_t(scale.npts));
    std::vector<double> ya(std::size_t(scale.npts));
    for (int32_t i = 0; i < scale.npts; ++i) {
        ke[std::size_t(i)] = hv - BeOfIndex(scale, i);
        ya[std::size_t(i)] = count(counts, i);
    }
    return numeric::interp1(hv - be, ke.data(), ya.data(), scale.npts, 3);
}

double ResampledChannels(const EnergyScale& scale, double frameLowBe, double newLowBe,
                         double newDBe) {
    constexpr double wholeTolerance = 1e-6; // of a new step
    const double top = frameLowBe + scale.npts * scale.dBe;
    const double t = (top - newLowBe) / newDBe;
    // A t of 22 gives 21, and so does 22.0000004, because the tolerance absorbs the excess; 22.3
    // gives 22.
    return std::ceil(t - wholeTolerance) - 1;
}

std::vector<int32_t> ResampleCounts(const EnergyScale& scale, const std::vector<int32_t>& counts,
                                    double frameLowBe, double newLowBe, double newDBe) {
    if (newLowBe < frameLowBe)
        throw Exception(OverlapMessage);
    const double channels = ResampledChannels(scale, frameLowBe, newLowBe, newDBe);
    // Written as a negation so that a NaN channel count is refused too. The upper limit below must
    // also be tested before the conversion to int32_t.
    if (!(channels >= 2))
        throw Exception(OverlapMessage);
    if (channels > std::numeric_limits<int32_t>::max())
        throw Exception("ResampleSpectrum: the new mesh has too many channels");
    const auto m = int32_t(channels);
    std::vector<double> xa(std::size_t(scale.npts));
    std::vector<double> ya(std::size_t(scale.npts));
    for (int32_t k = 0; k < scale.npts; ++k) {
        xa[std::size_t(k)] = frameLowBe + k * scale.dBe;
        // Reversed, because xa ascends from the last channel, which holds the lowest energy.
        ya[std::size_t(k)] = count(counts, scale.npts - 1 - k);
    }
    std::vector<int32_t> out(static_cast<std::size_t>(m));
    numeric::SplineResample(xa.data(), ya.data(), scale.npts, newLowBe, newDBe, m, out.data(),
                            newDBe / scale.dBe);
    return out;
}

// The transform is (s + yOffset) * yScale. For y = 100, 300 and s = 10, 50 the ratio is 200 / 40 =
// 5 and the offset 100 / 5 - 10 = 10, so 10 maps to 20 * 5 = 100 and 50 to 60 * 5 = 300.
Alignment AlignmentFor(double y1, double y2, double s1, double s2) {
    if ((s1 == s2) != (y1 == y2))
        throw Exception("AlignSpectrum error: Cannot align when spectra already match at one but "
                        "not the other point");
    if (s1 == s2) {
        // With both pairs equal there is one condition for two unknowns. A pure scale is used
        // unless a zero would make it a division by zero or flatten the spectrum to 0; then a pure
        // shift is used.
        if (s1 == 0 || y1 == 0)
            return {y1 - s1, 1.0};
        return {0.0, y1 / s1};
    }
    const double ratio = (y1 - y2) / (s1 - s2);
    return {y1 / ratio - s1, ratio};
}

} // namespace mirl
