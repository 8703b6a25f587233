// The vectorised kernels of the fit's objective: an engine peak's line over every channel of its
// grid, the composite's sum of curves and the sum of squared residuals of a region. Each is
// compiled for the widest instruction set the processor offers (AVX-512, AVX2, else SSE2), chosen
// when the program loads; with AVX-512 the hot loops are those of Avx512Line.h. Peak and TPeakList
// call them unless the process has switched to their scalar reference code.
#pragma once

#include <cstdint>
#include <span>

namespace PKFIT {

// The process-wide choice of the objective's code: true (the default) for the vectorised kernels,
// false for the scalar reference (tests and benchmarks compare the two). Both give the same curves
// and sums within 1e-12 relative; on a given processor each gives the same result every time.
// Switch between fits, not during one.
void SetVectorisedEvaluation(bool vectorised);
bool VectorisedEvaluation();
// The instruction set the vectorised kernels run with on this processor: "avx512f", "avx2" or
// "sse2".
const char* VectorInstructionSet();

// The constants of the line that the scalar and the vector code share: sqrt(ln 2); the x above
// which exp(-x) rounds to exactly 0 (below half the least subnormal: the library's underflow path
// costs several times a plain exp, and most far-tail points take it); and the fraction of the
// Lorentzian part below which a Gaussian part added to it cannot change the sum (2^-60, 64 times
// below half a unit in the last place).
extern const double SqrtLn2;
inline constexpr double ExpUnderflow = 746.0;
inline constexpr double NegligibleFraction = 1.0 / 1152921504606846976.0;

// The effective parameters of one line: Gauss and Asymm already clamped to [0, 1].
struct TLineShape {
    double Mean;
    double Width;
    double Height;
    double Gauss;
    double Asymm;
};

// curve[i] = H (G exp(-u^2) + (1 - G) / (1 + c2 d^2)), u = d / (c1 (1 + A d / W)), d = start +
// i * estep - Mean, with c1 = (W / 2) / sqrt(ln 2) and c2 = 4 / W^2, for every point of curve;
// within 1e-12 relative of the scalar line of Peak at every point.
void VectorLineCurve(const TLineShape& shape, double start, double estep, std::span<double> curve);

// total[i] += addend[i] for every point of total; addend holds at least as many points.
void VectorAccumulate(std::span<double> total, std::span<const double> addend);

// The sum over all points of (data[i] - model[i])^2, in eight interleaved partial sums added in a
// fixed order. model holds at least as many points as data.
double VectorSumOfSquares(std::span<const double> data, std::span<const double> model);

// In one pass: composite[i] = background[i] + curves[0][i] + curves[1][i] + ..., added in that
// order, and the sum of (data[i] - composite[i])^2 as VectorSumOfSquares gives it; the same values
// as VectorAccumulate over the curves followed by VectorSumOfSquares. background and composite
// hold as many points as data, every curve at least as many.
double VectorCompositeSumOfSquares(std::span<const double> data, std::span<const double> background,
                                   std::span<const double* const> curves,
                                   std::span<double> composite);

} // namespace PKFIT
