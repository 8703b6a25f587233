// The viewer's preferences: the look of the spectrum tool panel's chart ("ChartPref.tee", the
// chart's own file without series) and the four colours the panel draws with ("ChartLines.ini",
// section ChartLineColors), read once when the main window is built and written whenever it
// closes. Both live in the user's data folder of the suite (the program folder stays as installed).
#pragma once

#include "platform/chart/Chart.h"

#include <functional>
#include <string>

namespace profile {

// The four colours of the spectrum tool panel (OLE colours, 0x00BBGGRR), in this order.
struct TSeriesColors {
    chart::Color Peak = 16711680;    // blue
    chart::Color Data = 0;           // black
    chart::Color Background = 65535; // yellow
    chart::Color Composite = 128;    // maroon

    friend bool operator==(const TSeriesColors&, const TSeriesColors&) = default;
};

inline constexpr const char* ChartPrefFile = "ChartPref.tee";
inline constexpr const char* ChartLinesFile = "ChartLines.ini";
inline constexpr const char* PreviewChartFile = "ProfilePreviewChart.ini";

// The folder of the viewer's files (made when missing), with its trailing separator.
std::string PreferenceFolder();
// The folder followed by the file name ("%sChartPref.tee").
std::string PreferenceFilePath(const char* fileName);

// The platform's strict conversion of a text to an integer: decimal, or hexadecimal after "$";
// "'%s' is not a valid integer value" for anything else.
int32_t StrToInt(const std::string& text);

// Reads the chart file into the chart (its series removed) and then the colours, handing them to
// setColors; a missing file is skipped. A failure shows "Failure loading chart preference file:
// %s" and applies no colour.
void LoadPreferences(chart::Chart& chart,
                     const std::function<void(const TSeriesColors&)>& setColors);
// Writes the chart without series and the colours (Background, Data, Peak, Composite); a failure
// shows "Failure saving chart preference file: %s".
void SavePreferences(chart::Chart& chart, const TSeriesColors& colors);

} // namespace profile
