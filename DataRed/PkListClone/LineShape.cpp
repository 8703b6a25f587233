#include "DataRed/PkListClone/LineShape.h"

#include "DataRed/PkListClone/Avx512Line.h"
#include "common/Exception.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <vector>

// Built with -O3 -fno-math-errno -fno-trapping-math -ffp-contract=off -fno-sanitize=all
// (DataRed/CMakeLists.txt): the loops below are vectorised in every build type, sanitizer builds
// included, exp may go without errno, a value may be computed on a lane that then discards it, and
// no clone contracts a product and a sum into one rounding, so every clone rounds as the scalar
// line does except in exp (libmvec's, within 4 units in the last place).
//
// glibc's libmvec holds vector variants of exp for each instruction set; <math.h> declares them
// only under -ffast-math, which this unit avoids, so the declaration is repeated here.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
extern "C" __attribute__((simd("notinbranch"))) double exp(double) noexcept;
#define PKFIT_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#define PKFIT_HAS_VECTOR_CLONES 1
#else
#define PKFIT_VECTOR_CLONES
#define PKFIT_HAS_VECTOR_CLONES 0
#endif

namespace PKFIT {

const double SqrtLn2 = std::sqrt(std::log(2.0));

namespace {

std::atomic<bool> s_vectorised{true};

// libmvec's vector exp takes a slow path, costing a hundred vectors, for any lane whose argument
// lies below -708.39 (a result near or below the smallest normal double).
constexpr double VectorExpBound = 708.0;
const double VectorExpFloor = std::exp(-VectorExpBound); // exp(-x) for every x beyond is smaller

// What the vector loop leaves at a point that needs the scalar exp; a line is never negative.
constexpr double Pending = -1.0;

// min(uu, VectorExpBound) for uu >= 0, NaN included, compared as the integers of their bits. A
// comparison of doubles would let the compiler split the loop on it and call exp(-uu) itself on
// the lanes whose result it keeps, and the others with it.
inline double clampedToVectorRange(double uu) {
    constexpr int64_t bound = std::bit_cast<int64_t>(VectorExpBound);
    return std::bit_cast<double>(std::min(std::bit_cast<int64_t>(uu), bound));
}

// The argument u of the Gaussian part at the offset d from the mean, without and with asymmetry.
// Without, u is d times 1 / c1 rather than d / c1: at most 1.5 units in the last place apart, which
// exp(-u^2) turns into at most 3e-13 relative below the underflow. With asymmetry the operations
// are the scalar line's, as the argument grows without bound where 1 + A d / W nears 0.
struct Symmetric {
    double inverseC1;
    double operator()(double d) const { return d * inverseC1; }
};
struct Asymmetric {
    double c1;
    double A;
    double W;
    double operator()(double d) const { return d / (c1 * (1 + A * d / W)); }
};

// The line at every point in the scalar line's operations, with the vector exp up to its bound.
// Beyond it the Gaussian part is below G exp(-708): where that is negligible beside the
// Lorentzian part, the value is H times the Lorentzian part, as in the scalar line; elsewhere
// (almost only without a Lorentzian part, G = 1) the point is left Pending for the scalar exp, up
// to the underflow. Returns the number of Pending points.
template <class Argument>
[[gnu::always_inline]] inline int32_t vectorLine(double* __restrict y, int32_t first, int32_t last,
                                                 TLineTerms t, Argument argument) {
    const double start = t.start;
    const double estep = t.estep;
    const double M = t.M;
    const double H = t.H;
    const double G = t.G;
    const double c2 = t.c2;
    const double lorentzWeight = 1 - G;
    const double gaussianFloor = G * VectorExpFloor;
    int32_t pending = 0;
    for (int32_t i = first; i < last; ++i) {
        const double d = (start + i * estep) - M;
        const double u = argument(d);
        const double uu = u * u;
        const double e = std::exp(-clampedToVectorRange(uu));
        const double inVectorRange = static_cast<double>(uu <= VectorExpBound);
        const double gaussian = (G * inVectorRange) * e;
        const double lorentz = lorentzWeight / (1 + c2 * d * d);
        const double value = H * (gaussian + lorentz);
        const bool deferred = (uu > VectorExpBound) & (uu <= ExpUnderflow) &
                              (lorentz * NegligibleFraction <= gaussianFloor);
        y[i] = deferred ? Pending : value;
        pending += deferred ? 1 : 0;
    }
    return pending;
}

// The Pending points with the scalar exp, in the same operations as the vector loop.
template <class Argument>
void settlePending(double* y, int32_t first, int32_t last, const TLineTerms& t, Argument argument) {
    const double lorentzWeight = 1 - t.G;
    for (int32_t i = first; i < last; ++i) {
        if (y[i] != Pending)
            continue;
        const double d = (t.start + i * t.estep) - t.M;
        const double u = argument(d);
        const double uu = u * u;
        y[i] = t.H * (t.G * std::exp(-uu) + lorentzWeight / (1 + t.c2 * d * d));
    }
}

// The loops differ in what the shape lets them leave out: the Gaussian part (G = 0) or the
// division of the asymmetry (A = 0). Each runs over every point, without exits.

PKFIT_VECTOR_CLONES
void lorentzianLine(double* __restrict y, int32_t n, const TLineTerms& t) {
    for (int32_t i = 0; i < n; ++i) {
        const double d = (t.start + i * t.estep) - t.M;
        y[i] = t.H * (1 / (1 + t.c2 * d * d));
    }
}

// The points of [first, last) where the Gaussian part is negligible: H times the Lorentzian part,
// in the operations of the vector loop, which adds to it a Gaussian part too small to change it.
PKFIT_VECTOR_CLONES
void lorentzianPart(double* __restrict y, int32_t first, int32_t last, const TLineTerms& t) {
    const double lorentzWeight = 1 - t.G;
    for (int32_t i = first; i < last; ++i) {
        const double d = (t.start + i * t.estep) - t.M;
        y[i] = t.H * (lorentzWeight / (1 + t.c2 * d * d));
    }
}

// The energies start + i * estep of the n points of a grid, kept per thread for the grid last
// asked for (the lines of a region share theirs).
const double* gridEnergies(double start, double estep, int32_t n) {
    struct Grid {
        double start = 0.0;
        double estep = 0.0;
        std::vector<double> energies;
    };
    thread_local Grid grid;
    const size_t count = static_cast<size_t>(n);
    if (grid.energies.size() != count ||
        std::bit_cast<uint64_t>(grid.start) != std::bit_cast<uint64_t>(start) ||
        std::bit_cast<uint64_t>(grid.estep) != std::bit_cast<uint64_t>(estep)) {
        grid.energies.resize(count);
        for (int32_t i = 0; i < n; ++i)
            grid.energies[static_cast<size_t>(i)] = start + i * estep;
        grid.start = start;
        grid.estep = estep;
    }
    return grid.energies.data();
}

// The Lorentzian part alone, by the AVX-512 kernel where the processor has it.
void lorentzianOutside(double* y, int32_t first, int32_t last, const TLineTerms& t) {
    if (avx512::Available())
        avx512::LorentzianPart(y, first, last, t, 1 - t.G);
    else
        lorentzianPart(y, first, last, t);
}

// The vector loop where every point's u^2 is known to lie within the vector exp's bound: there
// exp(-u^2) needs no clamp, the Gaussian part no range factor (it is 1) and no point is Pending,
// so the values are those of vectorLine, from fewer operations.
template <class Argument>
[[gnu::always_inline]] inline void vectorLineWithinBound(double* __restrict y, int32_t first,
                                                         int32_t last, TLineTerms t,
                                                         Argument argument) {
    const double start = t.start;
    const double estep = t.estep;
    const double M = t.M;
    const double H = t.H;
    const double G = t.G;
    const double c2 = t.c2;
    const double lorentzWeight = 1 - G;
    for (int32_t i = first; i < last; ++i) {
        const double d = (start + i * estep) - M;
        const double u = argument(d);
        const double e = std::exp(-(u * u));
        const double lorentz = lorentzWeight / (1 + c2 * d * d);
        y[i] = H * (G * e + lorentz);
    }
}

PKFIT_VECTOR_CLONES
void symmetricLineWithinBound(double* __restrict y, int32_t first, int32_t last,
                              const TLineTerms& t, double inverseC1) {
    vectorLineWithinBound(y, first, last, t, Symmetric{inverseC1});
}

PKFIT_VECTOR_CLONES
void asymmetricLineWithinBound(double* __restrict y, int32_t first, int32_t last,
                               const TLineTerms& t, double c1, double A, double W) {
    vectorLineWithinBound(y, first, last, t, Asymmetric{c1, A, W});
}

PKFIT_VECTOR_CLONES
int32_t symmetricLine(double* __restrict y, int32_t first, int32_t last, const TLineTerms& t,
                      double inverseC1) {
    return vectorLine(y, first, last, t, Symmetric{inverseC1});
}

PKFIT_VECTOR_CLONES
int32_t asymmetricLine(double* __restrict y, int32_t first, int32_t last, const TLineTerms& t,
                       double c1, double A, double W) {
    return vectorLine(y, first, last, t, Asymmetric{c1, A, W});
}

// The points [first, last) outside which the Gaussian part G exp(-u^2) of the line is below 2^-62
// of its Lorentzian part, so that the sum of the two is the Lorentzian part exactly (less than
// half a unit in its last place, exp's error of a few units included). The Lorentzian part is at
// least its value at the farthest point of the grid, so the Gaussian part is negligible where
// |u| is at least s, s^2 = ln(G / (1 - G)) + 62 ln 2 + ln(1 + c2 Dmax^2) (each logarithm taken a
// little above). Above the mean (d > 0, A >= 0), |u| = d / (c1 (1 + A d / W)) grows with d and
// reaches s at d = c1 s / (1 - c1 s A / W) when c1 s A / W < 1. Below it, 1 + A d / W is at most
// 1, so |u| reaches s sooner, at |d| = c1 s / (1 + c1 s A / W), and keeps growing up to the pole
// d = -W / A; beyond the pole |u| is at least W / (c1 A), which is above s. Two further points on
// each side stand for the rounding of the offsets. The whole grid when no such bound exists (a
// pure Gaussian line, a strong asymmetry) or the terms are not finite.
struct Window {
    int32_t first;
    int32_t last;
};

constexpr double Ln2 = 0.69314718055994531;
const double HalfOverSqrtLn2 = 0.5 / SqrtLn2;

// A bound above ln x for a finite x > 0, within ln 2 of it: the binary exponent of x times ln 2
// (read from the bits of a normal x; a subnormal one asks the library).
double logAbove(double x) {
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    int exponent = static_cast<int>((bits >> 52) & 0x7ff) - 1022; // x = m 2^exponent, 0.5 <= m < 1
    if (exponent == -1022)
        std::frexp(x, &exponent);
    return exponent * Ln2;
}

// floor and ceil without the library's call (the build's baseline has no rounding instruction):
// through a conversion to a whole number below 2^52 in magnitude; beyond, x is already whole, and
// a NaN stays one.
double floorOf(double x) {
    constexpr double Whole = 4503599627370496.0; // 2^52
    if (!(std::fabs(x) < Whole))
        return x;
    const double t = static_cast<double>(static_cast<int64_t>(x)); // toward zero
    return t > x ? t - 1 : t;
}

double ceilOf(double x) {
    return -floorOf(-x);
}

Window gaussianWindow(int32_t n, const TLineTerms& t, double c1, double A, double W) {
    const Window whole{0, n};
    const double lorentzWeight = 1 - t.G;
    if (!(t.G > 0 && lorentzWeight > 0 && W > 0 && c1 > 0 && t.estep > 0) || !std::isfinite(t.M) ||
        !std::isfinite(t.start))
        return whole;
    const double end = t.start + (n - 1) * t.estep;
    const double farthest = std::max(std::fabs(t.start - t.M), std::fabs(end - t.M)) + t.estep;
    const double weights = t.G / lorentzWeight;
    const double farthestLorentz = 1 + t.c2 * farthest * farthest;
    if (!std::isfinite(weights) || !std::isfinite(farthestLorentz))
        return whole;
    const double bound = (logAbove(weights) + 62 * Ln2) + logAbove(farthestLorentz);
    if (!(bound > 0))
        return whole;
    // Products in place of divisions where the rounding cannot matter beside the two points of
    // margin: c1 / W is 1 / (2 sqrt(ln 2)) within two units in the last place.
    const double inverseStep = 1 / t.estep;
    const double s = std::sqrt(bound);
    const double stretch = s * std::fabs(A) * HalfOverSqrtLn2; // c1 s |A| / W
    if (!(stretch < 1))
        return whole;
    const double below = c1 * s / (1 + stretch);
    const double above = c1 * s / (1 - stretch);
    const double lo = floorOf((t.M - below - t.start) * inverseStep) - 2;
    const double hi = ceilOf((t.M + above - t.start) * inverseStep) + 3;
    if (!(lo < hi) || !std::isfinite(lo) || !std::isfinite(hi))
        return whole;
    const auto clamp = [n](double v) {
        return static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(n)));
    };
    return {clamp(lo), clamp(hi)};
}

