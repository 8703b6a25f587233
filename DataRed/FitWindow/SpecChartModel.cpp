#include "DataRed/FitWindow/SpecChartModel.h"

#include "common/Assert.h"
#include "common/Exception.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <tuple>

namespace {

std::string realText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

} // namespace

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
    m_cols.push_back(entry);
    m_first = 0;
    m_last = npts - 1;
    m_max = m_data->ColumnMax(0);
    m_min = m_data->ColumnMin(0);
    m_autoMin = m_autoMax = true;
    return true;
}

int TSpecChartModel::AddDataSeries(const std::string& name, bool visible, TColor color,
                                   int32_t count, std::span<const int32_t> values,
                                   const std::vector<std::string>* info, int32_t offset) {
    if (!m_data)
        throw Exception("AddDataSeries: no data");
    const std::string unique = UniqueName(name);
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
    return entry.ColumnNumber;
}

void TSpecChartModel::WriteSeries(int column, std::span<const int32_t> values) {
    const TColProperties* entry = Column(column);
    if (!entry)
        throw Exception("CDataFile::GetDataPtr: col out of range");
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(entry->Count), values.size());
    if (n == 0)
        return;
    int32_t* target =
        m_data->GetDataPtr(static_cast<uint32_t>(entry->Offset), static_cast<uint32_t>(column));
    std::copy_n(values.begin(), n, target);
    m_data->UpdateRange(static_cast<uint32_t>(column));
}

void TSpecChartModel::SetColumnVisible(int column, bool visible) {
    if (column >= 0 && static_cast<std::size_t>(column) < m_cols.size())
        m_cols[static_cast<std::size_t>(column)].Visible = visible;
}

const TColProperties* TSpecChartModel::Column(int column) const {
    if (column < 0 || static_cast<std::size_t>(column) >= m_cols.size())
        return nullptr;
    return &m_cols[static_cast<std::size_t>(column)];
}

void TSpecChartModel::SetView(int32_t first, int32_t last, int32_t maximum, int32_t minimum,
                              bool autoMin, bool autoMax) {
    const auto saved = std::tuple(m_first, m_last, m_max, m_min, m_autoMin, m_autoMax);
    try {
        const int32_t points = NumberOfPoints();
        first = std::max(first, 0);
        last = std::min(last, points - 1);
        if (first >= last) {
            if (first == points - 1)
                first = first - 1;
            else
                last = last + 1;
        }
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
        if (!autoMin && !autoMax && m_min >= m_max) {
            if (m_min == m_max)
                m_max = m_min + 1;
            else
                std::swap(m_min, m_max);
        }
        AutoScale();
    } catch (...) {
        std::tie(m_first, m_last, m_max, m_min, m_autoMin, m_autoMax) = saved;
        throw;
    }
}

void TSpecChartModel::AutoScale() {
    if (!m_data || (!m_autoMin && !m_autoMax))
        return;
    const auto counts = m_data->Column(0);
    const auto begin = counts.begin() + m_first;
    const auto end = counts.begin() + m_last + 1;
    const auto [lo, hi] = std::minmax_element(begin, end);
    if (m_autoMin)
        m_min = *lo;
    if (m_autoMax)
        m_max = *hi;
    if (m_max <= m_min)
        m_max = m_min + 1;
}

void TSpecChartModel::ScrollTo(int32_t position) {
    const int32_t span = m_last - m_first;
    const int32_t first = std::clamp(position, 0, std::max(NumberOfPoints() - 1 - span, 0));
    m_first = first;
    m_last = first + span;
    AutoScale();
}

TSpecChartModel::TScrollRange TSpecChartModel::ScrollRange() const {
    const int32_t span = m_last - m_first;
    return {0, std::max(NumberOfPoints() - span - 1, 0), std::max(span / 25, 1),
            std::max(span / 5, 1), m_first};
}

void TSpecChartModel::SetPlotSize(int width, int height) {
    m_plotWidth = std::max(width, 2);
    m_plotHeight = std::max(height, 2);
}

int TSpecChartModel::XOfIndex(int32_t index) const {
    const int64_t w = m_plotWidth - 1;
    const int64_t span = std::max(m_last - m_first, 1);
    return static_cast<int>(w - w * (index - m_first) / span);
}

int TSpecChartModel::YOfCount(int64_t count) const {
    const int64_t h = m_plotHeight - 1;
    const int64_t range = std::max<int64_t>(int64_t(m_max) - m_min, 1);
    return static_cast<int>(h - h * (count - m_min) / range);
}

double TSpecChartModel::IndexAtPixel(int x) const {
    const double w = m_plotWidth - 1;
    return (w - x) * (m_last - m_first) / w + m_first;
}

double TSpecChartModel::EnergyAtPixel(int x) const {
    return EnergyOfIndex(IndexAtPixel(x));
}

int32_t TSpecChartModel::CountAtPixel(int y) const {
    const int64_t h = m_plotHeight - 1;
    if (y < 0)
        return m_max;
    if (y < h)
        return static_cast<int32_t>(m_min + ((h - y) * (int64_t(m_max) - m_min) + h / 2) / h);
    return m_min;
}

TDataPoint TSpecChartModel::DataPointAtPixel(int x, int y) const {
    return {static_cast<int32_t>(IndexAtPixel(x)), CountAtPixel(y)};
}

int TSpecChartModel::PixelOfEnergy(double energy) const {
    if (!m_data)
        return 0;
    const double index = m_data->GetIndexofBE(energy, true);
    const double w = m_plotWidth - 1;
    const double span = std::max(m_last - m_first, 1);
    return static_cast<int>(w - w * (index - m_first) / span);
}

int32_t TSpecChartModel::NumberOfPoints() const {
    return m_data ? static_cast<int32_t>(m_data->NumberOfPoints()) : 0;
}

int32_t TSpecChartModel::CountAt(int column, int32_t index) const {
    if (!m_data || index < 0 || index >= NumberOfPoints() || !Column(column))
        return 0;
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
