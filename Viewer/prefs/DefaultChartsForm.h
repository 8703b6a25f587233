// The template charts of the default chart settings, one per role of the spectrum chart
// (DefaultWorkSpaceChart, DefaultPrintChart, DefaultChartCopyChart), never shown. ChartPrefRoleMgr
// loads the form when it builds a role's default setting, which takes its look from the role's
// chart the way CopyFromChart takes the look of any chart.
#pragma once

#include "PrintHook/interfaces/MirlChartPrefs.h"
#include "platform/chart/Chart.h"
#include "platform/com/ComPtr.h"

#include <cstdint>
#include <memory>

class DefaultChartsForm {
public:
    DefaultChartsForm();

    com::ComPtr<ITChart> DefaultWorkSpaceChart() const { return m_workSpace; }
    com::ComPtr<ITChart> DefaultPrintChart() const { return m_print; }
    com::ComPtr<ITChart> DefaultChartCopyChart() const { return m_chartCopy; }
    // The template chart of a role (1 to 3); empty for any other value.
    com::ComPtr<ITChart> TemplateChart(int32_t role) const;

    // CopyFromChart of the setting with the role's template chart (an empty chart for other
    // roles, which the setting refuses). Its failure is thrown as com::Error.
    void FormatUserChartSetting(const com::ComPtr<IUserChartSetting>& setting, int32_t role) const;

private:
    com::ComPtr<ITChart> m_workSpace;
    com::ComPtr<ITChart> m_print;
    com::ComPtr<ITChart> m_chartCopy;
};

namespace viewer {

// The design values of the three template charts.
std::shared_ptr<chart::Chart> makeDefaultWorkSpaceChart();
std::shared_ptr<chart::Chart> makeDefaultPrintChart();
std::shared_ptr<chart::Chart> makeDefaultChartCopyChart();

} // namespace viewer
