#include "Viewer/graph/Marker.h"

#include "Viewer/graph/GraphObjects.h"
#include "platform/vb/Error.h"

namespace viewer {

chart::Series& ChartSeriesAt(chart::Chart& chart, int32_t position) {
    if (position < 0 || static_cast<std::size_t>(position) >= chart.SeriesList.size())
        throw vb::Error(vb::errSubscriptOutOfRange);
    return chart.SeriesList[static_cast<std::size_t>(position)];
}

HRESULT Marker::get_Visible(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = toVariantBool(m_Visible);
    return S_OK;
}

HRESULT Marker::put_Visible(VARIANT_BOOL newVal) {
    m_Visible = newVal != VARIANT_FALSE;
    return S_OK;
}

HRESULT Marker::get_grapharray(SHORT* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = m_grapharray;
    return S_OK;
}

HRESULT Marker::put_grapharray(SHORT newVal) {
    m_grapharray = newVal;
    return S_OK;
}

HRESULT Marker::get_DataX(double* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = m_DataX;
    return S_OK;
}

HRESULT Marker::put_DataX(double newVal) {
    m_DataX = newVal;
    return S_OK;
}

HRESULT Marker::get_GSControl(IDispatch** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = m_GSControl.control().detach();
    return S_OK;
}

HRESULT Marker::put_GSControl(IDispatch* newVal) {
    return guarded([&] {
        m_GSControl.bind(newVal);
        return S_OK;
    });
}

HRESULT Marker::NewX(LONG newGPoint, VARIANT* pVal) {
    return guarded([&] {
        if (pVal)
            VariantInit(pVal);
        if (m_grapharray <= 0 || !m_GSControl.bound())
            return S_OK;
        chart::Chart& chart = m_GSControl.chart();
        chart::Series& series = ChartSeriesAt(chart, m_grapharray);
        series.Active = m_Visible;
        series.Clear();
        // The top of the range the other series give the left axis.
        const double top = chart.axisMaximum(chart::AxisKind::Left);
        series.AddXY(newGPoint, 0.0);
        series.AddXY(newGPoint, top);
        chart.changed();
        return S_OK;
    });
}

com::ComPtr<IDispatch> CreateMarkerObject() {
    return com::ComObject<Marker>::create();
}

} // namespace viewer
