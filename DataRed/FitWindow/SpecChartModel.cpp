/*
 * Keeps three parallel lists in step: the columns of the data file, the entries in m_cols and the
 * chart's series, all indexed by column number. AttachData creates column 0 and has to come before
 * AddDataSeries and SetView. Changes of the view end in SyncAxes, which writes the index and count
 * ranges to the chart's axes; the pixel mappings then go through those axes. The chart calls back
 * into AxisLabel for the text of its labels.
 */
#include "DataRed/FitWindow/SpecChartModel.h"

#include "DataRed/FitWindow/ChartAxes.h"
#include "common/Assert.h"
#include "common/Exception.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <tuple>

using chart::AxisKind;

namespace {

// Fifteen significant digits bring a decimal such as 0.05 back as "0.05", without binary rounding
// noise.
std::string realText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// The chart writes its label values in this format; the window's label rules read them back.
constexpr const char* ExactValueFormat = "0.000000000";

// from_chars ignores the locale and so expects a decimal point. Text that is not a number leaves
// the value at 0.
double labelValue(const std::string& text) {
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The whole part of a fractional index; within a rounding error below a whole number it is that
// number.
int32_t wholeIndex(double index) {
    // An index of 6.9999999999 becomes 7, where the cast alone would give 6; 6.7 is still cut to
    // 6.
    const double nearest = std::round(index);
    return static_cast<int32_t>(std::abs(index - nearest) < 1e-9 ? nearest : index);
}

} // namespace

TSpecChartModel::TSpecChartModel() {
    for (chart::Axis* axis : {&m_chart.BottomAxis, &m_chart.LeftAxis}) {
        // With the automatic ranges off, the axes keep exactly the limits that SyncAxes writes.
        axis->Automatic = axis->AutomaticMinimum = axis->AutomaticMaximum = false;
        axis->Labels.ValueFormat = ExactValueFormat;
    }
    m_chart.BottomAxis.Inverted = true;
    m_chart.OnGetAxisLabel.add([this](AxisKind kind, int32_t, int32_t, std::string& text) {
        text = AxisLabel(kind, text);
    });
    SyncAxes();
}

bool TSpecChartModel::AttachData(const std::string& name, int32_t npts,
                                 const std::vector<std::string>* extra,
                                 std::span<const int32_t> counts, double windowWidth,
                                 double lowBe) {
    if (m_data)
        return false;
    if (npts < 1 || counts.size() < static_cast<std::size_t>(npts))
        throw Exception("AttachData: fewer counts than points");
    std::vector<std::string> info{"Name=" + name, "Lowbe=" + realText(lowBe),
                                  "WindowWidth=" + realText(windowWidth),
                                  "NumberPoints=" + std::to_string(npts)};
    if (extra)
        info.insert(info.end(), extra->begin(), extra->end());
    // Counts beyond npts are ignored. The data must exist before AddSeriesOf below, which reads
    // the column and its energies.
    m_data = std::make_unique<CDataFile>(&info, counts.first(static_cast<std::size_t>(npts)), 1u,
                                         static_cast<uint32_t>(npts), windowWidth, lowBe);
    MIRL_ASSERTE_TEXT(m_cols.empty(), "FColPropList==0");
    m_cols.clear();
    TColProperties entry;
    entry.Name = name;
    entry.ColumnNumber = 0;
    entry.Count = npts;
    entry.Visible = true;
    entry.Offset = 0;
    // The entry goes into m_cols first because FillSeries looks it up there by its column number.
    m_cols.push_back(entry);
    AddSeriesOf(entry);
    m_first = 0;
    m_last = npts - 1;
    m_max = m_data->ColumnMax(0);
    m_min = m_data->ColumnMin(0);
    m_autoMin = m_autoMax = true;
    SyncAxes();
    return true;
}

int TSpecChartModel::AddDataSeries(const std::string& name, bool visible, TColor color,
                                   int32_t count, std::span<const int32_t> values,
                                   const std::vector<std::string>* info, int32_t offset) {
    if (!m_data)
        throw Exception("AddDataSeries: no data");
    const std::string unique = UniqueName(name);
    // Room is counted from offset to the last point. With 100 points and offset 90 it is 10, so a
    // count of 25 becomes 10, and with only 8 values it becomes 8; a negative count becomes 0.
    const int32_t room = NumberOfPoints() - offset;
    if (room <= 0 || offset < 0)
        throw Exception("AddDataSeries: too many points");
    count = std::clamp<int32_t>(count, 0, room);
    count = std::min<int32_t>(count, static_cast<int32_t>(values.size()));
    const auto column = m_data->AddColumn(info, static_cast<uint32_t>(offset), 0,
                                          static_cast<uint32_t>(count), values);
    TColProperties entry;
    entry.Name = unique;
    entry.ColumnNumber = static_cast<int>(column);
    entry.Count = count;
    entry.Visible = visible;
    entry.Pen.Color = color;
    entry.Offset = offset;
    if (info)
        entry.Info = *info;
    m_cols.push_back(entry);
    AddSeriesOf(entry);
    return entry.ColumnNumber;
}

void TSpecChartModel::WriteSeries(int column, std::span<const int32_t> values) {
    const TColProperties* entry = Column(column);
    if (!entry)
        throw Exception("CDataFile::GetDataPtr: col out of range");
    // Surplus values are dropped; too few leave the rest of the series unchanged.
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(entry->Count), values.size());
    if (n == 0)
        return;
    int32_t* target =
        m_data->GetDataPtr(static_cast<uint32_t>(entry->Offset), static_cast<uint32_t>(column));
    std::copy_n(values.begin(), n, target);
    // The counts were written straight into the column's storage, so its range has to be updated
    // and the chart's own copy of the points refilled. The view's count range is not rescaled
    // here.
    m_data->UpdateRange(static_cast<uint32_t>(column));
    FillSeries(column);
}

