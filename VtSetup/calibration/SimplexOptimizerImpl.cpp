#include "VtSetup/calibration/SimplexOptimizerImpl.h"

#include "VtSetup/calibration/CalibrationChecks.h"
#include "common/Exception.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"

#include <array>
#include <cmath>
#include <vector>

namespace vtsetup {

namespace {

constexpr DISPID RecalculateScoreId = 1;

// The array a VARIANT argument holds, followed through VARIANTs by reference; null for none.
SAFEARRAY* heldArray(const VARIANT& argument, VARTYPE& elements) {
    const VARIANT* v = &argument;
    while (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal)
        v = v->pvarVal;
    if (!(v->vt & VT_ARRAY))
        return nullptr;
    elements = VARTYPE(v->vt & VT_TYPEMASK);
    if (v->vt & VT_BYREF)
        return v->pparray ? *v->pparray : nullptr;
    return v->parray;
}

LONG lowerBound(SAFEARRAY* psa, UINT dim) {
    LONG lbound = 0;
    VT_TESTED_TEXT(SafeArrayGetLBound(psa, dim, &lbound), "SafeArrayGetLBound(psa, dim, &lbound)");
    return lbound;
}

LONG elementCount(SAFEARRAY* psa, UINT dim) {
    LONG nelems = 0;
    VT_TESTED_TEXT(SafeArrayGetUBound(psa, dim, &nelems), "SafeArrayGetUBound(psa, dim, &nelems)");
    return nelems - lowerBound(psa, dim) + 1;
}

// A one-dimensional VT_R8 array with lower bound 1 holding the coordinates.
com::SafeArray pointArray(std::span<const double> point, const char* allocationFailure,
                          const char* putText) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_R8, 1, ULONG(point.size()));
    if (!psa)
        throw Exception(allocationFailure);
    com::SafeArray array(psa);
    for (LONG index = 1; index <= LONG(point.size()); ++index)
        VT_TESTED_TEXT(SafeArrayPutElement(psa, &index, &point[std::size_t(index - 1)]), putText);
    return array;
}

} // namespace

HRESULT TSimplexOptimizerImpl::GetVertices(VARIANT* /*Scores*/, VARIANT* /*Values*/) {
    return guarded([]() -> HRESULT { throw Exception("Not implemented"); });
}

HRESULT TSimplexOptimizerImpl::get_nDims(LONG* Value) {
    if (!Value)
        return E_POINTER;
    *Value = LONG(m_simplex.dimensions());
    return S_OK;
}

HRESULT TSimplexOptimizerImpl::get_Tolerance(double* Value) {
    if (!Value)
        return E_POINTER;
    *Value = m_tolerance;
    return S_OK;
}

HRESULT TSimplexOptimizerImpl::put_Tolerance(double Value) {
    if (!(Value >= 0.0)) // a negative value or one that does not compare
        return E_INVALIDARG;
    m_tolerance = Value;
    return S_OK;
}

HRESULT TSimplexOptimizerImpl::Minimize(double* FinalScore, INT* Iterations, VARIANT* Parameters) {
    if (!FinalScore || !Iterations || !Parameters)
        return E_POINTER;
    return guarded([&] {
        if (m_simplex.vertices.size() < 2 || m_simplex.scores.size() < 2)
            throw Exception("SimplexOptimizer: Not properly initialized");
        if (connectedSinks() != 1)
            throw Exception("SimplexOptimizer: In order for minimization to work, exactly one "
                            "client must handle Optimizer events");
        const com::ComPtr<ISimplexOptimizer> self(this); // the client may let go meanwhile
        const int32_t budget = int32_t(*Iterations);
        const int32_t evaluations =
            minimizeSimplex(m_simplex, m_tolerance, budget, [this](std::span<const double> point) {
                return recalculateScore(point);
            });
        *Iterations = INT(evaluations);
        *FinalScore = m_simplex.scores.front();
        SAFEARRAY* psa = SafeArrayCreateVector(VT_R8, 1, ULONG(m_simplex.dimensions()));
        if (!psa)
            throw Exception("SimplexOptimizer: Memory allocation error in Minimize");
        com::SafeArray best(psa);
        const std::vector<double>& p = m_simplex.vertices.front();
        for (LONG index = 1; index <= LONG(p.size()); ++index)
            VT_TESTED_TEXT(SafeArrayPutElement(psa, &index, &p[std::size_t(index - 1)]),
                           "SafeArrayPutElement(psa, &index, (void *)&p[1][index])");
        VariantClear(Parameters);
        Parameters->vt = VT_ARRAY | VT_R8;
        Parameters->parray = best.detach();
        return S_OK;
    });
}

