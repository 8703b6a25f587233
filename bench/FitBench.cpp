// Timing and convergence of the peak fit: C 1s-like regions of 401 channels at 0.05 eV with
// pseudo-Voigt peaks and Poisson noise of a fixed seed, fitted from start values 0.3 eV off.
// Reports the time per fit, the time per objective evaluation, the number of evaluations, the
// final figure of merit and, for the converged fits, how far the fit ends above the minimum of
// its own objective (found by a long independent refinement from the fit's result); beside them
// the peer, Fityk's fit of the reference region (BM_FitykReference).
#include "DataRed/CompositionGroupImpl.h"
#include "DataRed/DataReductionEngineImpl.h"
#include "DataRed/PeakImpl.h"
#include "DataRed/PkListClone/AnnealSimplex.h"
#include "DataRed/PkListClone/pkfit.h"
#include "DataRed/PkListClone/tests/FitTestSupport.h"
#include "DataRed/SpectrumDatasetImpl.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Server.h"
#include "platform/testsupport/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

// Every allocation of the process is counted, so that the benchmark can show the objective
// allocates nothing.
namespace {
std::atomic<int64_t> s_allocations{0};
}

// GCC pairs the inlined replacement new with the free below and warns of a mismatch that is none.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    ++s_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using PKFIT::testing::pointOf;
using PKFIT::testing::TrueShape;

constexpr double Start = 280.0; // binding energy of the lowest-energy channel, eV
constexpr double Step = 0.05;   // eV
constexpr int32_t Npts = 401;
constexpr double StartOffset = 0.3; // eV, of the start means from the true ones
constexpr unsigned NoiseSeed = 20261215;

const std::vector<TrueShape> Truth = {
    {284.8, 1.20, 3000.0, 0.8},
    {286.3, 1.20, 1200.0, 0.8},
    {288.9, 1.45, 700.0, 0.8},
};

// The noise-free region with Poisson noise of a fixed seed, ascending energy.
std::vector<int32_t> noisyRegion() {
    std::vector<int32_t> counts =
        PKFIT::testing::syntheticRegion(Truth, Start, Step, Npts, 200, 600);
    std::mt19937 engine(NoiseSeed);
    for (int32_t& c : counts)
        c = std::poisson_distribution<int32_t>(c)(engine);
    return counts;
}

// Start values: means alternately 0.3 eV above and below, widths and heights a little off.
struct StartPeak {
    double mean;
    double width;
    double height;
};
std::vector<StartPeak> startPeaks() {
    std::vector<StartPeak> peaks;
    double sign = 1.0;
    for (const TrueShape& s : Truth) {
        peaks.push_back({s.mean + sign * StartOffset, s.width * 0.9, s.height * 0.85});
        sign = -sign;
    }
    return peaks;
}

