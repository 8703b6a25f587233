#include "DataRed/PkListClone/FitManager.h"

#include "DataRed/PkListClone/AnnealSimplex.h"
#include "DataRed/PkListClone/MathUtilities.h"
#include "common/Assert.h"
#include "common/Exception.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace PKFIT {

namespace {

constexpr const char* NotInitializedText = "Fit Manager improperly initialized";

int64_t& processEvaluations() {
    static int64_t count = 0;
    return count;
}

FitManager*& currentCell() {
    static FitManager* current = nullptr;
    return current;
}

TLockToken tokenOf(const FitManager* manager) {
    return reinterpret_cast<TLockToken>(manager);
}

// Fit variables are taken peak by peak in this order (asymmetry before the Gaussian fraction).
constexpr TPkParamType BindOrder[] = {ptMean, ptHeight, ptWidth, ptAsymm, ptGauss};

} // namespace

FitManager::~FitManager() {
    Unbind();
}

int64_t FitManager::EvaluationsInProcess() {
    return processEvaluations();
}

FitManager* FitManager::Current() {
    return currentCell();
}

bool FitManager::Bind(TPeakList* list) {
    if (list == nullptr || list->Owner() != 0)
        return false;
    int32_t count = 0;
    for (const auto& peak : list->Peaks()) {
        for (TPkParamType type : BindOrder)
            count += peak->Param(type)->IsFree() ? 1 : 0;
    }
    if (count == 0)
        return false;
    if (m_pklist != nullptr)
        Unbind();

    list->Lock(tokenOf(this));
    m_pklist = list;
    m_params = std::make_unique<PkReference>(count);
    m_ndim = count;
    for (const auto& peak : list->Peaks()) {
        for (TPkParamType type : BindOrder) {
            PkParam* param = peak->Param(type);
            if (param->IsFree())
                m_params->Add(param);
        }
    }
    m_saved.assign(static_cast<size_t>(count), 0.0);
    m_stores.assign(static_cast<size_t>(count), nullptr);
    currentCell() = this;
    return true;
}

void FitManager::Unbind() {
    m_params.reset();
    if (m_pklist != nullptr && m_pklist->Owner() == tokenOf(this))
        m_pklist->Unlock(tokenOf(this));
    m_pklist = nullptr;
    m_ndim = 0;
    m_stamps.clear();
    if (currentCell() == this)
        currentCell() = nullptr;
}

void FitManager::StampParams() {
    m_stamps.clear();
    if (m_pklist == nullptr || !m_params)
        return;
    for (int32_t j = 0; j < m_ndim; ++j) {
        PkParam* param = (*m_params)[j];
        double& target = param->ValueRef();
        m_stamps.push_back({&target, param->GetValue()});
    }
}

void FitManager::RestoreParams() {
    if (m_pklist == nullptr || !m_params)
        return;
    for (const TPkParamStamp& stamp : m_stamps)
        *stamp.target = stamp.value;
    for (const auto& peak : m_pklist->Peaks())
        peak->SetDirty();
    m_pklist->SetDirty();
}

void FitManager::RequireBound() const {
    if (m_pklist == nullptr || !m_params)
        throw Exception(NotInitializedText);
}

template <typename Body> auto FitManager::AtPoint(std::span<const double> point, Body&& body) {
    RequireBound();
    if (point.size() != static_cast<size_t>(m_ndim))
        throw Exception("Fit point does not match the fit variables");
    ++m_evaluations;
    ++processEvaluations();
    PkParam* const* params = m_params->Items();
    double* saved = m_saved.data();
    double** stores = m_stores.data();
    // One fetch of each variable's reference serves the save, the write and the restore: a
    // second fetch would clamp in place a value already clamped, or one about to be overwritten.
    for (int32_t j = 0; j < m_ndim; ++j) {
        double& store = params[j]->ValueRef();
        stores[j] = &store;
        saved[j] = store;
        store = point[static_cast<size_t>(j)];
    }

    const auto result = body();

    m_pklist->SetDirty();
    for (int32_t j = 0; j < m_ndim; ++j)
        *stores[j] = saved[j];
    // The curves now show the point, not the restored values.
    for (const auto& peak : m_pklist->Peaks())
        peak->SetDirty();
    return result;
}

double FitManager::Penalised(double value) const {
    const double start = m_pklist->Start();
    const double end = m_pklist->End();
    for (const auto& peak : m_pklist->Peaks()) {
        const double mean = peak->Mean();
        if (mean < start)
            value *= 1 + PositionPenalty * (start - mean);
        else if (mean > end)
            value *= 1 + PositionPenalty * (mean - end);
    }
    return value;
}

double FitManager::Evaluate(std::span<const double> point, bool penalise) {
    return AtPoint(point, [&] {
        double result = m_pklist->SumOfSquares();
        if (penalise)
            result = Penalised(result);
        return result;
    });
}