void TSpecChartModel::SetColumnVisible(int column, bool visible) {
    if (!Column(column))
        return;
    m_cols[static_cast<std::size_t>(column)].Visible = visible;
    // Column 0 stays drawn even when its stored flag says hidden.
    m_chart.SeriesList[static_cast<std::size_t>(column)].Active = column == 0 || visible;
}

const TColProperties* TSpecChartModel::Column(int column) const {
    if (column < 0 || static_cast<std::size_t>(column) >= m_cols.size())
        return nullptr;
    return &m_cols[static_cast<std::size_t>(column)];
}

void TSpecChartModel::SetView(int32_t first, int32_t last, int32_t maximum, int32_t minimum,
                              bool autoMin, bool autoMax) {
    // Saved before anything changes, so that a failure at any later step can be undone as a whole.
    const auto saved = std::tuple(m_first, m_last, m_max, m_min, m_autoMin, m_autoMax);
    try {
        const int32_t points = NumberOfPoints();
        first = std::max(first, 0);
        last = std::min(last, points - 1);
        // Equal ends are moved apart by one: with 100 points, 40 to 40 becomes 40 to 41, but 99 to
        // 99 becomes 98 to 99 because there is no point after the last.
        if (first >= last) {
            if (first == points - 1)
                first = first - 1;
            else
                last = last + 1;
        }
        // Catches data with a single point, where first has become -1, and a model without data.
        if (first < 0 || last > points - 1)
            throw Exception("SetView: too few points for a view");
        m_first = first;
        m_last = last;
        m_autoMin = autoMin;
        m_autoMax = autoMax;
        if (!autoMin)
            m_min = minimum;
        if (!autoMax)
            m_max = maximum;
        // Only a fully manual range is put in order here; if either end is automatic, AutoScale
        // settles it once the visible counts are known.
        if (!autoMin && !autoMax && m_min >= m_max) {
            if (m_min == m_max)
                m_max = m_min + 1;
            else
                std::swap(m_min, m_max);
        }
        AutoScale();
    } catch (...) {
        // The axes may already show the rejected view, so they are synchronized again after the
        // members are restored.
        std::tie(m_first, m_last, m_max, m_min, m_autoMin, m_autoMax) = saved;
        SyncAxes();
        throw;
    }
}

