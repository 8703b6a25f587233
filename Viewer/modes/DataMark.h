// The element line markers: a marker set (DataMark) holds marker records (MarkDef) in MarkCol and,
// while bound to a chart, draws each as a vertical bar over the chart after every paint: from the
// bottom of the plot up by 2.8 % of the plot height per unit of cross-section, at the marker's
// binding energy. The bars use the canvas's current pen and are not clipped.
#pragma once

#include "Viewer/ServerObject.h"
#include "Viewer/graph/GraphChart.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "platform/chart/EventList.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/WeakRef.h"
#include "platform/vb/Collection.h"

#include <cstdint>
#include <string>

namespace viewer {

class MarkDef : public TServerObject<_MarkDef, COCLASS_MarkDef> {
public:
    // _MarkDef
    HRESULT get_Be(double* pVal) override;
    HRESULT put_Be(double newVal) override;
    HRESULT get_sens(double* pVal) override;
    HRESULT put_sens(double newVal) override;
    HRESULT get_Chemid(BSTR* pVal) override;
    HRESULT put_Chemid(BSTR newVal) override;
    HRESULT get_Atom(SHORT* pVal) override;
    HRESULT put_Atom(SHORT newVal) override;
    HRESULT get_idx(SHORT* pVal) override;
    HRESULT put_idx(SHORT newVal) override;

private:
    double m_Be = 0.0;
    double m_sens = 0.0;
    com::Bstr m_Chemid;
    int16_t m_Atom = 0;
    int16_t m_idx = 0;
};

// A marker record as the element table gives it; a cross-section below 1 is raised to 1.
struct MarkDefValues {
    double Be = 0.0;
    double sens = 0.0;
    std::string Chemid;
    int16_t Atom = 0;
    int16_t idx = 0;
};
com::ComPtr<IDispatch> NewMarkDef(const MarkDefValues& values);

// A new marker set, drawn on the chart for the view and the spectrum, made the one on show
// (viewerState().GDataMark, the ActiveDataMark). A failing step raises; the set is on show only
// when every step went through.
com::ComPtr<IDispatch> ShowNewDataMark(IDispatch* chart, IDispatch* view, IDispatch* spectrum);

class DataMark : public TServerObject<_DataMark, COCLASS_DataMark> {
public:
    DataMark();

    // _DataMark
    HRESULT get_MarkCol(IDispatch** pVal) override;
    HRESULT put_MarkCol(IDispatch* newVal) override;
    HRESULT get_cdoc(IDispatch** pVal) override;
    HRESULT put_cdoc(IDispatch* newVal) override;
    HRESULT get_spec(IDispatch** pVal) override;
    HRESULT put_spec(IDispatch* newVal) override;
    HRESULT get_GSControl(IDispatch** pVal) override;
    HRESULT put_GSControl(IDispatch* newVal) override;

private:
    void bindChart(IDispatch* control);
    void paint();
    void Draw();

    com::ComPtr<IDispatch> MarkCol;
    com::WeakRef<IDispatch> cdoc;
    com::WeakRef<IDispatch> spec;
    GraphChart GSControl;
    chart::Subscription m_painting; // after GSControl: dropped while its chart still lives
};

} // namespace viewer
