// Shared by the chart setting tests: a chart with its control, and short forms of the setting's
// GetProperty and SetProperty.
#pragma once

#include "PrintHook/PropSettingTest/Propsettings.h"
#include "platform/chart/control/ChartControl.h"

#include <memory>
#include <string>
#include <vector>

namespace proptest {

// A chart model and the control's chart object over it.
struct TestChart {
    std::shared_ptr<chart::Chart> model = std::make_shared<chart::Chart>();
    com::ComPtr<ITChart> control = chart::createChartControl(model);
};

inline PH_PropSettings::TPropSpecifier get(PH_PropSettings::TChartSettings& settings,
                                           const std::string& path) {
    PH_PropSettings::TPropSpecifier carrier;
    settings.GetProperty(path, carrier);
    return carrier;
}

inline void set(PH_PropSettings::TChartSettings& settings, const std::string& path,
                const com::Variant& value, bool doModify = true) {
    PH_PropSettings::TPropSpecifier carrier;
    carrier.value = value;
    carrier.doModify = doModify;
    settings.SetProperty(path, carrier);
}

// The chart model's path of a setting's property: the titles' Caption is their Text.
inline std::string modelPath(const std::string& path) {
    for (const char* title : {"Header.Caption", "Footer.Caption"})
        if (path == title)
            return path.substr(0, path.find('.')) + ".Text";
    return path;
}

// The variant's type and value as text, for comparisons and messages.
inline std::string show(const com::Variant& v) {
    return std::to_string(v.type()) + ":" + (v.type() == VT_EMPTY ? "" : v.toString());
}

} // namespace proptest
