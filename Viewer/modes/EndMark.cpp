#include "Viewer/modes/EndMark.h"

#include "DataRed/MemberHelpers.h"
#include "Viewer/ViewLateBound.h"
#include "Viewer/graph/GraphObjects.h"
#include "Viewer/graph/Spectrum.h"
#include "Viewer/store/AdministrativeWorkspace.h"
#include "platform/com/CallFault.h"
#include "platform/com/Error.h"
#include "platform/ui/MessageService.h"
#include "platform/vb/Error.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace viewer {

namespace {

using chart::AxisKind;

void report(const char* caption, const std::exception& e) {
    ui::Question question;
    question.caption = caption;
    question.text = ErrorDescription(e);
    question.icon = ui::Icon::Exclamation;
    ui::service()->ask(question);
}

// Clips the chart's canvas to the plot rectangle while it lives; the pen is black afterwards.
class PlotClip {
public:
    explicit PlotClip(chart::Chart& chart) : m_chart(chart) {
        m_chart.ClipRectangle(
            {chart.axisPosition(AxisKind::Left), chart.axisPosition(AxisKind::Top),
             chart.axisPosition(AxisKind::Right), chart.axisPosition(AxisKind::Bottom)});
    }
    ~PlotClip() {
        m_chart.UnClipRectangle();
        m_chart.CanvasPen.Color = chart::clBlack;
    }
    PlotClip(const PlotClip&) = delete;
    PlotClip& operator=(const PlotClip&) = delete;

private:
    chart::Chart& m_chart;
};

// The chart series of a spectrum's graph object (its grapharray); none when the spectrum has no
// graph object or its series is not on the chart.
std::optional<int16_t> seriesOf(ISpectrumDataset& spectrum, const chart::Chart& chart) {
    try {
        const auto graph = viewctl::graphOf(&spectrum);
        if (!graph)
            return std::nullopt;
        const auto position =
            static_cast<int16_t>(viewctl::get(graph.get(), "grapharray").toLong());
        if (position <= 0 || static_cast<std::size_t>(position) >= chart.SeriesList.size())
            return std::nullopt;
        return position;
    } catch (const std::exception& e) {
        com::raiseCallFault(e);
        return std::nullopt;
    }
}

// The pixel of the left axis' Minimum on the viewer's chart, reached by name.
int32_t plotBottom(IDispatch* view) {
    const auto left = viewctl::member(
        viewctl::member(viewctl::member(view, "miGSControl").get(), "Axis").get(), "Left");
    const com::Variant minimum = viewctl::get(left.get(), "Minimum");
    return viewctl::call(left.get(), "CalcYPosValue", minimum.toDouble()).toLong();
}

} // namespace

// --- Endmarkdef

HRESULT Endmarkdef::get_Be(double* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = Be;
    return S_OK;
}

HRESULT Endmarkdef::put_Be(double newVal) {
    Be = newVal;
    return S_OK;
}

HRESULT Endmarkdef::get_idx(double* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = idx;
    return S_OK;
}

HRESULT Endmarkdef::put_idx(double newVal) {
    idx = newVal;
    return S_OK;
}

HRESULT Endmarkdef::get_Color(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = Color;
    return S_OK;
}

HRESULT Endmarkdef::put_Color(LONG newVal) {
    Color = newVal;
    return S_OK;
}

HRESULT Endmarkdef::get_Measured(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = toVariantBool(Measured);
    return S_OK;
}

HRESULT Endmarkdef::put_Measured(VARIANT_BOOL newVal) {
    Measured = newVal != VARIANT_FALSE;
    return S_OK;
}

HRESULT Endmarkdef::get_spec(IDispatch** pVal) {
    return mirl::getObject(pVal, com::ComPtr<IDispatch>(spec.get()));
}

HRESULT Endmarkdef::put_spec(IDispatch* newVal) {
    return guarded([&] {
        spec.reset(TypedObject<ISpectrumDataset>(newVal).get());
        return S_OK;
    });
}

HRESULT Endmarkdef::get_Visible(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = toVariantBool(Visible);
    return S_OK;
}

HRESULT Endmarkdef::put_Visible(VARIANT_BOOL newVal) {
    Visible = newVal != VARIANT_FALSE;
    return S_OK;
}

// --- EndMark

HRESULT EndMark::get_GSControl(IDispatch** pVal) {
    return mirl::getObject(pVal, m_GSControl.control());
}

HRESULT EndMark::put_GSControl(IDispatch* newVal) {
    return guarded([&] {
        bindChart(newVal);
        return S_OK;
    });
}

HRESULT EndMark::get_MarkLink(IDispatch** pVal) {
    return mirl::getObject(pVal, m_MarkLink);
}

HRESULT EndMark::put_MarkLink(IDispatch* newVal) {
    return mirl::putObject(m_MarkLink, newVal);
}

HRESULT EndMark::get_cdoc(IDispatch** pVal) {
    return mirl::getObject(pVal, m_cdoc.get());
}

