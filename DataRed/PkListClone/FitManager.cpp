#include "DataRed/PkListClone/FitManager.h"

#include "DataRed/PkListClone/AnnealSimplex.h"
#include "DataRed/PkListClone/MathUtilities.h"
#include "common/Assert.h"
#include "common/Exception.h"

#include <cmath>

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

double FitManager::Evaluate(std::span<const double> point, bool penalise) {
    RequireBound();
    if (point.size() != static_cast<size_t>(m_ndim))
        throw Exception("Fit point does not match the fit variables");
    ++m_evaluations;
    ++processEvaluations();
    PkParam* const* params = m_params->Items();
    double* saved = m_saved.data();
    for (int32_t j = 0; j < m_ndim; ++j)
        saved[j] = params[j]->ValueRef();
    for (int32_t j = 0; j < m_ndim; ++j)
        params[j]->ValueRef() = point[static_cast<size_t>(j)];

    double result = m_pklist->SumOfSquares();
    if (penalise) {
        const double start = m_pklist->Start();
        const double end = m_pklist->End();
        for (const auto& peak : m_pklist->Peaks()) {
            const double mean = peak->Mean();
            if (mean < start)
                result *= 1 + PositionPenalty * (start - mean);
            else if (mean > end)
                result *= 1 + PositionPenalty * (mean - end);
        }
    }

    m_pklist->SetDirty();
    for (int32_t j = 0; j < m_ndim; ++j)
        params[j]->ValueRef() = saved[j];
    // The curves now show the point, not the restored values.
    for (const auto& peak : m_pklist->Peaks())
        peak->SetDirty();
    return result;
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

    Evaluate(p[1].Span(), true);
    SetParams(p[1].Span());
    for (const auto& peak : m_pklist->Peaks())
        peak->Materialise();
    return m_pklist->FitFigure();
}

double FitObjective(std::span<const double> point) {
    FitManager* manager = FitManager::Current();
    if (manager == nullptr)
        throw Exception(NotInitializedText);
    return manager->Evaluate(point, true);
}

} // namespace PKFIT
