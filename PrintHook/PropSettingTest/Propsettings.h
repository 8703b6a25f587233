// A chart setting: one look of a chart, held as a fixed tree of 30 property nodes with 188
// properties (axes with their pens, labels, ticks and titles, header and footer, legend, panel,
// 3D aspect). The tree is read from a chart or an ini file, written to a chart or an ini file, and
// one property at a time is got or set by its dotted path ("Panel.Color",
// "AxisLeft.Labels.Font.Bold"): node names match without regard to case, property names exactly.
//
// Failures are exceptions (PH_PropSettings::Exception, or com::Error for a failed chart call,
// whose message is the chart call check's report); nothing here shows a window.
#pragma once

#include "platform/chart/control/ChartControl.h"
#include "platform/com/Variant.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace PH_PropSettings {

// A failure of the property model, with its formatted message.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The value carrier of GetProperty and SetProperty: a variant and the doModify flag.
struct TPropSpecifier {
    com::Variant value;
    bool doModify = false;
};

class TChartSettingsImpl;

// The facade over the tree; not copied, shared through boost::shared_ptr by its holders.
class TChartSettings {
public:
    TChartSettings();
    ~TChartSettings();
    TChartSettings(const TChartSettings&) = delete;
    TChartSettings& operator=(const TChartSettings&) = delete;

    // Every property takes the chart's value; every doModify flag becomes doModify. A null chart
    // fails ("intf != 0").
    void ReadFromChart(const com::ComPtr<ITChart>& chart, bool doModify);
    // Applies every property whose doModify flag is set.
    void WriteToChart(const com::ComPtr<ITChart>& chart);
    // Reads every property from the file (a missing key gives the property's default and a clear
    // flag; a missing file reads as empty).
    void ReadFromIniFile(const std::string& path);
    // Writes every property and its flag into the file, keeping what else the file holds; the
    // file is replaced in one step.
    void WriteToIniFile(const std::string& path);
    // "Property %s not found" for a path that names no property.
    void SetProperty(const std::string& path, const TPropSpecifier& specifier);
    void GetProperty(const std::string& path, TPropSpecifier& specifier);
    // The dotted paths of the 188 properties, in traversal order ("Visible",
    // "AxisLeft.Labels.Font.Bold", ...).
    std::vector<std::string> PropertyPaths() const;

private:
    std::unique_ptr<TChartSettingsImpl> m_impl;
};

} // namespace PH_PropSettings
