#include "VeltroCyUsbController/ConvergenceCalculatorImpl.h"

#include "common/Exception.h"
#include "platform/com/SafeArray.h"

namespace veltro {

namespace {

// A new array (lower bound 1) of the node's values, none for no node.
SAFEARRAY* valuesOf(const TBeNode* node) {
    const ULONG count = node ? ULONG(node->points.size()) : 0;
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 1, count);
    if (!array)
        throw Exception("GetScatterAtBe: Memory allocation error");
    if (count == 0)
        return array;
    const com::SafeArrayData<int32_t> data(array);
    if (FAILED(data.result())) {
        SafeArrayDestroy(array);
        throw Exception("GetScatterAtBe: Memory access error");
    }
    for (ULONG i = 0; i < count; ++i)
        data[i] = node->points[i].value;
    return array;
}

} // namespace

HRESULT TConvergenceCalculatorImpl::get_Lowbe(double* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = m_map.Lowbe;
    return S_OK;
}

HRESULT TConvergenceCalculatorImpl::put_Lowbe(double newVal) {
    m_map.Lowbe = newVal;
    return S_OK;
}

HRESULT TConvergenceCalculatorImpl::get_Stepsize(double* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = m_map.Stepsize;
    return S_OK;
}

HRESULT TConvergenceCalculatorImpl::put_Stepsize(double newVal) {
    return guarded([&] {
        if (!(newVal > 0))
            throw Exception("ConvergenceMap: stepsize must be positive value");
        m_map.Stepsize = newVal;
        return S_OK;
    });
}

HRESULT TConvergenceCalculatorImpl::AddBePoint(double be, LONG Value, LONG Index) {
    return guarded([&] {
        m_map.AddBePoint(be, Value, Index);
        return S_OK;
    });
}

HRESULT TConvergenceCalculatorImpl::get_Count(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = m_map.Count();
    return S_OK;
}

HRESULT TConvergenceCalculatorImpl::CalculateScore(double* pVal) {
    if (!pVal)
        return E_POINTER;
    return guarded([&] {
        *pVal = m_map.CalculateScore();
        return S_OK;
    });
}

HRESULT TConvergenceCalculatorImpl::GetScatterAtBe(double be, SAFEARRAY** Values) {
    if (!Values)
        return E_POINTER;
    if (*Values)
        return E_INVALIDARG;
    return guarded([&] {
        const TBeNode* node = m_map.NodeAt(be);
        if (node && !node->points.empty())
            *Values = valuesOf(node);
        return S_OK;
    });
}

HRESULT TConvergenceCalculatorImpl::GetScatterAtIndex(LONG Index, double* be, SAFEARRAY** Values) {
    if (!be || !Values)
        return E_POINTER;
    return guarded([&] {
        const TBeNode* node = m_map.NodeOfKey(Index);
        SAFEARRAY* values = valuesOf(node);
        *be = node ? node->be : -999.99;
        if (*Values) // replaced, as a by-reference array is
            SafeArrayDestroy(*Values);
        *Values = values;
        return S_OK;
    });
}

} // namespace veltro
