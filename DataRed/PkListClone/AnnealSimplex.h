// The downhill simplex (Nelder and Mead) with the thermal fluctuation of simulated annealing, in
// the published form of the amebsa step and its amotsa trial move. The annealing schedule of the
// fit manager calls it; at temperature 0 it is a plain downhill simplex. The temperature is
// process-wide, and so is the random generator that feeds the fluctuation.
#pragma once

#include "DataRed/PkListClone/MathUtilities.h"

#include <concepts>
#include <cstdint>
#include <span>
#include <type_traits>

namespace PKFIT {

class Objective;

// A callable that maps a point to its value (and is not itself an Objective).
template <class F>
concept PointFunction =
    std::invocable<F&, std::span<const double>> && !std::same_as<std::remove_cv_t<F>, Objective>;

// The function a simplex minimises: a point (the fit variables 1..n, in order) to its value.
// A non-owning reference to a callable that outlives the simplex run; no allocation per call.
class Objective {
public:
    template <PointFunction F>
    Objective(F& f)
        : m_object(static_cast<void*>(&f)), m_call([](void* o, std::span<const double> x) {
              return static_cast<double>((*static_cast<F*>(o))(x));
          }) {}

    double operator()(std::span<const double> point) const { return m_call(m_object, point); }

private:
    void* m_object;
    double (*m_call)(void*, std::span<const double>);
};

// The buffers of a simplex run for ndim variables: the column sums and the trial point.
struct SimplexWorkspace {
    explicit SimplexWorkspace(int32_t ndim)
        : psum(AllocVector(1, ndim)), ptry(AllocVector(1, ndim)) {}
    Vector psum;
    Vector ptry;
};

// One bounded run of the simplex at temperature T. p holds ndim + 1 vertices (rows 1..ndim+1,
// columns 1..ndim) and y their values; pb and yb the best point ever seen and its value. The
// budget iter falls by 2 per step (and by ndim per shrink); the run ends when the fluctuated
// spread 2|yhi - ylo| / (|yhi| + |ylo|) is below ftol (iter >= 0 on return) or when iter is below
// 0. On return the best vertex is in row 1.
void AnnealSimplex(Matrix& p, Vector& y, int32_t ndim, Vector& pb, double& yb, double ftol,
                   const Objective& funk, int32_t& iter, double T, SimplexWorkspace& work);

// The trial move: the point psum * (1 - fac) / ndim - p[ihi] * ((1 - fac) / ndim - fac),
// evaluated; kept in pb / yb when not above yb; its value lowered by a fluctuation, and the point
// replaces vertex ihi (with its unfluctuated value; yhi = the lowered value, psum follows) when
// that is below yhi. Returns the lowered value.
double AnnealMove(Matrix& p, Vector& y, Vector& psum, int32_t ndim, Vector& pb, double& yb,
                  const Objective& funk, int32_t ihi, double& yhi, double fac, Vector& ptry);

// The process-wide value tt = -T of the current run (0 or negative).
double AnnealTemperature();

// A fresh draw from the process-wide generator for a fluctuation; a draw of exactly 0 is drawn
// again, so ln of it is finite.
double FluctuationDraw();

// The first draw of next(seed) that is not exactly 0.
double NonZeroDraw(double (*next)(int32_t&), int32_t& seed);

} // namespace PKFIT