HRESULT TSimplexOptimizerImpl::SetVertices(VARIANT Values, VARIANT Scores) {
    return guarded([&] {
        VARTYPE valueType = VT_EMPTY, scoreType = VT_EMPTY;
        SAFEARRAY* psaValues = heldArray(Values, valueType);
        SAFEARRAY* psaScores = heldArray(Scores, scoreType);
        if (!psaValues || !psaScores)
            throw Exception("SimplexOptimizer: Vertices Values must be 2 dimensional array and "
                            "Scores a 1 dimensional array");
        if (valueType != VT_R8 || scoreType != VT_R8)
            throw Exception("SimplexOptimizer: Vertices Values and Scores must be arrays of "
                            "doubles");
        if (SafeArrayGetDim(psaValues) != 2)
            throw Exception("SimplexOptimizer: Vertices Values arg must be 2 dimensional array");
        if (SafeArrayGetDim(psaScores) != 1)
            throw Exception("SimplexOptimizer: Vertices Scores arg must be 1 dimensional array");
        const LONG nS = elementCount(psaScores, 1);
        const LONG ndim = nS - 1;
        if (ndim < 1)
            throw Exception("SimplexOptimizer::Vertices: dimension must be at least 1");
        if (elementCount(psaValues, 1) != nS)
            throw Exception("SimplexOptimizer::Vertices: Incompatible array sizes");
        if (elementCount(psaValues, 2) != ndim)
            throw Exception("SimplexOptimizer::Vertices: Need 1 more vertex than dimension");

        Simplex read; // replaces the simplex only when every element was read
        const LONG first = lowerBound(psaValues, 1), second = lowerBound(psaValues, 2);
        for (LONG k = 0; k <= ndim; ++k) {
            std::vector<double> vertex;
            for (LONG j = 0; j < ndim; ++j) {
                const std::array<LONG, 2> rgIndixes{first + k, second + j};
                double z = 0;
                VT_TESTED_TEXT(SafeArrayGetElement(psaValues, rgIndixes.data(), &z),
                               "SafeArrayGetElement(psaValues, rgIndixes, &z)");
                vertex.push_back(z);
            }
            read.vertices.push_back(std::move(vertex));
        }
        const LONG scoreBase = lowerBound(psaScores, 1);
        for (LONG k = 0; k <= ndim; ++k) {
            const LONG rgIndixes = scoreBase + k;
            double z = 0;
            VT_TESTED_TEXT(SafeArrayGetElement(psaScores, &rgIndixes, &z),
                           "SafeArrayGetElement(psaScores, rgIndixes, &z)");
            read.scores.push_back(z);
        }
        m_simplex = std::move(read);
        return S_OK;
    });
}

double TSimplexOptimizerImpl::recalculateScore(std::span<const double> point) {
    com::SafeArray parameters =
        pointArray(point, "SimplexOptimizer: Memory allocation error in callback",
                   "SafeArrayPutElement(psa, &index, (void *)&x[index])");
    VARIANT argument{};
    argument.vt = VT_ARRAY | VT_R8;
    argument.parray = parameters.get();
    const std::array<VARIANT, 1> reversed{argument};
    com::Variant score;
    const com::ConnectionPoint* events = this->point<ISimplexOptimizerEvents>();
    // A failing handler fails the minimisation with its own error.
    com::check(events ? events->fire(RecalculateScoreId, reversed, &score) : E_UNEXPECTED);
    if (score.isEmpty())
        throw Exception("SimplexOptimizer: RecalculateScore was not answered with a score");
    com::Variant value;
    if (FAILED(VariantChangeType(&value, &score, 0, VT_R8)))
        throw Exception("SimplexOptimizer: the score returned by RecalculateScore is not a "
                        "number");
    return value.dblVal;
}

std::size_t TSimplexOptimizerImpl::connectedSinks() {
    com::ComPtr<IConnectionPoint> events;
    if (FAILED(FindConnectionPoint(ISimplexOptimizerEvents::uuid, events.put())) || !events)
        return 0;
    com::ComPtr<IEnumConnections> connections;
    if (FAILED(events->EnumConnections(connections.put())) || !connections)
        return 0;
    std::size_t count = 0;
    CONNECTDATA data;
    ULONG fetched = 0;
    while (connections->Next(1, &data, &fetched) == S_OK && fetched == 1) {
        if (data.pUnk) {
            ++count;
            data.pUnk->Release();
        }
    }
    return count;
}

} // namespace vtsetup
