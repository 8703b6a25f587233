#include "profilereport/CompTable.h"

// clang-format off
#include "platform/com/Error.h" // first: the helpers' templates call com::check
// clang-format on
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/vb/Conversions.h"
#include "profile/RowKey.h"
#include "profile/ServerCalls.h"
#include "profilereport/Enumerate.h"
#include "serialize/store/PropertyAccess.h"

#include <utility>

namespace profilereport {

namespace {

std::string cell(int column, int row) {
    return sheet::ColumnLetters(column) + std::to_string(row);
}

std::string twoDigits(std::size_t n) {
    const std::string digits = std::to_string(n);
    return digits.size() < 2 ? "0" + digits : digits;
}

} // namespace

std::string dec2(double value) {
    return vb::Format(value, "#.00");
}

std::string dec1(double value) {
    return vb::Format(value, "#.0");
}

void CompTable::writeTableHeader(const excel::Worksheet& sheet, int row) const {
    for (int column = 1; column <= m_tags.count(); ++column)
        sheet.Cells(row, column).SetValue(m_tags.colTag(column));
}

std::string CompTable::UniqueKey(std::string key) const {
    return profile::UniqueKey(std::move(key),
                              [this](std::string_view k) { return m_rowKeys.Has(k); });
}

std::string CompTable::LineNameOf(const std::string& text, ILookup* lookup) {
    try {
        const int32_t index = vb::CLng(com::Variant(text));
        const auto entry = profile::itemAt<IScofieldEntry>(lookup, index);
        return profile::readText(entry.get(), &IScofieldEntry::get_Line);
    } catch (const std::exception&) {
        return text;
    }
}

// The keys of a table: the display name, else the line of the chemical ID, else "Pk" and the
// row's number; each made unique among the table's keys (generated ones too, so that a peak
// never ends the report by taking a key that is there already).
std::string CompTable::addRowTag(IPeak* peak, int row, ILookup* lookup) {
    std::string key;
    if (const std::string name = profile::readText(peak, &IPeak::get_DisplayName); !name.empty())
        key = UniqueKey(name);
    else if (const std::string id = profile::readText(peak, &IPeak::get_ChemicalID); !id.empty())
        key = UniqueKey(LineNameOf(id, lookup));
    else
        key = UniqueKey("Pk" + twoDigits(m_rowKeys.size() + 1));
    m_rowKeys.Add(key, row - m_startRow + 1);
    return key;
}

void CompTable::writePeakRow(const excel::Worksheet& sheet, int row, const std::string& key,
                             IPeak* peak, LONG scans, ILookup* lookup) const {
    sheet.Cells(row, ColHeaderTags::Name).SetValue(key);
    sheet.Cells(row, ColHeaderTags::Line)
        .SetValue(LineNameOf(profile::readText(peak, &IPeak::get_ChemicalID), lookup));
    sheet.Cells(row, ColHeaderTags::Be).SetValue(profile::read(peak, &IPeak::get_Be));
    sheet.Cells(row, ColHeaderTags::Fwhm).SetValue(profile::read(peak, &IPeak::get_Fwhm));
    sheet.Cells(row, ColHeaderTags::Height).SetValue(profile::read(peak, &IPeak::get_Height));
    sheet.Cells(row, ColHeaderTags::Area).SetValue(profile::read(peak, &IPeak::get_Area));
    sheet.Cells(row, ColHeaderTags::CrossSection)
        .SetValue(profile::read(peak, &IPeak::get_SensitivityFactor));
    sheet.Cells(row, ColHeaderTags::ScanTime).SetValue(static_cast<double>(scans));
    const std::string source = dec2(profile::read(peak, &IPeak::get_SrcEnergy));
    sheet.Cells(row, ColHeaderTags::AdjCs)
        .SetFormula("=" + cell(ColHeaderTags::CrossSection, row) + "*((" + source + "-" +
                    cell(ColHeaderTags::Be, row) + ")/(" + source + "-284.6))^" +
                    dec1(profile::read(peak, &IPeak::get_SensFactorExp)));
    sheet.Cells(row, ColHeaderTags::RelArea)
        .SetFormula("=" + cell(ColHeaderTags::Area, row) + "/" + cell(ColHeaderTags::AdjCs, row) +
                    "/" + cell(ColHeaderTags::ScanTime, row));
}

void CompTable::Initialize(const excel::Worksheet& sheet, int row, ISpectrumArray* spectra,
                           KeyedTexts& tags, ILookup* lookup) {
    m_rowKeys = KeyedTexts();
    writeTableHeader(sheet, row + 1);
    m_startRow = row + 2;
    int i = m_startRow;
    for (const auto& spectrum : Items<ISpectrumDataset>(spectra)) {
        const LONG scans = profile::read(spectrum.get(), &ISpectrumDataset::get_NScans);
        for (const auto& group :
             Items<ICompositionGroup>(profile::groupsOf(spectrum.get()).get())) {
            for (const auto& peak : Items<IPeak>(profile::peaksOf(group.get()).get())) {
                const std::string key = addRowTag(peak.get(), i, lookup);
                if (!tags.Has(key))
                    tags.Add(key);
                writePeakRow(sheet, i, key, peak.get(), scans, lookup);
                ++i;
            }
        }
    }
    m_count = i - m_startRow > 0 ? i - m_startRow : 0;
    if (m_count > 0)
        m_range = sheet.RangeOf(sheet.Cells(m_startRow, 1),
                                sheet.Cells(m_startRow + m_count - 1, ColHeaderTags::AdjCs));
    finish(sheet, row, spectra);
}

// The title, the Atom% formulas and the name: each step's error is passed over.
void CompTable::finish(const excel::Worksheet& sheet, int titleRow, ISpectrumArray* spectra) {
    if (m_count < 1)
        return;
    try {
        const auto first = profile::itemAt<ISpectrumDataset>(spectra, 1);
        m_cycle = profile::read(first.get(), &ISpectrumDataset::get_Cycle);
        const auto properties = profile::readObject(first.get(), &ISpectrumDataset::get_Properties);
        m_etchTime = vb::CDate(PropertyAccess::GetPropertyOr(
            properties.get(), com::Variant("EtchTime"), com::Variant(0)));
    } catch (const std::exception&) {
        // The cycle and the etch time keep what they got.
    }
    try {
        sheet.Cells(titleRow, 1).SetValue("Composition table for cycle " + std::to_string(m_cycle));
    } catch (const std::exception&) {
        // The table stays without its title.
    }
    try {
        const std::string relAreas =
            sheet
                .RangeOf(sheet.Cells(m_startRow, ColHeaderTags::RelArea),
                         sheet.Cells(m_startRow + m_count - 1, ColHeaderTags::RelArea))
                .Address(true, true);
        for (int row = m_startRow; row < m_startRow + m_count; ++row)
            sheet.Cells(row, ColHeaderTags::AtomPct)
                .SetFormula("=100*" + cell(ColHeaderTags::RelArea, row) + "/sum(" + relAreas + ")");
    } catch (const std::exception&) {
        // The rows keep the Atom% formulas written so far.
    }
    try {
        const std::string name = "Cycle_" + std::to_string(m_cycle);
        sheet.Parent().AddName(name, "=" + m_range->Address(true, true, true));
        m_definedName = name;
    } catch (const std::exception&) {
        // Unnamed: definedName stays empty.
    }
}

} // namespace profilereport