void FitManager::Residuals(std::span<const double> point, std::span<double> out) {
    AtPoint(point, [&] {
        m_pklist->SumOfSquares(); // builds the composite
        const double scale = std::sqrt(Penalised(1.0));
        const std::span<const double> data = m_pklist->Data();
        const std::span<const double> composite = m_pklist->Composite();
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = (data[i] - composite[i]) * scale;
        return 0;
    });
}

void FitManager::SetParams(std::span<const double> point) {
    PkParam* const* params = m_params->Items();
    for (int32_t j = 0; j < m_ndim; ++j)
        params[j]->ValueRef() = point[static_cast<size_t>(j)];
    for (const auto& peak : m_pklist->Peaks())
        peak->SetDirty();
    m_pklist->SetDirty();
}

bool FitManager::ReportProgress() {
    if (!OnFitProgress)
        return false;
    bool stop = false;
    OnFitProgress(this, m_pklist, stop);
    return stop;
}

double FitManager::Anneal() {
    const int32_t n = m_ndim;
    Matrix p = AllocMatrix(1, n + 1, 1, n);
    Vector y = AllocVector(1, n + 1);
    Vector pb = AllocVector(1, n);
    MIRL_ASSERTE_TEXT(!p.Empty() && n > 0 && m_pklist != nullptr && m_params != nullptr,
                      "p!=0 && FNdim>0 && FPklist!=0 && FParams!=0");
    if (n <= 0 || m_pklist == nullptr || !m_params)
        throw Exception(NotInitializedText);
    SimplexWorkspace work(n);
    currentCell() = this;

    // Start simplex: the current values, and one vertex per variable moved by its step.
    PkParam* const* params = m_params->Items();
    for (int32_t j = 1; j <= n; ++j)
        pb[j] = params[j - 1]->ValueRef();
    for (int32_t i = 1; i <= n + 1; ++i) {
        const MatrixRow row = p[i];
        for (int32_t j = 1; j <= n; ++j)
            row[j] = pb[j];
        if (i >= 2)
            row[i - 1] += params[i - 2]->Step();
    }
    double yb = Evaluate(pb.Span(), false);
    const double T0 = yb / T0Divisor;
    double T = T0;
    for (int32_t i = 1; i <= n + 1; ++i)
        y[i] = Evaluate(p[i].Span(), false);

    auto objective = [](std::span<const double> x) { return FitObjective(x); };
    const Objective funk(objective);
    int32_t iter = 0;

    // Annealing: eight levels of four calls, the temperature falling as (1 - k/32)^4.
    double ftol = AnnealFtol;
    for (int32_t k = 0; k < AnnealCalls;) {
        for (int32_t i = 0; i < AnnealCallsPerLevel; ++i) {
            iter = AnnealBudget;
            AnnealSimplex(p, y, n, pb, yb, ftol, funk, iter, T, work);
            if (iter > 0) {
                iter = AnnealBudget;
                ++i;
                ftol = AnnealFtolLowered;
                AnnealSimplex(p, y, n, pb, yb, ftol, funk, iter, T, work);
                if (iter > 0)
                    break;
            }
        }
        k += AnnealCallsPerLevel;
        T = T0 * std::pow(1.0 - static_cast<double>(k) / AnnealCalls, 4);
        SetParams(p[1].Span());
        Evaluate(p[1].Span(), true);
        if (ReportProgress())
            return m_pklist->FitFigure();
    }

    // Quench at temperature 0 until a pass ends by the spread test, or 80 passes.
    T = 0;
    ftol = AnnealFtol;
    iter = -1;
    for (int32_t pass = 0; pass < QuenchPasses && iter < 0; ++pass) {
        iter = QuenchBudget;
        AnnealSimplex(p, y, n, pb, yb, ftol, funk, iter, T, work);
        if (iter > 0) {
            iter = QuenchBudget;
            ftol = AnnealFtolLowered;
            AnnealSimplex(p, y, n, pb, yb, ftol, funk, iter, T, work);
        }
        Evaluate(p[1].Span(), true);
        if (ReportProgress())
            return m_pklist->FitFigure();
        SetParams(p[1].Span());
    }

    Refine(p[1].Span());
    SetParams(p[1].Span());
    for (const auto& peak : m_pklist->Peaks())
        peak->Materialise();
    return m_pklist->FitFigure();
}

