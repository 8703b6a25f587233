// The chart's own file: every property by its path and every series with its points, in an ini
// file that any text editor shows.
//
//   [Chart]            Format=2, Series=<count>
//   [Properties]       <path>=<kind>:<value>, kind b (boolean 1/0), i (32-bit integer), d (double,
//                      shortest text that reads back the same), s (text; "\n", "\r" and "\\"
//                      escaped)
//   [Series<n>]        Kind=<ESeriesClass>, Points=<count>, X=<values>, Y=<values> (doubles
//                      separated by blanks); the series' other properties are under Properties
//                      as Series<n>.<...>
// Format 1 files (series kinds 0 line, 1 fast line, 2 point, 3 area) are read as well.
#pragma once

#include "platform/chart/Chart.h"

#include <string>

namespace chart {

// Writes the chart; std::runtime_error when the file cannot be written.
void SaveChartFile(const Chart& chart, const std::string& fileName);
// Replaces the chart's series and properties with the file's. std::runtime_error for a file that
// is missing, of another format or damaged (a property the chart does not have, a value that does
// not convert, a point list that does not match its count); the chart is then left as it was.
void LoadChartFile(Chart& chart, const std::string& fileName);

} // namespace chart
