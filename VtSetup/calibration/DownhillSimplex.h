// The downhill simplex method of Nelder and Mead behind the SimplexOptimizer object: moves a
// simplex of ndim + 1 points towards a minimum of a function that only the caller can evaluate,
// until the best and worst values agree to a fractional tolerance or the evaluation budget is
// spent.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace vtsetup {

// ndim + 1 points of ndim coordinates each, with the function's value at every point.
struct Simplex {
    std::vector<std::vector<double>> vertices;
    std::vector<double> scores;

    // ndim: one less than the number of scores (-1 when empty).
    int32_t dimensions() const { return int32_t(scores.size()) - 1; }
};

// The function being minimised at one point; what it throws ends the minimisation.
using SimplexScore = std::function<double(std::span<const double>)>;

// Runs the method on `simplex` from its stored values (the start points are not evaluated again)
// with the fractional tolerance `ftol` and `budget` evaluations. A step is only started while the
// budget is not overdrawn, so the last step may go past it. On return the simplex is the final
// one with its best point first. Answers the number of evaluations made. When `score` throws,
// the simplex is left as it was on entry and the exception passes on.
int32_t minimizeSimplex(Simplex& simplex, double ftol, int32_t budget, const SimplexScore& score);

} // namespace vtsetup