// Whether u^2 stays within the vector exp's bound at every point of [first, last) of a window:
// u^2 at its two ends is well within it and, with asymmetry, the window lies on the near side of
// the pole d = -W / A. The computed u^2 does not decrease with |d| on either side of the mean
// (without asymmetry each operation rounds monotonically; with it u grows with |d| while
// 1 + A d / W stays positive, and the margin stands for the roundings), so the ends bound it.
template <class Argument>
bool withinBound(const TLineTerms& t, const Window& w, Argument argument, double A, double W) {
    constexpr double Margin = 8.0;
    if (w.last <= w.first)
        return false;
    const auto uu = [&](int32_t i) {
        const double u = argument((t.start + i * t.estep) - t.M);
        return u * u;
    };
    const double lowOffset = (t.start + w.first * t.estep) - t.M;
    return uu(w.first) <= VectorExpBound - Margin && uu(w.last - 1) <= VectorExpBound - Margin &&
           1 + A * lowOffset / W >= 0.5;
}

// The line with the vector exp inside the window only, the Lorentzian part alone outside.
template <class Line, class Argument>
void windowedLine(double* y, int32_t n, const TLineTerms& t, const Window& w, Line line,
                  Argument argument) {
    lorentzianOutside(y, 0, w.first, t);
    if (line(y, w.first, w.last) > 0)
        settlePending(y, w.first, w.last, t, argument);
    lorentzianOutside(y, w.last, n, t);
}