namespace {

double squaredNorm(std::span<const double> v) {
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
    size_t i = 0;
    for (; i + 4 <= v.size(); i += 4) {
        a += v[i] * v[i];
        b += v[i + 1] * v[i + 1];
        c += v[i + 2] * v[i + 2];
        d += v[i + 3] * v[i + 3];
    }
    for (; i < v.size(); ++i)
        a += v[i] * v[i];
    return (a + b) + (c + d);
}

double dot(const double* x, const double* y, size_t m) {
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
    size_t i = 0;
    for (; i + 4 <= m; i += 4) {
        a += x[i] * y[i];
        b += x[i + 1] * y[i + 1];
        c += x[i + 2] * y[i + 2];
        d += x[i + 3] * y[i + 3];
    }
    for (; i < m; ++i)
        a += x[i] * y[i];
    return (a + b) + (c + d);
}

// Solves a x = b for the symmetric n x n matrix a (row-major) by its Cholesky factors; false when
// a is not positive definite. a is overwritten with the factors.
bool solveCholesky(std::vector<double>& a, std::span<double> x, std::span<const double> b,
                   size_t n) {
    for (size_t j = 0; j < n; ++j) {
        double diagonal = a[j * n + j];
        for (size_t k = 0; k < j; ++k)
            diagonal -= a[j * n + k] * a[j * n + k];
        if (!(diagonal > 0))
            return false;
        const double root = std::sqrt(diagonal);
        a[j * n + j] = root;
        for (size_t i = j + 1; i < n; ++i) {
            double v = a[i * n + j];
            for (size_t k = 0; k < j; ++k)
                v -= a[i * n + k] * a[j * n + k];
            a[i * n + j] = v / root;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        double v = b[i];
        for (size_t k = 0; k < i; ++k)
            v -= a[i * n + k] * x[k];
        x[i] = v / a[i * n + i];
    }
    for (size_t i = n; i-- > 0;) {
        double v = x[i];
        for (size_t k = i + 1; k < n; ++k)
            v -= a[k * n + i] * x[k];
        x[i] = v / a[i * n + i];
    }
    return true;
}

} // namespace

// Levenberg-Marquardt on the normal equations: the Jacobian of the residuals by forward
// differences (a variable moves one line, so a column costs about one line's curve), the damped
// system (J'J + lambda diag(J'J)) step = -J'r solved by Cholesky, lambda lowered after a step that
// gains and raised until one does. Ends when a step gains less than RefineTolerance of the sum of
// squares, when no damping finds a gain, or after RefineIterations Jacobians.
double FitManager::Refine(std::span<double> point) {
    RequireBound();
    if (point.size() != static_cast<size_t>(m_ndim))
        throw Exception("Fit point does not match the fit variables");
    const size_t n = static_cast<size_t>(m_ndim);
    const size_t m = static_cast<size_t>(m_pklist->Npts());
    const double before = Evaluate(point, true);
    if (m < n)
        return before;

    std::vector<double> x(point.begin(), point.end());
    std::vector<double> r(m);
    std::vector<double> trialResiduals(m);
    std::vector<double> jacobian(m * n); // column j at j * m
    std::vector<double> normal(n * n);
    std::vector<double> damped(n * n);
    std::vector<double> gradient(n);
    std::vector<double> step(n);
    std::vector<double> trial(n);
    Residuals(x, r);
    double f = squaredNorm(r);
    double lambda = RefineInitialDamping;
    for (int32_t iteration = 0; iteration < RefineIterations; ++iteration) {
        for (size_t j = 0; j < n; ++j) {
            const double xj = x[j];
            const double h = RefineDifference * (xj != 0 ? std::fabs(xj) : 1.0);
            x[j] = xj + h;
            const double actual = x[j] - xj;
            double* column = jacobian.data() + j * m;
            Residuals(x, {column, m});
            x[j] = xj;
            for (size_t i = 0; i < m; ++i)
                column[i] = (column[i] - r[i]) / actual;
        }
        for (size_t a = 0; a < n; ++a) {
            const double* ca = jacobian.data() + a * m;
            gradient[a] = -dot(ca, r.data(), m);
            for (size_t b = 0; b <= a; ++b)
                normal[a * n + b] = normal[b * n + a] = dot(ca, jacobian.data() + b * m, m);
        }
        bool gained = false;
        double gain = 0.0;
        while (lambda <= RefineMaximumDamping) {
            damped = normal;
            for (size_t j = 0; j < n; ++j)
                damped[j * n + j] += lambda * std::max(normal[j * n + j], RefineDampingFloor);
            if (solveCholesky(damped, step, gradient, n)) {
                for (size_t j = 0; j < n; ++j)
                    trial[j] = x[j] + step[j];
                Residuals(trial, trialResiduals);
                const double ft = squaredNorm(trialResiduals);
                if (ft < f) {
                    gain = (f - ft) / f;
                    x.swap(trial);
                    r.swap(trialResiduals);
                    f = ft;
                    lambda = std::max(lambda * RefineDampingFall, RefineMinimumDamping);
                    gained = true;
                    break;
                }
            }
            lambda *= RefineDampingRise;
        }
        if (!gained || gain < RefineTolerance)
            break;
    }

    const double after = Evaluate(x, true);
    if (!(after < before))
        return before;
    std::copy(x.begin(), x.end(), point.begin());
    return after;
}

double FitObjective(std::span<const double> point) {
    FitManager* manager = FitManager::Current();
    if (manager == nullptr)
        throw Exception(NotInitializedText);
    return manager->Evaluate(point, true);
}

} // namespace PKFIT
