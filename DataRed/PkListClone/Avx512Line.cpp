#include "DataRed/PkListClone/Avx512Line.h"

#include "DataRed/PkListClone/LineShape.h"

#include <cmath>
#include <limits>

// Built with -ffp-contract=off like the other kernels (DataRed/CMakeLists.txt): the products and
// sums written below round one by one, and only the fused operations written as such fuse.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
// GCC 12 takes the undefined upper lanes that the intrinsics start from for uninitialised reads.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#define PKFIT_HAS_AVX512 1
#else
#define PKFIT_HAS_AVX512 0
#endif

namespace PKFIT::avx512 {

#if PKFIT_HAS_AVX512

bool Available() {
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0;
    }();
    return available;
}

// Everything from here to the end of the kernels is built for AVX-512F; it runs only where
// Available() holds.
#pragma GCC push_options
#pragma GCC target("avx512f")

namespace {

constexpr int32_t VectorLanes = 8;
// The largest u^2 that expOfMinus takes: exp(-700) is still a normal double.
constexpr double ExpBound = 700.0;

// 1 / a for a > 0: the 14-bit estimate x, e = 1 - a x (|e| < 2^-14), then x (1 + e) (1 + e^2),
// which leaves 1 - e^4 of 1 / a, below 2^-56, plus the rounding of the steps. An infinite a gives
// 0 (its estimate is 0, and the residual is taken from the largest double, not from infinity).
inline __m512d reciprocal(__m512d a) {
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d largest = _mm512_set1_pd(std::numeric_limits<double>::max());
    const __m512d x = _mm512_rcp14_pd(a);
    const __m512d e = _mm512_fnmadd_pd(_mm512_min_pd(largest, a), x, one);
    const __m512d x1 = _mm512_fmadd_pd(x, e, x);
    return _mm512_fmadd_pd(x1, _mm512_mul_pd(e, e), x1);
}

// exp(-uu) for uu in [0, 700]: -uu = k ln 2 / 16 + r with k the integer nearest -uu 16 / ln 2, so
// |r| <= ln 2 / 32 (ln 2 / 16 in two parts, the products fused, so r is exact to far below its
// last place); e^r - 1 by its Taylor polynomial of degree 7 (the remainder below 2^-59 relative
// to e^r) in Estrin's form with fused steps; f (1 + (e^r - 1)) in one fused step, f =
// 2^((k mod 16) / 16) from a table of the sixteen values correctly rounded; times 2^floor(k / 16),
// exactly, as the result stays normal. Within 2 units in the last place: the table's half unit,
// the last step's half unit and the polynomial's rounding, scaled down by |e^r - 1| < 0.022.
inline __m512d expOfMinus(__m512d uu) {
    const __m512d scale = _mm512_set1_pd(-23.083120654223414); // -16 / ln 2
    const __m512d ln2by16hi = _mm512_set1_pd(0.04332169878499658);
    const __m512d ln2by16lo = _mm512_set1_pd(1.4494042586539372e-18);
    // Adding 1.5 * 2^52 rounds to an integer, held in the low bits of the sum's significand.
    const __m512d shifter = _mm512_set1_pd(6755399441055744.0);
    const __m512d table0 =
        _mm512_set_pd(1.3542555469368927, 1.2968395546510096, 1.241857812073484, 1.189207115002721,
                      1.1387886347566916, 1.0905077326652577, 1.0442737824274138, 1.0);
    const __m512d table8 = _mm512_set_pd(1.9152065613971474, 1.8340080864093424, 1.7562521603732995,
                                         1.681792830507429, 1.6104903319492543, 1.5422108254079407,
                                         1.4768261459394993, 1.4142135623730951);
    const __m512d shifted = _mm512_fmadd_pd(uu, scale, shifter);
    const __m512d k = _mm512_sub_pd(shifted, shifter);
    __m512d r = _mm512_fnmsub_pd(k, ln2by16hi, uu); // -uu - k ln2by16hi
    r = _mm512_fnmadd_pd(k, ln2by16lo, r);
    const __m512d r2 = _mm512_mul_pd(r, r);
    const __m512d r4 = _mm512_mul_pd(r2, r2);
    // e^r - 1 = r + r^2 (1/2 + r / 6) + r^4 (1/24 + r / 120 + r^2 (1/720 + r / 5040)).
    const __m512d p67 =
        _mm512_fmadd_pd(_mm512_set1_pd(1.0 / 5040.0), r, _mm512_set1_pd(1.0 / 720.0));
    const __m512d p45 = _mm512_fmadd_pd(_mm512_set1_pd(1.0 / 120.0), r, _mm512_set1_pd(1.0 / 24.0));
    const __m512d p23 = _mm512_fmadd_pd(_mm512_set1_pd(1.0 / 6.0), r, _mm512_set1_pd(0.5));
    const __m512d p47 = _mm512_fmadd_pd(p67, r2, p45);
    const __m512d q03 = _mm512_fmadd_pd(p23, r2, r);
    const __m512d q = _mm512_fmadd_pd(p47, r4, q03);
    const __m512d fraction = _mm512_permutex2var_pd(table0, _mm512_castpd_si512(shifted), table8);
    return _mm512_scalef_pd(_mm512_fmadd_pd(fraction, q, fraction),
                            _mm512_mul_pd(k, _mm512_set1_pd(1.0 / 16.0)));
}

// The lanes of the vector at point i that lie before last.
inline __mmask8 lanesBefore(int32_t i, int32_t last) {
    const int32_t left = last - i;
    return left >= VectorLanes ? __mmask8(0xff) : __mmask8((1u << left) - 1u);
}

// d = E[i] - M for the eight points from i on, E = t.energies (start + i * estep, as the scalar
// line computes them); the lanes from last on read nothing and hold 0 - M.
struct Offsets {
    const double* energies;
    __m512d M;
    __m512d at(int32_t i, __mmask8 lanes) const {
        return _mm512_sub_pd(_mm512_maskz_loadu_pd(lanes, energies + i), M);
    }
};

inline Offsets offsetsOf(const TLineTerms& t) {
    return {t.energies, _mm512_set1_pd(t.M)};
}

// 1 + c2 d^2, as (c2 d) d + 1 in one fused step.
inline __m512d lorentzDenominator(__m512d c2, __m512d d) {
    return _mm512_fmadd_pd(_mm512_mul_pd(c2, d), d, _mm512_set1_pd(1.0));
}

// The line over [first, last) with u computed from d by argument: H G exp(-u^2) plus
// H (1 - G) / (1 + c2 d^2), the two weights multiplied out first.
template <class Argument>
inline void line(double* y, int32_t first, int32_t last, const TLineTerms& t, Argument argument) {
    const Offsets offsets = offsetsOf(t);
    const __m512d c2 = _mm512_set1_pd(t.c2);
    const __m512d gaussianWeight = _mm512_set1_pd(t.H * t.G);
    const __m512d lorentzWeight = _mm512_set1_pd(t.H * (1 - t.G));
    const auto valueAt = [&](__m512d d) {
        const __m512d u = argument(d);
        const __m512d e = expOfMinus(_mm512_mul_pd(u, u));
        const __m512d lorentz = _mm512_mul_pd(lorentzWeight, reciprocal(lorentzDenominator(c2, d)));
        return _mm512_fmadd_pd(gaussianWeight, e, lorentz);
    };
    // Two vectors a round: their long chains of dependent operations interleave.
    int32_t i = first;
    for (; i + 2 * VectorLanes <= last; i += 2 * VectorLanes) {
        const __m512d v0 = valueAt(offsets.at(i, 0xff));
        const __m512d v1 = valueAt(offsets.at(i + VectorLanes, 0xff));
        _mm512_storeu_pd(y + i, v0);
        _mm512_storeu_pd(y + i + VectorLanes, v1);
    }
    for (; i < last; i += VectorLanes) {
        const __mmask8 lanes = lanesBefore(i, last);
        _mm512_mask_storeu_pd(y + i, lanes, valueAt(offsets.at(i, lanes)));
    }
}

// The line over [first, last) for any u^2: exp(-u^2) by expOfMinus up to its bound, 0 beyond. A
// point beyond it whose Gaussian part may still count beside its Lorentzian part (almost only a
// line without one, G = 1) is left at pending for the scalar exp, up to the underflow. Returns
// the number of pending points.
template <class Argument>
inline int32_t deferringLine(double* y, int32_t first, int32_t last, const TLineTerms& t,
                             Argument argument, double pending) {
    const Offsets offsets = offsetsOf(t);
    const __m512d c2 = _mm512_set1_pd(t.c2);
    const __m512d gaussianWeight = _mm512_set1_pd(t.H * t.G);
    const __m512d lorentzWeight = _mm512_set1_pd(t.H * (1 - t.G));
    const __m512d bound = _mm512_set1_pd(ExpBound);
    const __m512d underflow = _mm512_set1_pd(ExpUnderflow);
    const __m512d gaussianFloor = _mm512_set1_pd(t.H * t.G * std::exp(-ExpBound));
    const __m512d negligible = _mm512_set1_pd(NegligibleFraction);
    const __m512d pendingValue = _mm512_set1_pd(pending);
    int32_t count = 0;
    for (int32_t i = first; i < last; i += VectorLanes) {
        const __mmask8 lanes = lanesBefore(i, last);
        const __m512d d = offsets.at(i, lanes);
        const __m512d u = argument(d);
        const __m512d uu = _mm512_mul_pd(u, u);
        const __mmask8 inRange = _mm512_cmp_pd_mask(uu, bound, _CMP_LE_OQ);
        const __m512d e = expOfMinus(_mm512_min_pd(uu, bound)); // a NaN gives the bound
        const __m512d lorentz = _mm512_mul_pd(lorentzWeight, reciprocal(lorentzDenominator(c2, d)));
        const __m512d value =
            _mm512_add_pd(_mm512_maskz_mul_pd(inRange, gaussianWeight, e), lorentz);
        const __mmask8 deferred = __mmask8(
            ~inRange & _mm512_cmp_pd_mask(uu, underflow, _CMP_LE_OQ) &
            _mm512_cmp_pd_mask(_mm512_mul_pd(lorentz, negligible), gaussianFloor, _CMP_LE_OQ) &
            lanesBefore(i, last));
        _mm512_mask_storeu_pd(y + i, lanes, _mm512_mask_blend_pd(deferred, value, pendingValue));
        count += __builtin_popcount(deferred);
    }
    return count;
}

} // namespace

