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
#include <memory>
#include <optional>
#include <string>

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