HRESULT EndMark::put_cdoc(IDispatch* newVal) {
    m_cdoc.reset(newVal);
    return S_OK;
}

HRESULT EndMark::get_Spectrum(IDispatch** pVal) {
    return mirl::getObject(pVal, com::ComPtr<IDispatch>(m_Spectrum.get()));
}

HRESULT EndMark::put_Spectrum(IDispatch* newVal) {
    return guarded([&] {
        m_Spectrum.reset(TypedObject<ISpectrumDataset>(newVal).get());
        return S_OK;
    });
}

HRESULT EndMark::Add(LONG* Color, VARIANT_BOOL* Measured, VARIANT_BOOL* pVal) {
    if (!Color || !Measured || !pVal)
        return E_POINTER;
    *pVal = VARIANT_FALSE;
    try {
        addMarks(*Color, *Measured != VARIANT_FALSE);
        *pVal = VARIANT_TRUE;
    } catch (const std::exception& e) {
        report("Add()", e);
    }
    return S_OK;
}

HRESULT EndMark::Remove(VARIANT_BOOL* Measured) {
    if (!Measured)
        return E_POINTER;
    try {
        removeMarks(*Measured != VARIANT_FALSE);
    } catch (const std::exception& e) {
        report("Remove()", e);
    }
    return S_OK;
}

HRESULT EndMark::gscontrol_OnAfterDraw() {
    return guarded([&] {
        draw();
        return S_OK;
    });
}

void EndMark::bindChart(IDispatch* control) {
    BindRedrawn(m_GSControl, m_painting, control, this, [this] {
        try {
            draw();
        } catch (const std::exception&) {
            // The chart's paint goes on without the marks.
        }
    });
}

// End 1 (DataX, datay), then end 2 (DataDX, DataDy) of the link.
std::vector<EndMark::End> EndMark::linkEnds() const {
    if (!m_MarkLink)
        throw vb::Error(vb::errObjectNotSet);
    IDispatch* link = m_MarkLink.get();
    return {{viewctl::get(link, "DataX").toDouble(), viewctl::get(link, "datay").toDouble()},
            {viewctl::get(link, "DataDX").toDouble(), viewctl::get(link, "DataDy").toDouble()}};
}

bool EndMark::InCollection(const Endmarkdef& mark) const {
    for (const auto& held : m_marks)
        if (held->Be == mark.Be && held->idx == mark.idx && held->Measured)
            return true;
    return false;
}

void EndMark::addMarks(int32_t color, bool measured) {
    for (const End& end : linkEnds()) {
        auto mark = com::ComObject<Endmarkdef>::create();
        mark->Be = end.energy;
        mark->idx = end.count;
        mark->Color = color;
        mark->Measured = measured;
        mark->Visible = true;
        const auto view = m_cdoc.get();
        if (!view)
            throw vb::Error(vb::errObjectNotSet);
        mark->spec.reset(
            TypedObject<ISpectrumDataset>(viewctl::member(view.get(), "CSpectrum").get()).get());
        if (!InCollection(*mark))
            m_marks.emplace_back(std::move(mark));
    }
}

void EndMark::removeMarks(bool measured) {
    if (m_marks.empty() || !m_MarkLink)
        return;
    for (const End& end : linkEnds()) {
        const auto found = std::ranges::find_if(m_marks, [&](const auto& mark) {
            return mark->Be == end.energy && mark->idx == end.count && mark->Measured == measured;
        });
        if (found != m_marks.end())
            m_marks.erase(found);
    }
}

void EndMark::draw() {
    chart::Chart& plot = m_GSControl.chart();
    const PlotClip clip(plot);
    if (m_marks.empty())
        return;
    const auto view = m_cdoc.get();
    if (!view)
        throw vb::Error(vb::errObjectNotSet);
    const auto current = com::identity(viewctl::member(view.get(), "CSpectrum").get());
    for (const auto& mark : m_marks)
        drawMark(plot, *mark, current.get(), plotBottom(view.get()));
}

void EndMark::drawMark(chart::Chart& plot, Endmarkdef& mark, IUnknown* current, int32_t bottom) {
    const auto spectrum = mark.spec.get();
    mark.Visible = spectrum && com::identity(spectrum.get()).get() == current;
    if (!spectrum || !seriesOf(*spectrum, plot))
        return;
    const int32_t x = plot.CalcPosValue(AxisKind::Bottom, mark.Be);
    const int32_t top = plot.CalcPosValue(AxisKind::Left, mark.idx);
    plot.CanvasPen.Color = mark.Color;
    plot.CanvasPen.Visible = true;
    if (mark.Visible)
        plot.Line(x, bottom, x, top);
}

com::ComPtr<IDispatch> CreateEndMarkObject() {
    return com::ComObject<EndMark>::create();
}

com::ComPtr<IDispatch> CreateEndmarkdefObject() {
    return com::ComObject<Endmarkdef>::create();
}

} // namespace viewer
