// The hot loops of an engine peak's line for processors with AVX-512: the Lorentzian part alone
// (outside the window where the Gaussian part can change a value), the whole line where u^2 stays
// within the exponential's range, and the whole line for any u^2 with the points that need the
// scalar exp left to it. Eight points a vector, the last vector of a range masked.
// They keep the operations of the other kernels except where they are faster without: a reciprocal
// (the processor's 14-bit estimate refined to below 2^-56, within 2 units in the last place) takes
// the place of each division but those of the deferring kernels' argument u, exp(-u^2) is their
// own (below), the height is multiplied into the two weights, 1 + c2 d^2 ends in a fused step, and
// an asymmetric line's argument is d / (c1 + d c1 A / W). Every value is within 1e-12 relative of
// the scalar line's (the relative error of u^2 grows by u^2 in exp(-u^2); where a Lorentzian part
// is there beside it, the Gaussian part counts only up to u^2 of about 90). Also the composite of
// a region and its sum of squares in one pass.
#pragma once

#include <cstdint>

namespace PKFIT {

// The terms of one line on its grid: point i lies at start + i * estep; M, H, G the effective
// mean, height and Gaussian fraction; c2 = 4 / W^2; energies: the energy of every point of the
// grid, computed so (the kernels below read it; the others may leave it null).
struct TLineTerms {
    double start;
    double estep;
    double M;
    double H;
    double G;
    double c2;
    const double* energies;
};

namespace avx512 {

// Whether the kernels below can run: the build has them and the processor and system support
// AVX-512F.
bool Available();

// y[i] = H (weight / (1 + c2 d^2)) for i in [first, last), d = (start + i * estep) - M.
void LorentzianPart(double* y, int32_t first, int32_t last, const TLineTerms& t, double weight);

// y[i] = H (G exp(-u^2) + (1 - G) / (1 + c2 d^2)) for i in [first, last) with u = d / c1 (as d
// times inverseC1) or, with asymmetry, u = d / (c1 (1 + d A / W)). Every point's u^2 must lie
// within [0, 700] and, with asymmetry, 1 + d A / W at or above 0.5.
void SymmetricLine(double* y, int32_t first, int32_t last, const TLineTerms& t, double inverseC1);
void AsymmetricLine(double* y, int32_t first, int32_t last, const TLineTerms& t, double c1,
                    double A, double W);

// The same lines for any u^2 (with asymmetry, u in the scalar line's operations, infinite at the
// pole): the Gaussian part is 0 where u^2 is beyond 700, except that a point whose Gaussian part
// may count beside its Lorentzian part there is left at the value pending for the scalar exp.
// Return the number of pending points.
int32_t SymmetricLineDeferring(double* y, int32_t first, int32_t last, const TLineTerms& t,
                               double inverseC1, double pending);
int32_t AsymmetricLineDeferring(double* y, int32_t first, int32_t last, const TLineTerms& t,
                                double c1, double A, double W, double pending);

// exp(-uu) for eight uu in [0, 700], as the lines compute it (for the tests): within 2 units in
// the last place.
void ExpOfMinus(const double* uu, double* out);

// composite[i] = background[i] + curves[0][i] + ... + curves[ncurves - 1][i], added in that order,
// for i in [0, n); returns the sum of (data[i] - composite[i])^2 in eight interleaved partial sums
// added in lane order, then the points after the last whole vector: the values and the order of
// the other kernels' accumulation and sum of squares.
double CompositeSumOfSquares(const double* data, const double* background,
                             const double* const* curves, int32_t ncurves, double* composite,
                             int32_t n);

} // namespace avx512

} // namespace PKFIT
