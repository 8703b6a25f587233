#include "Viewer/graph/ChartLink.h"

#include "Viewer/graph/GraphObjects.h"
#include "platform/com/Bstr.h"

namespace viewer {

com::ComPtr<IDispatch> CreateChartLinkObject() {
    return com::ComObject<ChartLinkObject>::create();
}

HRESULT ChartLinkObject::get_cycle(SHORT* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = m_cycle;
    return S_OK;
}

HRESULT ChartLinkObject::put_cycle(SHORT newVal) {
    m_cycle = newVal;
    return S_OK;
}

HRESULT ChartLinkObject::get_elname(BSTR* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = com::Bstr(m_elname).detach();
    return S_OK;
}

HRESULT ChartLinkObject::put_elname(BSTR newVal) {
    m_elname = com::toUtf8(newVal);
    return S_OK;
}

HRESULT ChartLinkObject::get_series(IDispatch** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = m_series.copy();
    return S_OK;
}

HRESULT ChartLinkObject::put_series(IDispatch* newVal) {
    m_series = newVal;
    return S_OK;
}

HRESULT ChartLinkObject::get_spec(IDispatch** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = m_spec.get().detach();
    return S_OK;
}

HRESULT ChartLinkObject::put_spec(IDispatch* newVal) {
    m_spec.reset(newVal);
    return S_OK;
}

} // namespace viewer
