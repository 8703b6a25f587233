// What the graph objects share about the chart they draw on: the chart as the hosts hand it over
// (the IDispatch of a chart control, the view's GSControl), the chart model behind it, and the
// series a graph object owns, held by its name (the view's Scounter text) and found again by
// that name without regard to case, since positions shift as series come and go. Position 0 is
// the chart's first reserved series, so it also means "not found".
#pragma once

#include "platform/chart/Chart.h"
#include "platform/chart/control/ChartControl.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace viewer {

class GraphChart {
public:
    // Binds a chart control; null unbinds. Anything but a chart of the chart control raises
    // "Type mismatch" (13) and leaves the binding as it was.
    void bind(IDispatch* control);
    void reset() { bind(nullptr); }
    bool bound() const { return m_model != nullptr; }
    // The chart control as it was handed over; null when unbound.
    com::ComPtr<IDispatch> control() const { return m_control; }
    // The chart model; raises "Object variable or With block variable not set" (91) when
    // unbound.
    chart::Chart& chart() const;

private:
    com::ComPtr<IDispatch> m_control;
    std::shared_ptr<chart::Chart> m_model;
};

// Calls draw after every paint of the chart for as long as self lives, so an object released
// during a paint is not drawn; nothing when the chart is unbound. Dropping the subscription ends
// the calls.
chart::Subscription RedrawAfterPaint(const GraphChart& chart, IDispatch* self,
                                     std::function<void()> draw);

// Binds chart to a chart control as GraphChart::bind does and redraws after its paints
// (RedrawAfterPaint) into painting; the subscription on the chart bound before ends first.
void BindRedrawn(GraphChart& chart, chart::Subscription& painting, IDispatch* control,
                 IDispatch* self, std::function<void()> draw);

// What a failing step of a late-bound routine does: raise, or pass over to the next step.
enum class OnFailure { Raise, SkipStep };

// The chart control back to the view's two reserved series: every series removed, then two
// fast-line series added, each switched off, all through the control's members by name.
void ResetReservedSeries(IDispatch* chartControl, OnFailure failure = OnFailure::Raise);

// The range an axis of a chart control shows (minimum, maximum): the chart model's own reckoning
// for a chart of ours, whose automatic axes keep no range in their members; else the axis's
// Minimum and Maximum by name (Axis.Bottom ...).
std::pair<double, double> ShownRange(IDispatch* chartControl, chart::AxisKind kind);

// The position of the first series of the chart with that name (without regard to case), 0 when
// none has it.
int16_t SeriesPosition(const chart::Chart& chart, const std::string& name);

// A series member of a graph object (lseries, tlseries): the name of the series it holds, or
// none.
class SeriesRef {
public:
    bool set() const { return m_name.has_value(); }
    const std::string& name() const { return *m_name; }
    void hold(std::string name) { m_name = std::move(name); }
    void clear() { m_name.reset(); }

    // grapharray: 0 when no series is held, the chart is unbound or no series has the name.
    int16_t position(const GraphChart& chart) const;
    // The held series of the chart, null when it holds none or it is not on the chart.
    chart::Series* series(const GraphChart& chart) const;
    // The member as late-bound callers see it: the chart control's series object at its
    // position, Nothing when none is held or it is not on the chart.
    com::ComPtr<IDispatch> object(const GraphChart& chart) const;
    // A put from a late-bound caller: Nothing clears; a series object of the chart control holds
    // its name.
    void put(IDispatch* series);

private:
    std::optional<std::string> m_name;
};

} // namespace viewer
