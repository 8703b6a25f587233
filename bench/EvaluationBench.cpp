// Timing of one objective evaluation of the fit engine, by the scalar reference and by the
// vectorised kernels side by side: a C 1s-like region of 401 channels at 0.05 eV with three
// pseudo-Voigt lines on a linear background, evaluated at start values a little off the truth.
// Reports the microseconds per evaluation and the instruction set of the vectorised kernels.
#include "DataRed/PkListClone/pkfit.h"
#include "DataRed/PkListClone/tests/FitTestSupport.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using PKFIT::testing::TrueShape;

constexpr double EvalStart = 280.0; // binding energy of the lowest-energy channel, eV
constexpr double EvalStep = 0.05;   // eV
constexpr int32_t EvalNpts = 401;
constexpr double BackgroundLow = 200.0; // counts at point 0
constexpr double BackgroundHigh = 600.0;

const std::vector<TrueShape> Lines = {
    {284.8, 1.20, 3000.0, 0.8},
    {286.3, 1.20, 1200.0, 0.8},
    {288.9, 1.45, 700.0, 0.8},
};

// The lines on a straight background, rounded to counts, ascending energy.
std::vector<int32_t> region() {
    std::vector<int32_t> counts(static_cast<size_t>(EvalNpts));
    for (int32_t i = 0; i < EvalNpts; ++i) {
        const double e = EvalStart + i * EvalStep;
        double y = BackgroundLow + (BackgroundHigh - BackgroundLow) * i / (EvalNpts - 1);
        for (const TrueShape& s : Lines)
            y += PKFIT::testing::pseudoVoigt(s, e);
        counts[static_cast<size_t>(i)] = static_cast<int32_t>(std::floor(y + 0.5));
    }
    return counts;
}

// One evaluation per iteration, every parameter free, at means 0.1 eV and widths and heights a
// tenth off the lines'; vectorised 0 times the scalar reference, 1 the vectorised kernels; the
// lines' asymmetry in percent (a fit's lines take some on their way).
void BM_Evaluation(benchmark::State& state) {
    const bool vectorised = state.range(0) != 0;
    const double asymmetryPct = static_cast<double>(state.range(1));
    const PKFIT::testing::ScopedEvaluationPath path(vectorised);
    const std::vector<int32_t> counts = region();
    PKFIT::TPeakList list(counts.data(), EvalStart, EvalNpts, EvalStep, 0, 0);
    for (const TrueShape& s : Lines)
        list.Add(std::make_unique<PKFIT::Peak>(s.mean + 0.1, s.width * 0.9, s.height * 0.9,
                                               s.gauss * 100.0, asymmetryPct, EvalStart, EvalStep,
                                               EvalNpts, ""));
    list.SetConstraintsActive(true);
    PKFIT::FitManager manager;
    if (!manager.Bind(&list)) {
        state.SkipWithError("the peak list cannot be bound");
        return;
    }
    std::vector<double> point = PKFIT::testing::pointOf(manager);
    const std::vector<size_t> means = PKFIT::testing::meansOf(manager);
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // A new point for every line every time: a line whose values did not change keeps its
        // curve.
        for (const size_t j : means)
            point[j] += 1e-9;
        benchmark::DoNotOptimize(manager.Evaluate(point, true));
    }
    const std::chrono::duration<double, std::micro> elapsed =
        std::chrono::steady_clock::now() - begin;
    state.counters["us_per_evaluation"] =
        elapsed.count() /
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.SetLabel(vectorised ? PKFIT::VectorInstructionSet() : "scalar");
}

// Scalar and vectorised, each without and with asymmetry.
void evaluationCases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"vectorised", "asymmetry"});
    for (const int64_t asymmetry : {0, 10}) {
        b->Args({0, asymmetry});
        b->Args({1, asymmetry});
    }
    b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_Evaluation)->Apply(evaluationCases);

} // namespace
