// The fit manager: binds an engine peak list, turns its free parameters into the fit variables,
// evaluates the objective (sum of squares with a penalty on peak positions outside the region),
// keeps a recovery snapshot and runs the annealing schedule of the fit, which a Levenberg-Marquardt
// refinement of the same objective finishes to convergence. Used by the fit drivers and the
// fitting window; one fit runs at a time in a process.
#pragma once

#include "DataRed/PkListClone/PeakList.h"
#include "DataRed/PkListClone/PkReference.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace PKFIT {

class FitManager;

// A recorded fit-variable value and where it is stored.
struct TPkParamStamp {
    double* target;
    double value;
};
using TPPStampArray = std::vector<TPkParamStamp>;

// Called once per schedule level and once per quench pass; setting Stop ends the fit.
using TFitProgressEvent = std::function<void(FitManager* Sender, TPeakList* PkList, bool& Stop)>;

class FitManager {
public:
    // Schedule of Anneal.
    static constexpr double AnnealFtol = 0.001;
    static constexpr double AnnealFtolLowered = 0.0002;
    static constexpr int32_t AnnealCallsPerLevel = 4;
    static constexpr int32_t AnnealCalls = 32; // 8 levels
    static constexpr int32_t AnnealBudget = 10;
    static constexpr int32_t QuenchBudget = 20;
    static constexpr int32_t QuenchPasses = 80;
    static constexpr double T0Divisor = 1000.0;
    // The position penalty: 1 + 25 x the distance of a mean outside Start..End.
    static constexpr double PositionPenalty = 25.0;
    // The finish: it ends when a step gains less than this part of the sum of squares, or after
    // so many Jacobians; the relative step of its forward differences; its damping: the start,
    // the factors after a step that gains and after one that does not, the bounds, and the floor
    // of a diagonal element it scales.
    static constexpr double RefineTolerance = 1e-12;
    static constexpr int32_t RefineIterations = 100;
    static constexpr double RefineDifference = 1.4901161193847656e-8; // 2^-26
    static constexpr double RefineInitialDamping = 1e-3;
    static constexpr double RefineDampingFall = 0.1;
    static constexpr double RefineDampingRise = 10.0;
    static constexpr double RefineMinimumDamping = 1e-12;
    static constexpr double RefineMaximumDamping = 1e12;
    static constexpr double RefineDampingFloor = 1e-300;

    FitManager() = default;
    FitManager(const FitManager&) = delete;
    FitManager& operator=(const FitManager&) = delete;
    ~FitManager(); // unbinds

    // False when list is null, already has an owner, or has no free parameter. Otherwise locks
    // the list with this manager, takes its free parameters as the fit variables (peak by peak,
    // in the order Mean, Height, Width, Asymm, Gauss) and becomes the current fit manager. A
    // manager bound to another list unbinds it first.
    bool Bind(TPeakList* list);
    // Drops the fit variables, frees the list when this manager holds it, FNdim = 0, and stops
    // being the current fit manager.
    void Unbind();
    // Records every fit variable's storage and effective value (cleared first; nothing when
    // unbound).
    void StampParams();
    // Writes the recorded values back, bypassing the constraint checks (nothing when unbound).
    void RestoreParams();
    // The fit: annealing at eight temperature levels, then at most 80 quench passes at
    // temperature 0, then Refine from the first vertex of the final simplex; the parameters end
    // at the refined point and hold their effective values. A stop asked for by OnFitProgress
    // ends the fit where it stands, unrefined. Returns the list's FitFigure at the final point.
    // An unbound manager raises Exception "Fit Manager improperly initialized".
    double Anneal();
    // Moves point (FNdim values) to the nearest minimum of Evaluate(point, true) by a
    // Levenberg-Marquardt refinement (forward-difference Jacobian, normal equations) over the
    // same fit variables:
    // fixed parameters stay out, slaves follow their masters and every value is read through its
    // parameter's range, as in every evaluation. The point is never left worse than it came; a
    // region with fewer points than fit variables is left as it is. Returns the objective at the
    // resulting point.
    double Refine(std::span<double> point);
    // The objective at point (FNdim values): the fit variables set from it, the sum of squares
    // (times the position penalty of each peak when penalise) computed, the variables restored.
    // Unbound: Exception "Fit Manager improperly initialized".
    double Evaluate(std::span<const double> point, bool penalise);

    TFitProgressEvent OnFitProgress;

    int32_t FNdim() const { return m_ndim; }
    TPeakList* FPklist() const { return m_pklist; }
    const PkReference* FParams() const { return m_params.get(); }
    const TPPStampArray& Stamps() const { return m_stamps; }
    // Evaluations since this manager was created.
    int64_t Evaluations() const { return m_evaluations; }
    // Evaluations by every fit manager of the process.
    static int64_t EvaluationsInProcess();

    // The process-wide current fit manager (set by Bind, cleared by Unbind), through which the
    // simplex's objective reaches its manager; null when none.
    static FitManager* Current();

private:
    // Runs body with the fit variables set to point, then restores them (Evaluate's frame).
    template <typename Body> auto AtPoint(std::span<const double> point, Body&& body);
    // value times the position penalty of each of the list's peaks as they stand, in list order.
    double Penalised(double value) const;
    // The residuals of the composite at point, scaled so that their sum of squares is
    // Evaluate(point, true).
    void Residuals(std::span<const double> point, std::span<double> out);
    // Writes a point into the fit variables and marks their peaks for recomputation.
    void SetParams(std::span<const double> point);
    // Returns true when the handler asks to stop.
    bool ReportProgress();
    void RequireBound() const;

    int32_t m_ndim = 0;
    TPeakList* m_pklist = nullptr;
    std::unique_ptr<PkReference> m_params;
    TPPStampArray m_stamps;
    std::vector<double> m_saved;   // Evaluate's copy of the fit variables
    std::vector<double*> m_stores; // and where it writes them back
    int64_t m_evaluations = 0;
};

// The simplex's objective: Evaluate(point, true) on the current fit manager; raises Exception
// "Fit Manager improperly initialized" when there is none.
double FitObjective(std::span<const double> point);

} // namespace PKFIT
