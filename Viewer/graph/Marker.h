// The graph class Marker: a vertical marker line on the spectrum chart. NewX moves the chart
// series at grapharray to a position of the bottom axis; the view control keeps the marker line
// of MarkerLine and the scan-position marker of IsScanning.
#pragma once

#include "Viewer/ServerObject.h"
#include "Viewer/graph/GraphChart.h"
#include "Viewer/interfaces/MirlViewer.h"

#include <cstdint>

namespace viewer {

class Marker : public TServerObject<_Marker, COCLASS_Marker> {
public:
    // _Marker
    HRESULT get_Visible(VARIANT_BOOL* pVal) override;
    HRESULT put_Visible(VARIANT_BOOL newVal) override;
    HRESULT get_grapharray(SHORT* pVal) override;
    HRESULT put_grapharray(SHORT newVal) override;
    HRESULT get_DataX(double* pVal) override;
    HRESULT put_DataX(double newVal) override;
    HRESULT get_GSControl(IDispatch** pVal) override;
    HRESULT put_GSControl(IDispatch* newVal) override;
    // Shows or hides the series by Visible and makes it the segment from (newGPoint, 0) up to
    // the left axis maximum; nothing without a series position above 0 or a chart.
    HRESULT NewX(LONG newGPoint, VARIANT* pVal) override;

private:
    bool m_Visible = false;
    int16_t m_grapharray = 0;
    double m_DataX = 0.0;
    GraphChart m_GSControl;
};

// The chart's series at a position; one not on the chart raises "Subscript out of range" (9).
chart::Series& ChartSeriesAt(chart::Chart& chart, int32_t position);

} // namespace viewer