void LorentzianPart(double* y, int32_t first, int32_t last, const TLineTerms& t, double weight) {
    const Offsets offsets = offsetsOf(t);
    const __m512d c2 = _mm512_set1_pd(t.c2);
    const __m512d w = _mm512_set1_pd(t.H * weight);
    for (int32_t i = first; i < last; i += VectorLanes) {
        const __mmask8 lanes = lanesBefore(i, last);
        const __m512d d = offsets.at(i, lanes);
        _mm512_mask_storeu_pd(y + i, lanes,
                              _mm512_mul_pd(w, reciprocal(lorentzDenominator(c2, d))));
    }
}

void SymmetricLine(double* y, int32_t first, int32_t last, const TLineTerms& t, double inverseC1) {
    const __m512d scale = _mm512_set1_pd(inverseC1);
    line(y, first, last, t, [scale](__m512d d) { return _mm512_mul_pd(d, scale); });
}

void AsymmetricLine(double* y, int32_t first, int32_t last, const TLineTerms& t, double c1,
                    double A, double W) {
    const __m512d c1v = _mm512_set1_pd(c1);
    const __m512d slope = _mm512_set1_pd(c1 * (A / W));
    line(y, first, last, t, [c1v, slope](__m512d d) {
        return _mm512_mul_pd(d, reciprocal(_mm512_fmadd_pd(d, slope, c1v)));
    });
}

