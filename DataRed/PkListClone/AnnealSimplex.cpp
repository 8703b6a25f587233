#include "DataRed/PkListClone/AnnealSimplex.h"

#include "DataRed/PkListClone/UniformRandom.h"

#include <cmath>
#include <utility>

namespace PKFIT {

namespace {

double& temperatureCell() {
    static double tt = 0.0;
    return tt;
}

// psum[j] = sum over the vertices of p[i][j].
void columnSums(const Matrix& p, int32_t ndim, Vector& psum) {
    const int32_t mpts = ndim + 1;
    for (int32_t n = 1; n <= ndim; ++n) {
        double sum = 0.0;
        for (int32_t m = 1; m <= mpts; ++m)
            sum += p[m][n];
        psum[n] = sum;
    }
}

// The fluctuation tt * ln(u) of a fresh draw u, never negative (tt <= 0). At temperature 0 it is 0
// for every draw (u is never 0), and the draw is taken without its logarithm.
double fluctuation(double tt) {
    const double u = FluctuationDraw();
    return tt == 0 ? 0.0 : tt * std::log(u);
}

// The value plus the fluctuation, a positive addition.
double fluctuated(double value, double tt) {
    return value + fluctuation(tt);
}

} // namespace

double AnnealTemperature() {
    return temperatureCell();
}

double NonZeroDraw(double (*next)(int32_t&), int32_t& seed) {
    double u = next(seed);
    while (u == 0.0)
        u = next(seed);
    return u;
}

double FluctuationDraw() {
    return NonZeroDraw(UniformRandom, RandomSeed());
}

double AnnealMove(Matrix& p, Vector& y, Vector& psum, int32_t ndim, Vector& pb, double& yb,
                  const Objective& funk, int32_t ihi, double& yhi, double fac, Vector& ptry) {
    const double tt = temperatureCell();
    const double fac1 = (1.0 - fac) / ndim;
    const double fac2 = fac1 - fac;
    const MatrixRow worst = p[ihi];
    for (int32_t j = 1; j <= ndim; ++j)
        ptry[j] = psum[j] * fac1 - worst[j] * fac2;
    const double ytry = funk(ptry.Span());
    if (ytry <= yb) {
        for (int32_t j = 1; j <= ndim; ++j)
            pb[j] = ptry[j];
        yb = ytry;
    }
    const double yflu = ytry - fluctuation(tt);
    if (yflu < yhi) {
        y[ihi] = ytry;
        yhi = yflu;
        for (int32_t j = 1; j <= ndim; ++j) {
            psum[j] += ptry[j] - worst[j];
            worst[j] = ptry[j];
        }
    }
    return yflu;
}

void AnnealSimplex(Matrix& p, Vector& y, int32_t ndim, Vector& pb, double& yb, double ftol,
                   const Objective& funk, int32_t& iter, double T, SimplexWorkspace& work) {
    const int32_t mpts = ndim + 1;
    Vector& psum = work.psum;
    temperatureCell() = -T;
    const double tt = temperatureCell();
    columnSums(p, ndim, psum);
    for (;;) {
        // Best, worst and second-worst vertex on the fluctuated values.
        int32_t ilo = 1;
        int32_t ihi = 2;
        double ylo = fluctuated(y[1], tt);
        double ynhi = ylo;
        double yhi = fluctuated(y[2], tt);
        if (ylo > yhi) {
            ihi = 1;
            ilo = 2;
            ynhi = yhi;
            yhi = ylo;
            ylo = ynhi;
        }
        for (int32_t i = 3; i <= mpts; ++i) {
            const double yt = fluctuated(y[i], tt);
            if (yt <= ylo) {
                ilo = i;
                ylo = yt;
            }
            if (yt > yhi) {
                ynhi = yhi;
                ihi = i;
                yhi = yt;
            } else if (yt > ynhi) {
                ynhi = yt;
            }
        }

        const double rtol = 2.0 * std::fabs(yhi - ylo) / (std::fabs(yhi) + std::fabs(ylo));
        if (rtol < ftol || iter < 0) {
            std::swap(y[1], y[ilo]);
            const MatrixRow first = p[1];
            const MatrixRow best = p[ilo];
            for (int32_t n = 1; n <= ndim; ++n)
                std::swap(first[n], best[n]);
            return;
        }

        iter -= 2;
        double ytry = AnnealMove(p, y, psum, ndim, pb, yb, funk, ihi, yhi, -1.0, work.ptry);
        if (ytry <= ylo) {
            AnnealMove(p, y, psum, ndim, pb, yb, funk, ihi, yhi, 2.0, work.ptry);
        } else if (ytry >= ynhi) {
            const double ysave = yhi;
            ytry = AnnealMove(p, y, psum, ndim, pb, yb, funk, ihi, yhi, 0.5, work.ptry);
            if (ytry >= ysave) {
                const MatrixRow best = p[ilo];
                for (int32_t i = 1; i <= mpts; ++i) {
                    if (i == ilo)
                        continue;
                    const MatrixRow row = p[i];
                    for (int32_t j = 1; j <= ndim; ++j) {
                        psum[j] = 0.5 * (row[j] + best[j]);
                        row[j] = psum[j];
                    }
                    y[i] = funk(psum.Span());
                }
                iter -= ndim;
                columnSums(p, ndim, psum);
            }
        } else {
            ++iter;
        }
    }
}

} // namespace PKFIT
