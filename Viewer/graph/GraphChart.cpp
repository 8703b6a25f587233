#include "Viewer/graph/GraphChart.h"

#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/modes/ModeSupport.h"
#include "platform/com/Bstr.h"
#include "platform/com/CallFault.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/com/WeakRef.h"
#include "platform/vb/Error.h"

#include <array>
#include <exception>
#include <memory>
#include <strings.h>

namespace viewer {

void GraphChart::bind(IDispatch* control) {
    if (!control) {
        m_control = nullptr;
        m_model = nullptr;
        return;
    }
    com::ComPtr<ITChart> chart;
    if (FAILED(control->QueryInterface(ITChart::uuid, chart.putVoid())) || !chart)
        throw vb::Error(13);
    auto model = chart::chartOf(chart.get());
    if (!model)
        throw vb::Error(13);
    m_control = control;
    m_model = std::move(model);
}

chart::Chart& GraphChart::chart() const {
    if (!m_model)
        throw vb::Error(91);
    return *m_model;
}

namespace {

void reportAfterPaint(const std::exception_ptr& error) noexcept {
    try {
        if (const auto& later = viewerState().reportAfterPaint) {
            later(error);
            return;
        }
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ReportUntrapped(e);
    } catch (...) {
        // an error that is no exception of the library: nothing to show
    }
}

} // namespace

chart::Subscription RedrawAfterPaint(const GraphChart& chart, IDispatch* self,
                                     std::function<void()> draw) {
    if (!chart.bound())
        return {};
    const com::WeakRef<IDispatch> alive(self);
    auto failing = std::make_shared<bool>(false);
    return chart.chart().OnAfterPaint.subscribe(
        [alive, failing, draw = std::move(draw)](chart::Canvas&) {
            const auto held = alive.get(); // kept for the draw
            if (!held)
                return;
            // Nothing leaves a paint: a failing draw is reported after it, once for a run of
            // paints that fail.
            try {
                draw();
                *failing = false;
            } catch (...) {
                if (!*failing)
                    reportAfterPaint(std::current_exception());
                *failing = true;
            }
        });
}

void BindRedrawn(GraphChart& chart, chart::Subscription& painting, IDispatch* control,
                 IDispatch* self, std::function<void()> draw) {
    GraphChart next;
    next.bind(control);
    painting.reset();
    chart = std::move(next);
    painting = RedrawAfterPaint(chart, self, std::move(draw));
}

void ResetReservedSeries(IDispatch* chartControl, OnFailure failure) {
    const auto step = [failure](auto&& body) {
        if (failure == OnFailure::Raise) {
            body();
            return;
        }
        try {
            body();
        } catch (const std::exception& e) {
            com::raiseCallFault(e); // a call refused for how it was made is never passed over
        }
    };
    step([&] { com::callMethod(chartControl, "RemoveAllSeries"); });
    for (LONG series = 0; series < 2; ++series) {
        step([&] {
            const std::array<com::Variant, 1> kind{com::Variant(LONG(chart::scFastLine))};
            com::callMethod(chartControl, "AddSeries", kind);
        });
        step([&] {
            const std::array<com::Variant, 1> index{com::Variant(series)};
            const com::Variant item = com::getProperty(chartControl, "Series", index);
            com::ComPtr<IDispatch> added;
            if ((item.vt == VT_DISPATCH || item.vt == VT_UNKNOWN) && item.punkVal)
                item.punkVal->QueryInterface(IDispatch::uuid, added.putVoid());
            com::putProperty(added.get(), "Active", com::Variant(false));
        });
    }
}

std::pair<double, double> ShownRange(IDispatch* chartControl, chart::AxisKind kind) {
    com::ComPtr<ITChart> control;
    if (chartControl)
        chartControl->QueryInterface(ITChart::uuid, control.putVoid()); // none for another chart
    if (const auto model = chart::chartOf(control.get()))
        return {model->axisMinimum(kind), model->axisMaximum(kind)};
    static constexpr const char* names[] = {"Left", "Right", "Top", "Bottom"};
    const auto axis =
        viewctl::member(viewctl::member(chartControl, "Axis").get(), names[static_cast<int>(kind)]);
    return {viewctl::get(axis.get(), "Minimum").toDouble(),
            viewctl::get(axis.get(), "Maximum").toDouble()};
}

int16_t SeriesPosition(const chart::Chart& chart, const std::string& name) {
    for (std::size_t i = 0; i < chart.SeriesList.size(); ++i)
        if (strcasecmp(chart.SeriesList[i].Name.c_str(), name.c_str()) == 0)
            return static_cast<int16_t>(i);
    return 0;
}

int16_t SeriesRef::position(const GraphChart& chart) const {
    if (!m_name || !chart.bound())
        return 0;
    return SeriesPosition(chart.chart(), *m_name);
}

chart::Series* SeriesRef::series(const GraphChart& chart) const {
    const int16_t at = position(chart);
    if (at <= 0)
        return nullptr;
    return &chart.chart().SeriesList[static_cast<std::size_t>(at)];
}

com::ComPtr<IDispatch> SeriesRef::object(const GraphChart& chart) const {
    com::ComPtr<IDispatch> result;
    const int16_t at = position(chart);
    if (at <= 0)
        return result;
    auto control = chart.control().query<ITChart>();
    com::ComPtr<ISeries> series;
    com::check(control->get_Series(at, series.put()));
    result = series;
    return result;
}

void SeriesRef::put(IDispatch* series) {
    if (!series) {
        clear();
        return;
    }
    com::ComPtr<ISeries> s;
    if (FAILED(series->QueryInterface(ISeries::uuid, s.putVoid())) || !s)
        throw vb::Error(13);
    BSTR name = nullptr;
    com::check(s->get_Name(&name));
    hold(com::Bstr::attach(name).str());
}

} // namespace viewer