void reportFit(benchmark::State& state, int64_t evaluations, double figure) {
    const double fits = static_cast<double>(state.iterations());
    state.counters["evaluations"] = static_cast<double>(evaluations) / fits;
    state.counters["figure"] = figure;
    state.counters["per_fit"] =
        benchmark::Counter(fits, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["per_evaluation"] =
        benchmark::Counter(static_cast<double>(evaluations),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The engine alone: peak list, engine peaks and the annealing fit (Gaussian percent 80 start,
// every parameter free).
void BM_EngineFit(benchmark::State& state) {
    const std::vector<int32_t> counts = noisyRegion();
    const std::vector<StartPeak> start = startPeaks();
    int64_t evaluations = 0;
    double figure = 0.0;
    for (auto _ : state) {
        PKFIT::ResetRandomGenerator();
        PKFIT::TPeakList list(counts.data(), Start, Npts, Step, 0, 0);
        for (const StartPeak& p : start)
            list.Add(std::make_unique<PKFIT::Peak>(p.mean, p.width, p.height, 80.0, 0.0, Start,
                                                   Step, Npts, ""));
        list.SetConstraintsActive(true);
        PKFIT::FitManager manager;
        manager.Bind(&list);
        figure = manager.Anneal();
        evaluations += manager.Evaluations();
        benchmark::DoNotOptimize(figure);
    }
    reportFit(state, evaluations, figure);
}
BENCHMARK(BM_EngineFit)->Unit(benchmark::kMillisecond);

// The objective alone at the start point: one evaluation per iteration, with the allocations it
// makes.
void BM_Objective(benchmark::State& state) {
    const std::vector<int32_t> counts = noisyRegion();
    PKFIT::TPeakList list(counts.data(), Start, Npts, Step, 0, 0);
    for (const StartPeak& p : startPeaks())
        list.Add(std::make_unique<PKFIT::Peak>(p.mean, p.width, p.height, 80.0, 0.0, Start, Step,
                                               Npts, ""));
    list.SetConstraintsActive(true);
    PKFIT::FitManager manager;
    manager.Bind(&list);
    std::vector<double> point = PKFIT::testing::pointOf(manager);
    const std::vector<size_t> means = PKFIT::testing::meansOf(manager);
    const int64_t before = s_allocations.load();
    for (auto _ : state) {
        // A new point for every line every time: a line whose values did not change keeps its
        // curve.
        for (const size_t j : means)
            point[j] += 1e-9;
        benchmark::DoNotOptimize(PKFIT::FitObjective(point));
    }
    state.counters["allocations_per_evaluation"] =
        static_cast<double>(s_allocations.load() - before) /
        static_cast<double>(state.iterations());
}
BENCHMARK(BM_Objective)->Unit(benchmark::kMicrosecond);

// ---- Converged fits of two regions, each with a linear and a Shirley background ----------------

// The reference region: three lines on a straight background.
const std::vector<TrueShape> ReferenceLines = Truth;
// A close doublet: two lines 0.8 eV apart, the second a third of the first.
const std::vector<TrueShape> DoubletLines = {
    {285.0, 1.20, 3000.0, 0.8},
    {285.8, 1.20, 1000.0, 0.8},
};

// The lines on a background rising linearly from 400 to 500 counts, with Poisson noise.
std::vector<int32_t> linearRegion(const std::vector<TrueShape>& lines) {
    std::mt19937 engine(NoiseSeed);
    std::vector<int32_t> counts(Npts);
    for (int32_t i = 0; i < Npts; ++i) {
        double mean = 400.0 + 100.0 * i / (Npts - 1);
        for (const TrueShape& s : lines)
            mean += PKFIT::testing::pseudoVoigt(s, Start + i * Step);
        counts[static_cast<size_t>(i)] = std::poisson_distribution<int32_t>(mean)(engine);
    }
    return counts;
}

enum class FitBackground { Linear, Shirley };

// An engine list over the region with the lines' start peaks (0.3 eV off, alternately above and
// below) and the background: the list's own Shirley background, or the straight line between the
// end points, as a linear background is handed to the list.
struct FitCase {
    FitCase(const std::vector<TrueShape>& lines, FitBackground background)
        : counts(linearRegion(lines)), list(counts.data(), Start, Npts, Step, 0, 0) {
        if (background == FitBackground::Linear) {
            std::vector<int32_t> line(Npts);
            for (int32_t i = 0; i < Npts; ++i)
                line[static_cast<size_t>(Npts - 1 - i)] = static_cast<int32_t>(
                    counts.front() + double(counts.back() - counts.front()) * i / (Npts - 1));
            list.SetBackground(line);
        }
        double sign = 1.0;
        for (const TrueShape& s : lines) {
            list.Add(std::make_unique<PKFIT::Peak>(s.mean + sign * StartOffset, s.width * 0.9,
                                                   s.height * 0.85, 80.0, 0.0, Start, Step, Npts,
                                                   ""));
            sign = -sign;
        }
        list.SetConstraintsActive(true);
    }
    std::vector<int32_t> counts;
    PKFIT::TPeakList list;
};

// The minimum of the objective near x, by the standard advice for the downhill simplex: restart
// it at temperature 0 from the best point with a fresh simplex until a restart gains less than a
// part in 1e12. Independent of the fit's own finish. Counts its evaluations in *evaluations.
double longRefinement(PKFIT::FitManager& m, std::vector<double> x, int64_t* evaluations) {
    const int32_t n = m.FNdim();
    const int64_t before = m.Evaluations();
    auto objective = [&m](std::span<const double> point) { return m.Evaluate(point, true); };
    const PKFIT::Objective funk(objective);
    PKFIT::SimplexWorkspace work(n);
    double best = m.Evaluate(x, true);
    for (int restart = 0; restart < 500; ++restart) {
        PKFIT::Matrix p = PKFIT::AllocMatrix(1, n + 1, 1, n);
        PKFIT::Vector y = PKFIT::AllocVector(1, n + 1);
        PKFIT::Vector pb = PKFIT::AllocVector(1, n);
        for (int32_t i = 1; i <= n + 1; ++i) {
            for (int32_t j = 1; j <= n; ++j)
                p[i][j] = x[static_cast<size_t>(j - 1)];
            if (i >= 2)
                p[i][i - 1] += 0.1 * (*m.FParams())[i - 2]->Step();
            y[i] = m.Evaluate(p[i].Span(), true);
        }
        for (int32_t j = 1; j <= n; ++j)
            pb[j] = x[static_cast<size_t>(j - 1)];
        double yb = best;
        int32_t iter = 1000000;
        PKFIT::AnnealSimplex(p, y, n, pb, yb, 1e-15, funk, iter, 0.0, work);
        const double gained = (best - y[1]) / best;
        if (y[1] < best) {
            best = y[1];
            const auto row = p[1].Span();
            x.assign(row.begin(), row.end());
        }
        if (gained < 1e-12)
            break;
    }
    *evaluations = m.Evaluations() - before;
    return best;
}

// One converged fit per iteration; afterwards the figure, the ratio of the fit's objective to
// the minimum, the evaluations per fit and the cost of the independent refinement.
void BM_ConvergedFit(benchmark::State& state, const std::vector<TrueShape>* lines,
                     FitBackground background) {
    int64_t evaluations = 0;
    double figure = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        FitCase fit(*lines, background);
        PKFIT::ResetRandomGenerator();
        state.ResumeTiming();
        PKFIT::FitManager manager;
        manager.Bind(&fit.list);
        figure = manager.Anneal();
        evaluations += manager.Evaluations();
        benchmark::DoNotOptimize(figure);
    }
    reportFit(state, evaluations, figure);

    FitCase fit(*lines, background);
    PKFIT::ResetRandomGenerator();
    PKFIT::FitManager manager;
    manager.Bind(&fit.list);
    manager.Anneal();
    const std::vector<double> result = pointOf(manager);
    const double reached = manager.Evaluate(result, true);
    int64_t refinementEvaluations = 0;
    const double minimum =
        std::min(reached, longRefinement(manager, result, &refinementEvaluations));
    state.counters["ratio_to_minimum"] = reached / minimum;
    state.counters["above_minimum_ppm"] = (reached / minimum - 1.0) * 1e6;
    state.counters["refinement_evaluations"] = static_cast<double>(refinementEvaluations);
}
BENCHMARK_CAPTURE(BM_ConvergedFit, reference_linear, &ReferenceLines, FitBackground::Linear)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvergedFit, reference_shirley, &ReferenceLines, FitBackground::Shirley)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvergedFit, doublet_linear, &DoubletLines, FitBackground::Linear)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvergedFit, doublet_shirley, &DoubletLines, FitBackground::Shirley)
    ->Unit(benchmark::kMillisecond);