void TSpecChartModel::AutoScale() {
    // With nothing to scale the axes still have to follow the index range, which SetView or
    // ScrollTo may just have changed.
    if (!m_data || (!m_autoMin && !m_autoMax)) {
        SyncAxes();
        return;
    }
    const auto counts = m_data->Column(0);
    const auto begin = counts.begin() + m_first;
    // One past the last visible point, as the algorithm expects.
    const auto end = counts.begin() + m_last + 1;
    const auto [lo, hi] = std::minmax_element(begin, end);
    if (m_autoMin)
        m_min = *lo;
    if (m_autoMax)
        m_max = *hi;
    // Keeps the axis from having no height: if every visible count is 7, the range becomes 7 to 8.
    // A manual maximum gives way too: 10 becomes 21 when the lowest visible count is 20.
    if (m_max <= m_min)
        m_max = m_min + 1;
    SyncAxes();
}

void TSpecChartModel::ScrollTo(int32_t position) {
    const int32_t span = m_last - m_first;
    // The last possible start still shows the full span. With 100 points and a view of 10 to 29
    // the span is 19, so position 95 is held at 80 and the view becomes 80 to 99.
    const int32_t first = std::clamp(position, 0, std::max(NumberOfPoints() - 1 - span, 0));
    m_first = first;
    m_last = first + span;
    AutoScale();
}

TSpecChartModel::TScrollRange TSpecChartModel::ScrollRange() const {
    const int32_t span = m_last - m_first;
    // The steps are a twenty-fifth and a fifth of the span, at least 1: a span of 200 gives 8 and
    // 40, a span of 19 gives 1 and 3.
    return {0, std::max(NumberOfPoints() - span - 1, 0), std::max(span / 25, 1),
            std::max(span / 5, 1), m_first};
}

void TSpecChartModel::SetColorResolver(std::function<TColor(TColor)> resolve) {
    m_resolveColor = std::move(resolve);
    // Series that already exist are recoloured at once, later ones in AddSeriesOf. The entries
    // keep the unresolved colour, so a new resolver can be applied to them again.
    for (const TColProperties& entry : m_cols)
        m_chart.SeriesList[static_cast<std::size_t>(entry.ColumnNumber)].Color =
            SeriesColor(entry.Pen.Color);
}

void TSpecChartModel::FitEnergyLabels(
    const std::function<int(const std::string& text)>& textWidth) {
    const double low = EnergyOfIndex(m_first);
    const double high = EnergyOfIndex(m_last);
    const int labelWidth = textWidth(FormatLabel(EnergyLabelFormat(low, high), 1200.123));
    // Depends on the chart being laid out and on the current view, and SyncAxes does not set this
    // step, so it has to be worked out again when either changes. A plot 600 pixels wide with
    // labels of 60 has room for 10; the lower limit of 1 prevents a division by zero.
    const int plotWidth = m_chart.ChartRect.Width() + 1;
    m_chart.BottomAxis.Increment = EnergyStep(low, high, plotWidth / std::max(labelWidth, 1));
}

int TSpecChartModel::XOfIndex(int32_t index) const {
    return PixelOfEnergy(EnergyOfIndex(index));
}

int TSpecChartModel::YOfCount(int64_t count) const {
    return m_chart.CalcPosValue(AxisKind::Left, static_cast<double>(count));
}

double TSpecChartModel::IndexAtPixel(int x) const {
    return m_data ? m_data->GetIndexofBE(EnergyAtPixel(x), true) : 0.0;
}

double TSpecChartModel::EnergyAtPixel(int x) const {
    return m_chart.CalcPosPoint(AxisKind::Bottom, x);
}

int32_t TSpecChartModel::CountAtPixel(int y) const {
    // Pixel y grows downwards, so a y smaller than Top lies above the plot. The Bottom row itself
    // already gives the minimum.
    if (y < m_chart.ChartRect.Top)
        return m_max;
    if (y < m_chart.ChartRect.Bottom)
        return static_cast<int32_t>(std::lround(m_chart.CalcPosPoint(AxisKind::Left, y)));
    return m_min;
}

TDataPoint TSpecChartModel::DataPointAtPixel(int x, int y) const {
    return {wholeIndex(IndexAtPixel(x)), CountAtPixel(y)};
}

int TSpecChartModel::PixelOfEnergy(double energy) const {
    return m_chart.CalcPosValue(AxisKind::Bottom, energy);
}

