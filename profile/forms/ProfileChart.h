// TProfileChart: the page of one element of the profile: a chart in which every etch cycle is a
// line series of that cycle's whole spectrum (counts over binding energy, falling to the right),
// the cycles one behind the other; the template cycle drawn with a thick line and, on the page of
// the element selected in the main window, the active cycle in red. A double click opens the
// chart's own editor.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/chart/Chart.h"

#include <QWidget>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace chart {
class ChartWidget;
}

namespace profile {

class TProfileChart : public QWidget {
public:
    // Cycle -> the index of its series in the chart (the series belong to the chart).
    using TChartSeriesCycleMap = std::map<int32_t, std::size_t>;

    TProfileChart(QWidget* parent, std::string elemName);

    // Adds the cycle's series: (TBEofIndex(i), TDPoint(i)) of every channel, titled "Cycle %d";
    // nothing for an empty reference. A second series of a cycle stays out of the map.
    void AddCycleSeries(ISpectrumDataset* spectrum, int32_t cycle);
    // Every series thin in the highlight colour; the active cycle's red, the template's thick;
    // cycles whose last propagation failed drawn dashed.
    void HighlightCycles(int32_t templateCycle, int32_t activeCycle,
                         const std::set<int32_t>& failedCycles = {});
    void ChartDblClick();

    const std::string& ElemName() const { return FElemName; }
    const TChartSeriesCycleMap& SeriesMap() const { return FSeriesMap; }
    chart::Chart& Chart();
    chart::ChartWidget& ChartView() const { return *FChart; }

    static chart::Color HighlightColor();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TChartSeriesCycleMap FSeriesMap;
    std::string FElemName;
    chart::ChartWidget* FChart;
};

} // namespace profile
