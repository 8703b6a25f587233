// Synthetic regions for the fit engine's tests: peaks of the engine's own line shape on a
// Shirley-like step, as whole counts in ascending energy.
#pragma once

#include "DataRed/PkListClone/FitManager.h"
#include "DataRed/PkListClone/LineShape.h"
#include "DataRed/PkListClone/PkParam.h"
#include "DataRed/PkListClone/PkReference.h"
#include "DataRed/PkListClone/UniformRandom.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace PKFIT::testing {

struct TrueShape {
    double mean;
    double width;
    double height;
    double gauss; // fraction 0..1
};

// The line shape without asymmetry, written out from its definition.
inline double pseudoVoigt(const TrueShape& s, double e) {
    const double d = e - s.mean;
    const double gauss = std::exp(-4.0 * std::log(2.0) * d * d / (s.width * s.width));
    const double lorentz = 1.0 / (1.0 + 4.0 * d * d / (s.width * s.width));
    return s.height * (s.gauss * gauss + (1.0 - s.gauss) * lorentz);
}

// The peaks' sum over npts points from start by step, on a step from low (point 0) to high (last
// point) that rises with the peak area gathered from the low-energy end; rounded to counts.
inline std::vector<int32_t> syntheticRegion(const std::vector<TrueShape>& shapes, double start,
                                            double step, int32_t npts, double low, double high) {
    std::vector<double> peaks(static_cast<size_t>(npts), 0.0);
    for (int32_t i = 0; i < npts; ++i) {
        for (const TrueShape& s : shapes)
            peaks[static_cast<size_t>(i)] += pseudoVoigt(s, start + i * step);
    }
    double total = 0.0;
    for (double v : peaks)
        total += v;
    std::vector<int32_t> counts(static_cast<size_t>(npts));
    double gathered = 0.0;
    for (int32_t i = 0; i < npts; ++i) {
        const double bg = low + (high - low) * gathered / total;
        gathered += peaks[static_cast<size_t>(i)];
        counts[static_cast<size_t>(i)] =
            static_cast<int32_t>(std::floor(bg + peaks[static_cast<size_t>(i)] + 0.5));
    }
    counts.back() = static_cast<int32_t>(high);
    return counts;
}

// Switches the process to the vectorised kernels or to the scalar reference for the holder's
// lifetime.
class ScopedEvaluationPath {
public:
    explicit ScopedEvaluationPath(bool vectorised) : m_was(VectorisedEvaluation()) {
        SetVectorisedEvaluation(vectorised);
    }
    ~ScopedEvaluationPath() { SetVectorisedEvaluation(m_was); }
    ScopedEvaluationPath(const ScopedEvaluationPath&) = delete;
    ScopedEvaluationPath& operator=(const ScopedEvaluationPath&) = delete;

private:
    bool m_was;
};

// Resets the process-wide generator for the test's lifetime, so results do not depend on the
// order of the tests.
struct FreshGenerator {
    FreshGenerator() { ResetRandomGenerator(); }
    ~FreshGenerator() { ResetRandomGenerator(); }
};

// The fit variables' present values, in the manager's order.
inline std::vector<double> pointOf(const FitManager& m) {
    std::vector<double> point;
    for (int32_t j = 0; j < m.FNdim(); ++j)
        point.push_back((*m.FParams())[j]->GetValue());
    return point;
}

// Which of the fit variables are a line's mean (a benchmark moves them at every evaluation, so
// that no line keeps its curve).
inline std::vector<size_t> meansOf(const FitManager& m) {
    std::vector<size_t> means;
    for (int32_t j = 0; j < m.FNdim(); ++j)
        if ((*m.FParams())[j]->ParamType() == ptMean)
            means.push_back(size_t(j));
    return means;
}

} // namespace PKFIT::testing
