/*
 * Holds columns of counts over one uniform energy scale, with a cached minimum and maximum for
 * each column. The constructor splits a flat block of values into columns, and AddColumn appends
 * more of the same length. Counts can be written through GetDataPtr, but the cached range then
 * stays old until UpdateRange is called for that column.
 */
#include "DataRed/FitWindow/DataFile.h"

#include "common/Assert.h"
#include "common/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>
#include <utility>

namespace {

void require(bool condition, const char* text) {
    // The throw enforces the condition even where execution continues past the assertion.
    MIRL_ASSERTE_TEXT(condition, text);
    if (!condition)
        throw Exception(std::string("CDataFile: ") + text);
}

bool lessNoCase(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

} // namespace

CDataFile::CDataFile(const std::vector<std::string>* info, std::span<const int32_t> values,
                     uint32_t ncols, uint32_t npts, double windowWidth, double lowBe)
    : m_npts(npts), m_lowBe(lowBe), m_windowWidth(std::fabs(windowWidth)), m_step(0.0) {
    require(npts >= 1, "npts>=1");
    require(ncols > 0, "ncols>0");
    require(windowWidth != 0.0, "ww!=0.0");
    if (values.size() < static_cast<std::size_t>(ncols) * npts)
        throw Exception("CDataFile: fewer values than columns times points");
    // Computed only after npts has been checked. A width of 10 over 100 points gives step 0.1, so
    // the last point lies at lowBe + 9.9, one step short of the window's end.
    m_step = m_windowWidth / npts;
    AddInfo(info);
    for (uint32_t c = 0; c < ncols; ++c) {
        const auto column = values.subspan(static_cast<std::size_t>(c) * npts, npts);
        m_cols.emplace_back(column.begin(), column.end());
        m_ranges.push_back(RangeOf(m_cols.back()));
    }
}

int32_t* CDataFile::GetDataPtr(uint32_t index, uint32_t col) {
    return const_cast<int32_t*>(std::as_const(*this).GetDataPtr(index, col));
}

const int32_t* CDataFile::GetDataPtr(uint32_t index, uint32_t col) const {
    MIRL_ASSERTE_TEXT(!m_cols.empty(), "pDataCols!=NULL");
    if (index >= m_npts) {
        char text[96];
        std::snprintf(text, sizeof text, "CDataFile::GetDataPtr: index %d out of range",
                      static_cast<int>(index));
        throw Exception(text);
    }
    if (col >= m_cols.size())
        throw Exception("CDataFile::GetDataPtr: col out of range");
    if (m_cols[col].empty())
        return nullptr;
    return m_cols[col].data() + index;
}

double CDataFile::GetIndexofBE(double be, bool unchecked) const {
    // Both ends are accepted. The upper end maps to index npts, one past the last point, which
    // GetDataPtr refuses.
    if (!unchecked && (be < m_lowBe || be > m_lowBe + m_windowWidth))
        throw Exception("GetIndexofBE: be out of range!");
    return (be - m_lowBe) / m_step;
}

int32_t CDataFile::PointIndexOfBE(double be) const {
    return static_cast<int32_t>(GetIndexofBE(be));
}

uint32_t CDataFile::AddColumn(const std::vector<std::string>* info, uint32_t offset, int32_t fill,
                              uint32_t count, std::span<const int32_t> values) {
    AddInfo(info);
    std::vector<int32_t> column(m_npts, 0);
    // An offset past the end is cut to npts, which makes the whole column fill. With 10 points,
    // offset 3, count 20 and 5 values, points 0 to 2 get fill, 3 to 7 the values, and 8 and 9 stay
    // 0.
    const uint32_t start = std::min(offset, m_npts);
    std::fill(column.begin(), column.begin() + start, fill);
    const std::size_t room = m_npts - start;
    const std::size_t n = std::min({static_cast<std::size_t>(count), room, values.size()});
    std::copy_n(values.begin(), n, column.begin() + start);
    // The range has to be taken before the column is moved away; both vectors grow together so
    // that one index serves both.
    m_ranges.push_back(RangeOf(column));
    m_cols.push_back(std::move(column));
    return static_cast<uint32_t>(m_cols.size() - 1);
}

void CDataFile::UpdateRange(uint32_t col) {
    CheckColumn(col);
    m_ranges[col] = RangeOf(m_cols[col]);
}

int32_t CDataFile::ColumnMin(uint32_t col) const {
    CheckColumn(col);
    return m_ranges[col].min;
}

int32_t CDataFile::ColumnMax(uint32_t col) const {
    CheckColumn(col);
    return m_ranges[col].max;
}

std::span<const int32_t> CDataFile::Column(uint32_t col) const {
    CheckColumn(col);
    return m_cols[col];
}

void CDataFile::AddInfo(const std::vector<std::string>* info) {
    if (!info)
        return;
    for (const auto& line : *info) {
        const auto at = std::lower_bound(m_info.begin(), m_info.end(), line, lessNoCase);
        // Inserting at the lower bound keeps the list sorted. Whole lines are compared, so two
        // lines with the same key but different values both stay.
        if (at != m_info.end() && strcasecmp(at->c_str(), line.c_str()) == 0)
            continue;
        m_info.insert(at, line);
    }
}

CDataFile::Range CDataFile::RangeOf(std::span<const int32_t> values) {
    Range range;
    if (values.empty())
        return range;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    range.min = *lo;
    // The extra 1 keeps a flat column from reporting a range of zero height.
    range.max = *hi == *lo ? *lo + 1 : *hi;
    return range;
}

void CDataFile::CheckColumn(uint32_t col) const {
    if (col >= m_cols.size())
        throw Exception("CDataFile::GetDataPtr: col out of range");
}
