// The view control's marker line, scan marker and cursor tracker.
#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/view/ViewCtl.h"
#include "platform/chart/qt/ChartWidget.h"

using viewctl::Object;

namespace {

void dropMarker(com::ComPtr<IDispatch>& marker) {
    viewctl::put(marker.get(), "grapharray", com::Variant(SHORT(0)));
    viewctl::putNothing(marker.get(), "GSControl");
    marker = nullptr;
}

} // namespace

void ViewCtl::setScanning(bool scanning) {
    m_IsScanning = scanning;
    if (scanning) {
        if (m_ScanMarker)
            dropMarker(m_ScanMarker);
        m_ScanMarker = viewer::NewGraphObject("Marker");
        viewctl::put(m_ScanMarker.get(), "Visible", com::Variant(true));
        viewctl::put(m_ScanMarker.get(), "GSControl", com::Variant(m_graph1->control().get()));
        viewctl::put(m_ScanMarker.get(), "grapharray", com::Variant(SHORT(1)));
        return;
    }
    if (!m_ScanMarker)
        return;
    dropMarker(m_ScanMarker);
    viewctl::skipFailure([&] {
        chart::Chart& graph = m_graph1->chart();
        if (graph.SeriesCount() > 1)
            graph.SeriesList[1].Active = false;
        graph.changed();
    });
}

HRESULT ViewCtl::get_MarkerObj(VARIANT* pVal) {
    return guarded([&] {
        *pVal = com::Variant(m_MarkerObj.get()).detach();
        return S_OK;
    });
}

HRESULT ViewCtl::get_MarkerLine(double* pVal) {
    return guarded([&] {
        *pVal = m_MarkerObj ? viewctl::get(m_MarkerObj.get(), "DataX").toDouble() : 0.0;
        return S_OK;
    });
}

HRESULT ViewCtl::put_MarkerLine(double newVal) {
    return guarded([&] {
        if (!m_MarkerObj) {
            m_MarkerObj = viewer::NewGraphObject("Marker");
            viewctl::put(m_MarkerObj.get(), "GSControl", com::Variant(m_graph1->control().get()));
        }
        viewctl::put(m_MarkerObj.get(), "Visible", com::Variant(true));
        viewctl::put(m_MarkerObj.get(), "DataX", com::Variant(newVal));
        return S_OK;
    });
}

HRESULT ViewCtl::get_IsScanning(VARIANT* pVal) {
    return guarded([&] {
        *pVal = com::Variant(m_IsScanning).detach();
        return S_OK;
    });
}

HRESULT ViewCtl::put_IsScanning(VARIANT newVal) {
    return guarded([&] {
        setScanning(com::Variant(newVal).toBool());
        return S_OK;
    });
}

HRESULT ViewCtl::get_CursorVisible(VARIANT_BOOL* pVal) {
    return guarded([&] {
        *pVal = m_DocTracker ? viewctl::get(m_DocTracker.get(), "CursorVisible").toBool()
                                   ? VARIANT_TRUE
                                   : VARIANT_FALSE
                             : VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT ViewCtl::put_CursorVisible(VARIANT_BOOL newVal) {
    return guarded([&] {
        if (m_DocTracker)
            viewctl::put(m_DocTracker.get(), "CursorVisible", com::Variant(newVal));
        return S_OK;
    });
}

HRESULT ViewCtl::get_STracker(IDispatch** pVal) {
    return guarded([&] {
        *pVal = m_DocTracker.copy();
        return S_OK;
    });
}

HRESULT ViewCtl::ClearTracker(VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        return S_OK;
    });
}