int32_t TSpecChartModel::NumberOfPoints() const {
    return m_data ? static_cast<int32_t>(m_data->NumberOfPoints()) : 0;
}

int32_t TSpecChartModel::CountAt(int column, int32_t index) const {
    if (!m_data || index < 0 || index >= NumberOfPoints() || !Column(column))
        return 0;
    // The index counts from the start of the data, not from the column's Offset.
    return m_data->Column(static_cast<uint32_t>(column))[static_cast<std::size_t>(index)];
}

double TSpecChartModel::EnergyOfIndex(double index) const {
    return m_data ? m_data->EnergyOfIndex(index) : 0.0;
}

std::string TSpecChartModel::UniqueName(const std::string& name) const {
    const bool taken = std::any_of(m_cols.begin(), m_cols.end(),
                                   [&](const TColProperties& c) { return c.Name == name; });
    if (!taken)
        return name;
    // At most two trailing digits are counted up: "Fit" becomes "Fit1", "Peak9" becomes "Peak10",
    // and "Run123" becomes "Run124" by way of "Run" "1" and 23.
    std::size_t digits = 0;
    while (digits < 2 && digits < name.size() &&
           std::isdigit(static_cast<unsigned char>(name[name.size() - 1 - digits])))
        ++digits;
    if (digits == 0)
        return name + "1";
    const std::string stem = name.substr(0, name.size() - digits);
    const int value = std::stoi(name.substr(name.size() - digits));
    if (value >= 99)
        return name;
    return stem + std::to_string(value + 1);
}

void TSpecChartModel::AddSeriesOf(const TColProperties& entry) {
    // The series is appended, so columns must be added in the order of their numbers to keep a
    // series' position equal to its column.
    chart::Series& series = m_chart.AddSeries(chart::scFastLine);
    series.Title = entry.Name;
    series.Color = SeriesColor(entry.Pen.Color);
    series.Pen.Width = entry.Pen.Width;
    series.Active = entry.ColumnNumber == 0 || entry.Visible;
    FillSeries(entry.ColumnNumber);
}

chart::Color TSpecChartModel::SeriesColor(TColor color) const {
    return static_cast<chart::Color>(m_resolveColor ? m_resolveColor(color) : color);
}

void TSpecChartModel::FillSeries(int column) {
    const TColProperties& entry = m_cols[static_cast<std::size_t>(column)];
    chart::Series& series = m_chart.SeriesList[static_cast<std::size_t>(column)];
    // Cleared first so that a refill replaces the points. An entry with Offset 20 and Count 5
    // draws the points 20 to 24 at their own energies.
    series.Clear();
    const auto counts = m_data->Column(static_cast<uint32_t>(column));
    for (int32_t i = entry.Offset; i < entry.Offset + entry.Count; ++i)
        series.AddXY(EnergyOfIndex(i), counts[static_cast<std::size_t>(i)]);
}

void TSpecChartModel::SyncAxes() {
    chart::Axis& energy = m_chart.BottomAxis;
    energy.Minimum = EnergyOfIndex(m_first);
    energy.Maximum = EnergyOfIndex(m_last);
    chart::Axis& counts = m_chart.LeftAxis;
    counts.Minimum = m_min;
    counts.Maximum = m_max;
    counts.Increment = static_cast<double>(CountStep(m_min, m_max));
    // The unit follows the maximum alone; AxisLabel derives it the same way, so title and labels
    // agree.
    counts.Title.Caption = CountUnitOf(m_max).Name;
}

std::string TSpecChartModel::AxisLabel(AxisKind kind, const std::string& text) const {
    // The chart passes the value as text, which is read back and formatted to suit the visible
    // range. Count labels are divided by the unit: with a divisor of 1000, 25000 is formatted as
    // 25. Labels of other axes pass unchanged.
    const double value = labelValue(text);
    if (kind == AxisKind::Bottom)
        return FormatLabel(EnergyLabelFormat(EnergyOfIndex(m_first), EnergyOfIndex(m_last)), value);
    if (kind != AxisKind::Left)
        return text;
    const TCountUnit unit = CountUnitOf(m_max);
    const std::string format = CountLabelFormat(CountStep(m_min, m_max), unit.Divisor);
    return FormatLabel(format.c_str(), value / static_cast<double>(unit.Divisor));
}
