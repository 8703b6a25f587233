#include "profile/forms/ProfileChart.h"

#include "platform/chart/qt/ChartEditorDialog.h"
#include "platform/chart/qt/ChartPainter.h"
#include "platform/chart/qt/ChartWidget.h"
#include "platform/forms/ErrorReport.h"
#include "profile/ServerCalls.h"

#include <QApplication>
#include <QPalette>
#include <QVBoxLayout>

namespace profile {

namespace {

// A double click anywhere on the chart reaches the page.
class DoubleClickChart : public chart::ChartWidget {
public:
    explicit DoubleClickChart(TProfileChart& page) : chart::ChartWidget(&page), m_page(page) {}

protected:
    void mouseDoubleClickEvent(QMouseEvent*) override {
        forms::runHandler([&] { m_page.ChartDblClick(); });
    }

private:
    TProfileChart& m_page;
};

constexpr int32_t DepthPercent = 12;

} // namespace

TProfileChart::TProfileChart(QWidget* parent, std::string elemName)
    : QWidget(parent), FElemName(std::move(elemName)), FChart(new DoubleClickChart(*this)) {
    setObjectName(QString::fromStdString("Profile " + FElemName));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FChart);
    chart::Chart& c = Chart();
    c.Legend.Visible = false;
    c.Aspect.View3D = true;
    c.Aspect.Chart3DPercent = DepthPercent;
    c.BottomAxis.Inverted = true;
    c.Header.Visible = false;
}

chart::Chart& TProfileChart::Chart() {
    return FChart->chart();
}

chart::Color TProfileChart::HighlightColor() {
    return chart::fromQColor(QApplication::palette().color(QPalette::Highlight));
}

void TProfileChart::AddCycleSeries(ISpectrumDataset* spectrum, int32_t cycle) {
    if (!spectrum)
        return;
    chart::Chart& c = Chart();
    chart::Series& series = c.AddSeries(chart::scFastLine);
    const LONG npts = read(spectrum, &ISpectrumDataset::get_Npts);
    const chart::Color color = HighlightColor();
    for (LONG i = 0; i < npts; ++i) {
        double be = 0;
        LONG counts = 0;
        com::check(spectrum->TBEofIndex(i, &be));
        com::check(spectrum->get_TDPoint(i, &counts));
        series.AddXY(be, static_cast<double>(counts));
    }
    series.Color = color;
    series.Pen.Width = 0;
    series.Title = "Cycle " + std::to_string(cycle);
    FSeriesMap.emplace(cycle, c.SeriesCount() - 1);
    c.changed();
}

void TProfileChart::HighlightCycles(int32_t templateCycle, int32_t activeCycle,
                                    const std::set<int32_t>& failedCycles) {
    chart::Chart& c = Chart();
    const chart::Color highlight = HighlightColor();
    for (const auto& [cycle, index] : FSeriesMap) {
        chart::Series& series = c.SeriesList.at(index);
        series.Pen.Width = 0;
        series.Color = highlight;
        series.Pen.Style = failedCycles.contains(cycle) ? chart::psDash : chart::psSolid;
    }
    if (const auto active = FSeriesMap.find(activeCycle); active != FSeriesMap.end())
        c.SeriesList.at(active->second).Color = chart::clRed;
    if (const auto tmpl = FSeriesMap.find(templateCycle); tmpl != FSeriesMap.end())
        c.SeriesList.at(tmpl->second).Pen.Width = 2;
    c.changed();
}

void TProfileChart::ChartDblClick() {
    chart::runChartEditor(Chart(), -1, nullptr);
}

void TProfileChart::mouseDoubleClickEvent(QMouseEvent*) {
    forms::runHandler([&] { ChartDblClick(); });
}

} // namespace profile
