#include "Viewer/prefs/DefaultChartsForm.h"

#include "Viewer/interfaces/MirlViewerTypes.h"
#include "platform/chart/control/ChartControl.h"
#include "platform/com/Error.h"
#include "platform/vb/Error.h"

namespace viewer {

namespace {

// What the three template charts share.
std::shared_ptr<chart::Chart> makeTemplateChart() {
    auto c = std::make_shared<chart::Chart>();
    c->Panel.MarginTop = 0;
    c->Header.Text = {""};
    c->BottomAxis.Increment = 0.5;
    c->BottomAxis.Inverted = true;
    c->BottomAxis.Labels.Style = chart::talValue;
    c->BottomAxis.Title.Caption = "BINDING ENERGY - EV";
    c->LeftAxis.Increment = 22;
    c->LeftAxis.Labels.Style = chart::talValue;
    c->LeftAxis.Title.Caption = "COUNTS";
    c->Legend.Visible = false;
    c->Aspect.Elevation = 360;
    c->Aspect.Rotation = 360;
    c->Aspect.Perspective = 0;
    c->Aspect.Orthogonal = false;
    return c;
}

} // namespace

std::shared_ptr<chart::Chart> makeDefaultWorkSpaceChart() {
    auto c = makeTemplateChart();
    c->BottomAxis.Labels.RoundFirstLabel = false;
    return c;
}

std::shared_ptr<chart::Chart> makeDefaultPrintChart() {
    auto c = makeTemplateChart();
    c->Panel.Color = chart::clWhite;
    c->BottomAxis.Labels.Separation = 50;
    c->LeftAxis.Labels.Separation = 50;
    return c;
}

// The chart-copy chart is designed as the print chart.
std::shared_ptr<chart::Chart> makeDefaultChartCopyChart() {
    return makeDefaultPrintChart();
}

} // namespace viewer

DefaultChartsForm::DefaultChartsForm()
    : m_workSpace(chart::createChartControl(viewer::makeDefaultWorkSpaceChart())),
      m_print(chart::createChartControl(viewer::makeDefaultPrintChart())),
      m_chartCopy(chart::createChartControl(viewer::makeDefaultChartCopyChart())) {}

com::ComPtr<ITChart> DefaultChartsForm::TemplateChart(int32_t role) const {
    switch (role) {
    case WorkSpaceSetting:
        return m_workSpace;
    case PrintSetting:
        return m_print;
    case ChartCopySetting:
        return m_chartCopy;
    default:
        return nullptr;
    }
}

void DefaultChartsForm::FormatUserChartSetting(const com::ComPtr<IUserChartSetting>& setting,
                                               int32_t role) const {
    if (!setting)
        throw vb::Error(vb::errObjectNotSet);
    com::check(setting->CopyFromChart(TemplateChart(role).get()), CLSID_UserChartSetting);
}
