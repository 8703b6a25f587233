#include "Viewer/modes/DataMark.h"

#include "DataRed/MemberHelpers.h"
#include "Viewer/ViewerState.h"
#include "Viewer/graph/GraphObjects.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/com/Rounding.h"
#include "platform/com/Variant.h"
#include "platform/vb/Conversions.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace viewer {

namespace {

// Marker height per unit of cross-section, as a fraction of the plot height.
constexpr double heightPerUnit = 2.8 / 100.0;

int32_t nearest(double value) {
    return static_cast<int32_t>(com::roundHalfEven(value));
}

} // namespace

// ---- MarkDef -----------------------------------------------------------------------------------

HRESULT MarkDef::get_Be(double* pVal) {
    return mirl::getValue(pVal, m_Be);
}
HRESULT MarkDef::put_Be(double newVal) {
    return mirl::putValue(m_Be, newVal);
}
HRESULT MarkDef::get_sens(double* pVal) {
    return mirl::getValue(pVal, m_sens);
}
HRESULT MarkDef::put_sens(double newVal) {
    return mirl::putValue(m_sens, newVal);
}
HRESULT MarkDef::get_Chemid(BSTR* pVal) {
    return mirl::getText(pVal, m_Chemid);
}
HRESULT MarkDef::put_Chemid(BSTR newVal) {
    return mirl::putText(m_Chemid, newVal);
}
HRESULT MarkDef::get_Atom(SHORT* pVal) {
    return mirl::getValue(pVal, m_Atom);
}
HRESULT MarkDef::put_Atom(SHORT newVal) {
    return mirl::putValue(m_Atom, newVal);
}
HRESULT MarkDef::get_idx(SHORT* pVal) {
    return mirl::getValue(pVal, m_idx);
}
HRESULT MarkDef::put_idx(SHORT newVal) {
    return mirl::putValue(m_idx, newVal);
}

com::ComPtr<IDispatch> NewMarkDef(const MarkDefValues& values) {
    const auto mark = com::ComObject<MarkDef>::create();
    com::check(mark->put_Be(values.Be));
    com::check(mark->put_sens(std::max(values.sens, 1.0)));
    com::check(mark->put_Chemid(com::Bstr(values.Chemid).get()));
    com::check(mark->put_Atom(values.Atom));
    com::check(mark->put_idx(values.idx));
    return mark;
}

com::ComPtr<IDispatch> ShowNewDataMark(IDispatch* chart, IDispatch* view, IDispatch* spectrum) {
    const auto markers = NewGraphObject("DataMark");
    com::putProperty(markers.get(), "GSControl", com::Variant(chart));
    com::putProperty(markers.get(), "cdoc", com::Variant(view));
    com::putProperty(markers.get(), "spec", com::Variant(spectrum));
    viewerState().GDataMark = markers;
    return markers;
}

// ---- DataMark ----------------------------------------------------------------------------------

DataMark::DataMark() : MarkCol(vb::NewCollection()) {}

HRESULT DataMark::get_MarkCol(IDispatch** pVal) {
    return mirl::getObject(pVal, MarkCol);
}
HRESULT DataMark::put_MarkCol(IDispatch* newVal) {
    return mirl::putObject(MarkCol, newVal);
}
HRESULT DataMark::get_cdoc(IDispatch** pVal) {
    return mirl::getObject(pVal, cdoc.get());
}
HRESULT DataMark::put_cdoc(IDispatch* newVal) {
    cdoc.reset(newVal);
    return S_OK;
}
HRESULT DataMark::get_spec(IDispatch** pVal) {
    return mirl::getObject(pVal, spec.get());
}
HRESULT DataMark::put_spec(IDispatch* newVal) {
    spec.reset(newVal);
    return S_OK;
}
HRESULT DataMark::get_GSControl(IDispatch** pVal) {
    return mirl::getObject(pVal, GSControl.control());
}
HRESULT DataMark::put_GSControl(IDispatch* newVal) {
    return guarded([&] {
        bindChart(newVal);
        return S_OK;
    });
}

void DataMark::bindChart(IDispatch* control) {
    BindRedrawn(GSControl, m_painting, control, this, [this] { paint(); });
}

void DataMark::paint() {
    try {
        Draw();
    } catch (const std::exception&) {
        // Markers that cannot be drawn are left out; the chart's paint goes on.
    }
}

void DataMark::Draw() {
    if (!MarkCol)
        return;
    chart::Chart& plot = GSControl.chart();
    const double bottom =
        plot.CalcPosValue(chart::AxisKind::Left, plot.axisMinimum(chart::AxisKind::Left));
    const double top =
        plot.CalcPosValue(chart::AxisKind::Left, plot.axisMaximum(chart::AxisKind::Left));
    const int32_t count = vb::CLng(com::getProperty(MarkCol.get(), "Count"));
    for (int32_t i = 1; i <= count; ++i) {
        const std::array position{com::Variant(LONG(i))};
        const com::Variant item = com::callMethod(MarkCol.get(), "Item", position);
        const double be = vb::CDbl(com::getProperty(item.pdispVal, "Be"));
        const double sens = vb::CDbl(com::getProperty(item.pdispVal, "sens"));
        const int32_t x = plot.CalcPosValue(chart::AxisKind::Bottom, be);
        plot.Line(x, nearest(bottom), x, nearest(bottom - sens * heightPerUnit * (bottom - top)));
    }
}

com::ComPtr<IDispatch> CreateDataMarkObject() {
    return com::ComObject<DataMark>::create();
}

com::ComPtr<IDispatch> CreateMarkDefObject() {
    return com::ComObject<MarkDef>::create();
}

} // namespace viewer