// ---- The peer: Fityk on the reference region ---------------------------------------------------

// The processor time of the child processes ended so far, in seconds.
double childSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Fityk's fit (its default, Levenberg-Marquardt) of the reference region with the linear
// background of BM_ConvergedFit/reference_linear: the same counts, the straight line between the
// end points held fixed, three pseudo-Voigt lines from the same start values (Fityk's line has no
// asymmetry, the engine's asymmetry is free). cfityk runs as a separate process with `fits`
// fits from the start values; the time per fit is the processor time of that run less that of a
// run that only reads the data, over the fits. Skipped without cfityk.
void BM_FitykReference(benchmark::State& state) {
    constexpr int fits = 200;
    const testsupport::TempDir dir;
    const std::vector<int32_t> counts = linearRegion(ReferenceLines);
    {
        std::ofstream data(dir.path() / "region.dat");
        for (int32_t i = 0; i < Npts; ++i)
            data << Start + i * Step << ' ' << counts[static_cast<size_t>(i)] << '\n';
    }
    const double slope = double(counts.back() - counts.front()) / ((Npts - 1) * Step);
    const double intercept = counts.front() - slope * Start;
    std::ostringstream model;
    model << "F = Linear(a0=" << intercept << ", a1=" << slope << ")";
    double sign = 1.0;
    for (const TrueShape& s : ReferenceLines) {
        model << " + PseudoVoigt(height=~" << s.height * 0.85 << ", center=~"
              << s.mean + sign * StartOffset << ", hwhm=~" << s.width * 0.9 / 2 << ", shape=~"
              << 1.0 - s.gauss << ")";
        sign = -sign;
    }
    const auto script = [&](int count, const char* name) {
        std::ofstream out(dir.path() / name);
        out << "@0 < '" << (dir.path() / "region.dat").string() << "'\n";
        for (int k = 0; k < count; ++k)
            out << model.str() << "\nfit\n";
        return "cfityk -I -n -q '" + (dir.path() / name).string() +
               "' > /dev/null 2>&1 < /dev/null";
    };
    const std::string fitting = script(fits, "fits.fit");
    const std::string reading = script(0, "read.fit");
    if (std::system("command -v cfityk > /dev/null") != 0) {
        state.SkipWithError("cfityk is not installed (Debian package fityk)");
        return;
    }
    double perFit = 0.0;
    for (auto _ : state) {
        double before = childSeconds();
        if (std::system(reading.c_str()) != 0) {
            state.SkipWithError("cfityk failed");
            return;
        }
        const double readSeconds = childSeconds() - before;
        before = childSeconds();
        if (std::system(fitting.c_str()) != 0) {
            state.SkipWithError("cfityk failed");
            return;
        }
        perFit = (childSeconds() - before - readSeconds) / fits;
        state.SetIterationTime(perFit);
    }
    state.counters["fityk_ms_per_fit"] = perFit * 1e3;
}
BENCHMARK(BM_FitykReference)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The spectrum of the region: channel 0 at the highest binding energy.
com::ComPtr<ISpectrumDataset2> spectrum(const std::vector<int32_t>& ascending) {
    std::vector<LONG> descending(ascending.rbegin(), ascending.rend());
    com::SafeArray array(VT_I4, 0, ULONG(descending.size()));
    {
        com::SafeArrayData<LONG> data(array.get());
        for (size_t i = 0; i < descending.size(); ++i)
            data[i] = descending[i];
    }
    com::ComPtr<IDataReductionEngine> engine;
    com::check(com::createAggregatable<mirl::TDataReductionEngineImpl>(
        nullptr, IDataReductionEngine::uuid, engine.putVoid()));
    SAFEARRAY* psa = array.get();
    com::ComPtr<ISpectrumDataset> dataset;
    com::check(engine->CreateSpectrumDataset(Start, Step, Npts, 1, 10, 1,
                                             com::Bstr("benchmark").get(), &psa, dataset.put()));
    return dataset.query<ISpectrumDataset2>();
}

