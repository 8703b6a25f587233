#include "Viewer/graph/Tracker.h"

#include "Viewer/ViewLateBound.h"
#include "Viewer/graph/DrawnEnergy.h"
#include "Viewer/graph/GraphObjects.h"
#include "Viewer/graph/Marker.h"
#include "platform/com/Error.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <exception>

namespace viewer {

namespace {

// Half the height of the cursor line, pixels.
constexpr int32_t CursorHalfHeight = 20;

LONG nptsOf(ISpectrumDataset* spectrum) {
    LONG npts = 0;
    com::check(spectrum->get_Npts(&npts));
    return npts;
}

// An energy snapped to the nearest channel energy of the unshifted scale.
double snappedEnergy(ISpectrumDataset* spectrum, double energy) {
    LONG channel = 0;
    com::check(spectrum->IndexofBE(energy, &channel));
    double snapped = 0.0;
    com::check(spectrum->BEofIndex(channel, &snapped));
    return snapped;
}

// The series position of a graph object (its grapharray).
LONG positionOf(IDispatch* graph) {
    return viewctl::get(graph, "grapharray").toLong();
}

double pointY(const chart::Series& series, LONG point) {
    if (point < 0 || static_cast<std::size_t>(point) >= series.YValues.size())
        throw vb::Error(vb::errSubscriptOutOfRange);
    return series.YValues[static_cast<std::size_t>(point)];
}

} // namespace

HRESULT Tracker::get_GSControl(IDispatch** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = m_GSControl.control().detach();
    return S_OK;
}

HRESULT Tracker::put_GSControl(IDispatch* newVal) {
    return guarded([&] {
        GraphChart next;
        next.bind(newVal);
        m_afterPaint.reset();
        m_GSControl = next;
        if (m_GSControl.bound())
            m_afterPaint = m_GSControl.chart().OnAfterPaint.subscribe(
                [this](chart::Canvas&) { afterPaint(); });
        return S_OK;
    });
}

HRESULT Tracker::get_cdoc(IDispatch** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = m_cdoc.get().detach();
    return S_OK;
}

HRESULT Tracker::put_cdoc(IDispatch* newVal) {
    m_cdoc.reset(newVal);
    return S_OK;
}

HRESULT Tracker::get_hidx(SHORT* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = m_hidx;
    return S_OK;
}

HRESULT Tracker::put_hidx(SHORT newVal) {
    m_hidx = newVal;
    return S_OK;
}

HRESULT Tracker::get_CursorVisible(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = toVariantBool(m_CursorVisible);
    return S_OK;
}

HRESULT Tracker::put_CursorVisible(VARIANT_BOOL newVal) {
    m_CursorVisible = newVal != VARIANT_FALSE;
    return S_OK;
}

HRESULT Tracker::GetPos(double* x, double* y) {
    return guarded([&] {
        if (!x || !y)
            return E_POINTER;
        const auto now = current();
        if (!now)
            return S_OK;
        ISpectrumDataset* spectrum = now->spectrum.get();
        const chart::Series& series =
            ChartSeriesAt(m_GSControl.chart(), positionOf(now->graph.get()));
        const double energy = drawnEnergyOf(spectrum, m_hidx);
        const double counts = pointY(series, nptsOf(spectrum) - m_hidx - 1);
        *x = energy;
        *y = counts;
        return S_OK;
    });
}

HRESULT Tracker::Right() {
    step(+1);
    return S_OK;
}

HRESULT Tracker::Left() {
    step(-1);
    return S_OK;
}

std::optional<Tracker::Current> Tracker::current() const {
    const com::ComPtr<IDispatch> view = m_cdoc.get();
    if (!view)
        throw vb::Error(vb::errObjectNotSet);
    const com::ComPtr<IDispatch> value = viewctl::member(view.get(), "CSpectrum");
    if (!value)
        return std::nullopt;
    const auto spectrum = value.query<ISpectrumDataset>();
    if (!spectrum)
        throw vb::Error(vb::errTypeMismatch);
    com::ComPtr<IDispatch> graph;
    com::check(spectrum->get_ObjectRef(graph.put()));
    if (!graph)
        return std::nullopt;
    return Current{spectrum, graph};
}

void Tracker::step(int delta) {
    try {
        const auto now = current();
        if (!now)
            return;
        const LONG next = LONG(m_hidx) + delta;
        const bool inside = delta > 0 ? next <= nptsOf(now->spectrum.get()) - 1 : next >= 0;
        if (inside)
            m_hidx = vb::CInt(static_cast<double>(next));
        m_stepped = true;
    } catch (const std::exception&) {
        // any failure ends the step quietly
    }
}

void Tracker::afterPaint() {
    const com::ComPtr<_Tracker> self(this); // a Track handler may let the tracker go
    try {
        track();
    } catch (const std::exception&) {
        return; // ends the routine; the step flag keeps its value
    }
    m_stepped = false;
}

void Tracker::track() {
    chart::Chart& chart = m_GSControl.chart();
    const int32_t mouseX = chart.MouseX;
    const auto now = current();
    if (!now)
        return;
    const LONG position = positionOf(now->graph.get());
    if (position < 0)
        return;
    ISpectrumDataset* spectrum = now->spectrum.get();
    const chart::Series& series = ChartSeriesAt(chart, position);
    const LONG channel =
        m_stepped
            ? m_hidx
            : channelOfDrawnEnergy(spectrum, chart.CalcPosPoint(chart::AxisKind::Bottom, mouseX));
    // The series holds the channels in reverse order.
    const LONG point = nptsOf(spectrum) - 1 - channel;
    if (point == -1)
        return;
    const double counts = pointY(series, point);
    if (!m_stepped)
        m_hidx = vb::CInt(static_cast<double>(channel));
    const double energy = drawnEnergyOf(spectrum, m_hidx);
    if (m_CursorVisible)
        drawCursor(chart, energy, counts);
    // A failing handler is the host's affair: the paint goes on.
    static_cast<void>(
        raise<__Tracker>().Track(snappedEnergy(spectrum, energy), counts, VARIANT_TRUE));
}

void Tracker::drawCursor(chart::Chart& chart, double x, double y) const {
    using chart::AxisKind;
    chart.ClipRectangle({chart.axisPosition(AxisKind::Left), chart.axisPosition(AxisKind::Top),
                         chart.axisPosition(AxisKind::Right),
                         chart.axisPosition(AxisKind::Bottom)});
    chart.CanvasBrush.Color = chart::clBlack;
    // The canvas is flat, so the line has no depth of its own.
    const int32_t px = chart.CalcPosValue(AxisKind::Bottom, x);
    const int32_t py = chart.CalcPosValue(AxisKind::Left, y);
    chart.Line(px, py - CursorHalfHeight, px, py + CursorHalfHeight);
    chart.UnClipRectangle();
}

com::ComPtr<IDispatch> CreateTrackerObject() {
    return com::ComObject<Tracker>::create();
}

} // namespace viewer
