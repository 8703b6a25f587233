// CDataFile: the numbers that the fitting window's chart draws. A uniform binding-energy scale and
// one or more columns of counts over the same points (column 0 is the spectrum; the chart adds
// background, envelope and peak curves), with a sorted list of "Key=Value" info lines. Memory only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CDataFile {
public:
    // values holds ncols x npts counts, column after column. npts >= 1, ncols > 0 and
    // windowWidth != 0 are asserted (and raise Exception when the assertion is passed over).
    CDataFile(const std::vector<std::string>* info, std::span<const int32_t> values, uint32_t ncols,
              uint32_t npts, double windowWidth, double lowBe);

    // The count at index of col, for reading and writing the following counts of the column.
    // Exception "CDataFile::GetDataPtr: index %d out of range" or "CDataFile::GetDataPtr: col out
    // of range".
    int32_t* GetDataPtr(uint32_t index, uint32_t col);
    const int32_t* GetDataPtr(uint32_t index, uint32_t col) const;

    // Point x (fractional) lies at LowBe + x * Step.
    double EnergyOfIndex(double x) const { return m_lowBe + x * m_step; }
    // (be - LowBe) / Step; unless unchecked, an energy outside LowBe..LowBe + WindowWidth raises
    // Exception "GetIndexofBE: be out of range!".
    double GetIndexofBE(double be, bool unchecked = false) const;
    // The whole part of the range-checked fractional index.
    int32_t PointIndexOfBE(double be) const;

    // Appends a column of npts counts: fill for points 0..offset-1, values for offset..offset +
    // count - 1 (count limited to the room left), 0 after; info lines join the info list. Returns
    // the new column's number.
    uint32_t AddColumn(const std::vector<std::string>* info, uint32_t offset, int32_t fill,
                       uint32_t count, std::span<const int32_t> values);
    // Finds the column's minimum and maximum again after its counts were written through
    // GetDataPtr.
    void UpdateRange(uint32_t col);

    uint32_t NumberOfPoints() const { return m_npts; }
    uint32_t NumberOfColumns() const { return static_cast<uint32_t>(m_cols.size()); }
    // A column of equal counts c reports minimum c and maximum c + 1.
    int32_t ColumnMin(uint32_t col) const;
    int32_t ColumnMax(uint32_t col) const;
    std::span<const int32_t> Column(uint32_t col) const;
    double LowBe() const { return m_lowBe; }
    double WindowWidth() const { return m_windowWidth; }
    double Step() const { return m_step; }
    // Sorted without regard to letter case; a line already present is not added again.
    const std::vector<std::string>& Info() const { return m_info; }

private:
    struct Range {
        int32_t min = 0;
        int32_t max = 1;
    };
    void AddInfo(const std::vector<std::string>* info);
    static Range RangeOf(std::span<const int32_t> values);
    void CheckColumn(uint32_t col) const;

    std::vector<std::string> m_info;
    uint32_t m_npts;
    double m_lowBe;
    double m_windowWidth;
    double m_step;
    std::vector<std::vector<int32_t>> m_cols;
    std::vector<Range> m_ranges;
};