// A free group with the start peaks, as a client hands it to the fit.
com::ComPtr<ICompositionGroup> startGroup() {
    com::ComPtr<ICompositionGroup> group;
    com::check(mirl::CreateCompositionGroup(group.put()));
    com::ComPtr<IPeakList> peaks;
    com::check(group->get_Peaks(peaks.put()));
    for (const StartPeak& s : startPeaks()) {
        com::ComPtr<IPeak> peak;
        com::check(mirl::CreatePeak(peak.put()));
        com::check(peak->put_Be(s.mean));
        com::check(peak->put_Fwhm(s.width));
        com::check(peak->put_Height(s.height));
        com::check(peak->put_GaussPct(80.0));
        com::check(peak->put_AsymmPct(0.0));
        com::check(peaks->Add(peak.get()));
    }
    return group;
}

// The spectrum's PeakFitNonInteractive over the whole region with a Shirley background; each
// fit adds a group to the spectrum, which is taken out again between the timed fits.
void BM_PeakFitNonInteractive(benchmark::State& state) {
    testsupport::ScopedRegistry registry;
    const com::ComPtr<ISpectrumDataset2> dataset = spectrum(noisyRegion());
    com::ComPtr<ICompositionGroupCollection> groups;
    com::check(dataset->get_CompositionGroups(groups.put()));
    const com::ComPtr<ICompositionGroup> start = startGroup();
    int64_t evaluations = 0;
    double figure = 0.0;
    for (auto _ : state) {
        PKFIT::ResetRandomGenerator();
        ICompositionGroup* value = start.copy();
        const int64_t before = PKFIT::FitManager::EvaluationsInProcess();
        const HRESULT hr = dataset->PeakFitNonInteractive(Npts - 1, Npts / 2, 0, 0, BckShirley,
                                                          VARIANT_FALSE, &value);
        evaluations += PKFIT::FitManager::EvaluationsInProcess() - before;
        state.PauseTiming();
        com::ComPtr<ICompositionGroup> fitted = com::ComPtr<ICompositionGroup>::attach(value);
        if (FAILED(hr) || !fitted) {
            state.SkipWithError("PeakFitNonInteractive failed");
            break;
        }
        com::check(fitted->get_Chisquare(&figure));
        com::check(groups->Remove(fitted.get()));
        state.ResumeTiming();
    }
    reportFit(state, evaluations, figure);
}
BENCHMARK(BM_PeakFitNonInteractive)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
