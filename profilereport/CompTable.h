// The composition table of one etch cycle on the report's "Composition Tables" sheet: a title row,
// the column tags and one row per peak of every composition group of every spectrum of the cycle,
// with three live formulas (AdjCs, RelArea, Atom%) that turn the areas into atomic percentages.
// The table is named "Cycle_<n>" in the workbook and remembers the row of each peak's key, so
// that the summary tables can refer to its cells.
#pragma once

#include "Scofield/interfaces/MirlCrossSections.h"
#include "platform/excel/Excel.h"
#include "profile/interfaces/MirlProfile.h"
#include "profilereport/ColHeaderTags.h"
#include "profilereport/KeyedTexts.h"

#include <optional>
#include <string>

namespace profilereport {

class CompTable {
public:
    // Writes the table whose title goes into sheet row `row`; every row key not yet in `tags` is
    // appended to it. Errors while the rows are written leave the call; the title, the Atom%
    // formulas and the name are written as far as they can be.
    void Initialize(const excel::Worksheet& sheet, int row, ISpectrumArray* spectra,
                    KeyedTexts& tags, ILookup* lookup);
    void writeTableHeader(const excel::Worksheet& sheet, int row) const;

    int rowAfter() const { return m_startRow + m_count + 1; }
    // The 1-based row of a key within the table; 0 when the key is not in it.
    int rowOfTag(std::string_view tag) const { return m_rowKeys.NumberOf(tag); }
    // The peak rows, columns 1 to 11; none for a table without rows.
    const std::optional<excel::Range>& tbl_range() const { return m_range; }
    const std::string& definedName() const { return m_definedName; }
    int32_t Cycle() const { return m_cycle; }
    DATE EtchTime() const { return m_etchTime; }
    int startRow() const { return m_startRow; }
    int count() const { return m_count; }

    // "C 1s" -> "C 1s2", "Pk01" -> "Pk2", "12" -> "13", "5" -> "52", repeated until the key is not
    // among the table's keys.
    std::string UniqueKey(std::string key) const;
    // The Scofield line of a text that reads as a table index (rounded), else the text itself.
    static std::string LineNameOf(const std::string& text, ILookup* lookup);

private:
    std::string addRowTag(IPeak* peak, int row, ILookup* lookup);
    void writePeakRow(const excel::Worksheet& sheet, int row, const std::string& key, IPeak* peak,
                      LONG scans, ILookup* lookup) const;
    void finish(const excel::Worksheet& sheet, int titleRow, ISpectrumArray* spectra);

    KeyedTexts m_rowKeys;
    ColHeaderTags m_tags;
    std::optional<excel::Range> m_range;
    std::string m_definedName;
    int32_t m_cycle = 0;
    DATE m_etchTime = 0;
    int m_startRow = 0;
    int m_count = 0;
};

// A number with two (dec2) or one (dec1) decimals, no digit before the point when the whole part
// is 0: 1486.6 -> "1486.60", 0.6 -> ".6".
std::string dec2(double value);
std::string dec1(double value);

} // namespace profilereport