// With asymmetry the points below the mean approach the pole d = -W / A, and the window as a whole
// is often not within the bound. From the first point where 1 + A d / W is at least 0.5 up, u^2
// grows with |d| on either side of the mean, so the ends of that part bound it: when they are
// within the bound, the AVX-512 kernel for lines within it takes that part, and the deferring one
// the points of the window below. False, with nothing written, when the split does not hold.
bool splitAsymmetricLine(double* y, int32_t n, const TLineTerms& t, const Window& w, double c1,
                         double A, double W) {
    constexpr double Margin = 8.0;
    if (!(A > 0) || w.last <= w.first)
        return false;
    const Asymmetric argument{c1, A, W};
    const auto offset = [&](int32_t i) { return (t.start + i * t.estep) - t.M; };
    const auto uu = [&](int32_t i) {
        const double u = argument(offset(i));
        return u * u;
    };
    const double at = ceilOf((t.M - W / (2 * A) - t.start) / t.estep);
    if (!std::isfinite(at))
        return false;
    int32_t split = static_cast<int32_t>(
        std::clamp(at, static_cast<double>(w.first), static_cast<double>(w.last)));
    while (split < w.last && !(1 + A * offset(split) / W >= 0.5))
        ++split;
    if (split >= w.last || !(uu(split) <= VectorExpBound - Margin) ||
        !(uu(w.last - 1) <= VectorExpBound - Margin))
        return false;
    lorentzianOutside(y, 0, w.first, t);
    if (avx512::AsymmetricLineDeferring(y, w.first, split, t, c1, A, W, Pending) > 0)
        settlePending(y, w.first, split, t, argument);
    avx512::AsymmetricLine(y, split, w.last, t, c1, A, W);
    lorentzianOutside(y, w.last, n, t);
    return true;
}

