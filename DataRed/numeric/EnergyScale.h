// The binding-energy scale of a spectrum on plain data: channel and energy conversions, the
// interpolated intensity at an energy, projection onto another mesh and the transform that makes
// one spectrum match another at two energies. Channel 0 holds the highest binding energy.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace mirl {

struct EnergyScale {
    double lowBe = 0.0; // eV of the last channel
    double dBe = 1.0;   // eV per channel; its magnitude is used
    int32_t npts = 0;
};

// lowBe + (npts - 1 - index) * |dBe|, for any index.
double BeOfIndex(const EnergyScale& scale, int64_t index);
// (npts - 1) - w with w the whole part toward zero of (be - lowBe) / |dBe| + 0.5; not limited.
// An energy that is not a number, or lies more than 2^62 channels off the scale, gives an index
// about 2^62 channels outside the spectrum.
int64_t IndexOfBe(const EnergyScale& scale, double be);
// IndexOfBe as a 32-bit channel index; none when the energy is not a number or its channel has
// no 32-bit index.
std::optional<int32_t> Int32IndexOfBe(const EnergyScale& scale, double be);
// Int32IndexOfBe limited to 0 ... npts - 1; none where Int32IndexOfBe has none.
std::optional<int32_t> LimitedIndexOfBe(const EnergyScale& scale, double be);

// The count at energy e of the raw scale: the channel's count within 0.001 eV of a channel, else
// a Lagrange interpolation over a window of up to nine channels. Throws Exception
// "CountsAtBe: range error" when e falls on no channel.
double CountsAtBe(const EnergyScale& scale, const std::vector<int32_t>& counts, double e);

// The intensity at be over a kinetic-energy table made with the photon energy hv0: the entry of
// channel i is hv - BeOfIndex(i), so a channel's own energy gives that channel's count. 0 outside
// the spectrum or where the interpolation refuses its arguments.
double InterpolatedCounts(const EnergyScale& scale, const std::vector<int32_t>& counts, double be,
                          double hv0);

// The number of channels of the mesh newLowBe + j * newDBe that lie below one step above the
// highest channel (frameLowBe + npts * dBe): the largest whole number below
// t = (top - newLowBe) / newDBe. A t within a millionth of a whole number counts as whole, so that
// the rounding of the energies cannot add a channel on the spectrum's own mesh. NaN when an
// argument is not a number; not limited to any integer range.
double ResampledChannels(const EnergyScale& scale, double frameLowBe, double newLowBe,
                         double newDBe);

// The counts projected onto the mesh newLowBe + j * newDBe (ResampledChannels of them) by a
// natural spline, scaled by the step ratio and rounded, channel 0 highest. frameLowBe is the
// energy of the last channel in the frame the projection respects. Throws Exception
// "TSpectrumDatasetImpl::ResampleSpectrum -- spectra must overlap" when the meshes do not overlap
// by at least two new channels, "ResampleSpectrum: the new mesh has too many channels" when
// their number has no 32-bit count, and "Error interpolating spectrum: ..." when no spline is
// made.
std::vector<int32_t> ResampleCounts(const EnergyScale& scale, const std::vector<int32_t>& counts,
                                    double frameLowBe, double newLowBe, double newDBe);

// The display transform that maps the other spectrum's counts s1, s2 onto y1, y2.
struct Alignment {
    double yOffset = 0.0;
    double yScale = 1.0;
};
// Throws Exception "AlignSpectrum error: Cannot align when spectra already match at one but not
// the other point" when exactly one of the pairs is equal.
Alignment AlignmentFor(double y1, double y2, double s1, double s2);

} // namespace mirl
