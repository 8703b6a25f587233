// The state of the fitting window's chart without its widgets: the data columns (CDataFile), one
// TColProperties per column, the visible index range and count range, and the chart::Chart that
// shows them (a series per column, the energy and count axes) with its pixel mappings. TSpecWnd
// paints that chart; the fitting window's rules place peak boxes with its mappings.
#pragma once

#include "DataRed/FitWindow/DataFile.h"
#include "platform/chart/Chart.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A Delphi TColor: 0x00BBGGRR, or 0x800000nn for system colour nn.
using TColor = uint32_t;
inline constexpr TColor clBlack = 0x00000000;
inline constexpr TColor clDarkRed = 0x00000080;
inline constexpr TColor clYellow = 0x0000FFFF;
inline constexpr TColor clActiveCaption = 0x80000002;

struct TPen {
    TColor Color = clBlack;
    int Width = 1;
};

// One data column's drawing entry.
struct TColProperties {
    std::vector<std::string> Info;
    int ColumnNumber = 0;
    bool Visible = true;
    std::string Name;
    int32_t Offset = 0; // first index of the column's points
    int32_t Count = 0;  // number of points
    TPen Pen;
};
using TColPropList = std::vector<TColProperties>;

// A data point under a pixel.
struct TDataPoint {
    int32_t Index;
    int32_t Count;
};

class TSpecChartModel {
public:
    TSpecChartModel();
    // The chart's label handler refers to the model.
    TSpecChartModel(const TSpecChartModel&) = delete;
    TSpecChartModel& operator=(const TSpecChartModel&) = delete;

    // False when data is already attached. Builds the info lines "Name=", "Lowbe=",
    // "WindowWidth=", "NumberPoints=" and the extra lines, one column of counts, and its entry;
    // the view shows every point with an automatic count range.
    bool AttachData(const std::string& name, int32_t npts, const std::vector<std::string>* extra,
                    std::span<const int32_t> counts, double windowWidth, double lowBe);
    bool HasData() const { return m_data != nullptr; }

    // A further named series of count values from offset on; a taken name is changed once (its
    // trailing one or two digits counted up, else "1" appended). Exception "AddDataSeries: too
    // many points" when offset leaves no room. Returns the column number.
    int AddDataSeries(const std::string& name, bool visible, TColor color, int32_t count,
                      std::span<const int32_t> values, const std::vector<std::string>* info,
                      int32_t offset);
    // Overwrites a series' counts from its offset on (as many as it holds).
    void WriteSeries(int column, std::span<const int32_t> values);
    void SetColumnVisible(int column, bool visible);
    const TColProperties* Column(int column) const;
    const TColPropList& Columns() const { return m_cols; }

    // The view: first/last clamped into the points and kept apart by one point; the count range
    // taken unless automatic, a reversed manual range swapped, an empty one widened by one. On
    // an exception the previous view is restored and the exception passes on.
    void SetView(int32_t first, int32_t last, int32_t maximum, int32_t minimum, bool autoMin,
                 bool autoMax);
    // The automatic parts of the count range from the visible points of column 0.
    void AutoScale();
    // Moves the view to start at position with the same span, then AutoScale.
    void ScrollTo(int32_t position);
    struct TScrollRange {
        int32_t Min, Max, SmallChange, LargeChange, Position;
    };
    TScrollRange ScrollRange() const;

    int32_t First() const { return m_first; }
    int32_t Last() const { return m_last; }
    int32_t CountMax() const { return m_max; }
    int32_t CountMin() const { return m_min; }
    bool AutoMin() const { return m_autoMin; }
    bool AutoMax() const { return m_autoMax; }

    // The chart: series n draws column n (column 0 whatever its visible flag), the bottom axis
    // shows the energies of first..last growing to the left, the left axis the count range with
    // the count unit as title. Its plot rectangle (ChartRect) is where the mappings below put
    // points; the painter sets it.
    chart::Chart& Chart() { return m_chart; }
    const chart::Chart& Chart() const { return m_chart; }
    // How a system colour (0x800000nn) of a column becomes the RGB its series is drawn in; by
    // default it passes unchanged.
    void SetColorResolver(std::function<TColor(TColor)> resolve);
    // The step of the energy labels: as many labels as the plot's width holds labels of
    // 1200.123 in the label format, measured by textWidth.
    void FitEnergyLabels(const std::function<int(const std::string& text)>& textWidth);

    // Pixel mappings through the chart's axes: index first at the plot's right edge, last at its
    // left; the count minimum at the bottom.
    int XOfIndex(int32_t index) const;
    int YOfCount(int64_t count) const;
    double IndexAtPixel(int x) const;
    double EnergyAtPixel(int x) const;
    // The count maximum above the plot, the minimum below it, in between rounded to a count.
    int32_t CountAtPixel(int y) const;
    TDataPoint DataPointAtPixel(int x, int y) const;
    int PixelOfEnergy(double energy) const;

    CDataFile* DataFile() { return m_data.get(); }
    const CDataFile* DataFile() const { return m_data.get(); }
    int32_t NumberOfPoints() const;
    // The count of a column at a point; 0 outside the points.
    int32_t CountAt(int column, int32_t index) const;
    double EnergyOfIndex(double index) const;

private:
    std::string UniqueName(const std::string& name) const;
    void AddSeriesOf(const TColProperties& entry);
    chart::Color SeriesColor(TColor color) const;
    void FillSeries(int column);
    // The axes' ranges, count step and unit for the view.
    void SyncAxes();
    std::string AxisLabel(chart::AxisKind kind, const std::string& text) const;

    chart::Chart m_chart;
    std::function<TColor(TColor)> m_resolveColor;
    std::unique_ptr<CDataFile> m_data;
    TColPropList m_cols;
    int32_t m_first = 0;
    int32_t m_last = 0;
    int32_t m_max = 1;
    int32_t m_min = 0;
    bool m_autoMin = true;
    bool m_autoMax = true;
};