PKFIT_VECTOR_CLONES
void accumulate(double* __restrict total, const double* __restrict addend, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        total[i] += addend[i];
}

PKFIT_VECTOR_CLONES
double sumOfSquares(const double* __restrict data, const double* __restrict model, int32_t n) {
    constexpr int32_t Lanes = 8;
    double partial[Lanes] = {};
    int32_t i = 0;
    for (; i + Lanes <= n; i += Lanes) {
        for (int32_t k = 0; k < Lanes; ++k) {
            const double r = data[i + k] - model[i + k];
            partial[k] += r * r;
        }
    }
    double ssq = 0.0;
    for (const double p : partial)
        ssq += p;
    for (; i < n; ++i) {
        const double r = data[i] - model[i];
        ssq += r * r;
    }
    return ssq;
}

} // namespace

void SetVectorisedEvaluation(bool vectorised) {
    s_vectorised.store(vectorised, std::memory_order_relaxed);
}

bool VectorisedEvaluation() {
    return s_vectorised.load(std::memory_order_relaxed);
}

// The clones' resolver takes the first of its list that the processor supports.
const char* VectorInstructionSet() {
#if PKFIT_HAS_VECTOR_CLONES
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return "avx512f";
    if (__builtin_cpu_supports("avx2"))
        return "avx2";
#endif
    return "sse2";
}