int32_t SymmetricLineDeferring(double* y, int32_t first, int32_t last, const TLineTerms& t,
                               double inverseC1, double pending) {
    const __m512d scale = _mm512_set1_pd(inverseC1);
    return deferringLine(
        y, first, last, t, [scale](__m512d d) { return _mm512_mul_pd(d, scale); }, pending);
}

int32_t AsymmetricLineDeferring(double* y, int32_t first, int32_t last, const TLineTerms& t,
                                double c1, double A, double W, double pending) {
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d c1v = _mm512_set1_pd(c1);
    const __m512d Av = _mm512_set1_pd(A);
    const __m512d Wv = _mm512_set1_pd(W);
    // u = d / (c1 (1 + A d / W)) in the scalar line's operations, so that u is finite up to the
    // pole and infinite at it.
    const auto argument = [=](__m512d d) {
        const __m512d stretch = _mm512_add_pd(one, _mm512_div_pd(_mm512_mul_pd(Av, d), Wv));
        return _mm512_div_pd(d, _mm512_mul_pd(c1v, stretch));
    };
    return deferringLine(y, first, last, t, argument, pending);
}

void ExpOfMinus(const double* uu, double* out) {
    _mm512_storeu_pd(out, expOfMinus(_mm512_loadu_pd(uu)));
}

double CompositeSumOfSquares(const double* data, const double* background,
                             const double* const* curves, int32_t ncurves, double* composite,
                             int32_t n) {
    __m512d partial = _mm512_setzero_pd();
    int32_t i = 0;
    for (; i + VectorLanes <= n; i += VectorLanes) {
        __m512d v = _mm512_loadu_pd(background + i);
        for (int32_t c = 0; c < ncurves; ++c)
            v = _mm512_add_pd(v, _mm512_loadu_pd(curves[c] + i));
        _mm512_storeu_pd(composite + i, v);
        const __m512d r = _mm512_sub_pd(_mm512_loadu_pd(data + i), v);
        partial = _mm512_add_pd(partial, _mm512_mul_pd(r, r));
    }
    double lanes[VectorLanes];
    _mm512_storeu_pd(lanes, partial);
    double ssq = 0.0;
    for (const double p : lanes)
        ssq += p;
    for (; i < n; ++i) {
        double v = background[i];
        for (int32_t c = 0; c < ncurves; ++c)
            v += curves[c][i];
        composite[i] = v;
        const double r = data[i] - v;
        ssq += r * r;
    }
    return ssq;
}

#pragma GCC pop_options

#else

bool Available() {
    return false;
}
void LorentzianPart(double*, int32_t, int32_t, const TLineTerms&, double) {}
void SymmetricLine(double*, int32_t, int32_t, const TLineTerms&, double) {}
void AsymmetricLine(double*, int32_t, int32_t, const TLineTerms&, double, double, double) {}
int32_t SymmetricLineDeferring(double*, int32_t, int32_t, const TLineTerms&, double, double) {
    return 0;
}
int32_t AsymmetricLineDeferring(double*, int32_t, int32_t, const TLineTerms&, double, double,
                                double, double) {
    return 0;
}
void ExpOfMinus(const double*, double*) {}
double CompositeSumOfSquares(const double*, const double*, const double* const*, int32_t, double*,
                             int32_t) {
    return 0.0;
}

#endif

} // namespace PKFIT::avx512