void VectorLineCurve(const TLineShape& shape, double start, double estep, std::span<double> curve) {
    double* y = curve.data();
    const int32_t n = static_cast<int32_t>(curve.size());
    const double W = shape.Width;
    const double c1 = (W / 2) / SqrtLn2;
    const bool avx512 = avx512::Available();
    const TLineTerms terms = {start,
                              estep,
                              shape.Mean,
                              shape.Height,
                              shape.Gauss,
                              4 / (W * W),
                              avx512 ? gridEnergies(start, estep, n) : nullptr};
    if (shape.Gauss == 0) {
        if (avx512)
            avx512::LorentzianPart(y, 0, n, terms, 1.0);
        else
            lorentzianLine(y, n, terms);
        return;
    }
    const double A = shape.Asymm;
    const Window window = gaussianWindow(n, terms, c1, A, W);
    const bool partial = window.first > 0 || window.last < n;
    if (A == 0) {
        const double inverseC1 = 1 / c1;
        if (partial && withinBound(terms, window, Symmetric{inverseC1}, 0.0, W)) {
            lorentzianOutside(y, 0, window.first, terms);
            if (avx512)
                avx512::SymmetricLine(y, window.first, window.last, terms, inverseC1);
            else
                symmetricLineWithinBound(y, window.first, window.last, terms, inverseC1);
            lorentzianOutside(y, window.last, n, terms);
            return;
        }
        windowedLine(
            y, n, terms, window,
            [&](double* out, int32_t first, int32_t last) {
                return avx512 ? avx512::SymmetricLineDeferring(out, first, last, terms, inverseC1,
                                                               Pending)
                              : symmetricLine(out, first, last, terms, inverseC1);
            },
            Symmetric{inverseC1});
    } else {
        if (partial && withinBound(terms, window, Asymmetric{c1, A, W}, A, W)) {
            lorentzianOutside(y, 0, window.first, terms);
            if (avx512)
                avx512::AsymmetricLine(y, window.first, window.last, terms, c1, A, W);
            else
                asymmetricLineWithinBound(y, window.first, window.last, terms, c1, A, W);
            lorentzianOutside(y, window.last, n, terms);
            return;
        }
        if (avx512 && splitAsymmetricLine(y, n, terms, window, c1, A, W))
            return;
        windowedLine(
            y, n, terms, window,
            [&](double* out, int32_t first, int32_t last) {
                return avx512 ? avx512::AsymmetricLineDeferring(out, first, last, terms, c1, A, W,
                                                                Pending)
                              : asymmetricLine(out, first, last, terms, c1, A, W);
            },
            Asymmetric{c1, A, W});
    }
}

void VectorAccumulate(std::span<double> total, std::span<const double> addend) {
    if (addend.size() < total.size())
        throw Exception("Curve has fewer points than the composite");
    accumulate(total.data(), addend.data(), static_cast<int32_t>(total.size()));
}

double VectorSumOfSquares(std::span<const double> data, std::span<const double> model) {
    if (model.size() < data.size())
        throw Exception("Model has fewer points than the data");
    return sumOfSquares(data.data(), model.data(), static_cast<int32_t>(data.size()));
}

double VectorCompositeSumOfSquares(std::span<const double> data, std::span<const double> background,
                                   std::span<const double* const> curves,
                                   std::span<double> composite) {
    if (background.size() < data.size() || composite.size() < data.size())
        throw Exception("Background or composite has fewer points than the data");
    const int32_t n = static_cast<int32_t>(data.size());
    if (avx512::Available())
        return avx512::CompositeSumOfSquares(data.data(), background.data(), curves.data(),
                                             static_cast<int32_t>(curves.size()), composite.data(),
                                             n);
    std::copy(background.begin(), background.begin() + n, composite.begin());
    for (const double* curve : curves)
        accumulate(composite.data(), curve, n);
    return sumOfSquares(data.data(), composite.data(), n);
}

} // namespace PKFIT
