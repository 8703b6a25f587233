/*
 * Holds the regions of the shown depth-profile template as rows of text cells and writes them back
 * record by record. The base class calls templateShown once a template is read, and that loads the
 * rows. Typing goes through ChangeRegionCell, which refills dependent cells; RegionCellUpdated
 * then checks the committed value. Edits touch the current row alone and are stored before the
 * cursor leaves it, so at most one row is unsaved. The template's name is the link to its regions,
 * so renames and deletes run inside the base class's transactions.
 */
#include "capture/templates/DepthProfileEditor.h"

#include "capture/globals/GlobalDeclares.h"
#include "capture/globals/TimeConvFunc.h"
#include "capture/schema/CaptureLayout.h"
#include "capture/schema/CaptureQueries.h"
#include "common/TextConversions.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/com/Rounding.h"
#include "platform/dao/Dao.h"
#include "platform/registry/RegistryComponent.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

#include <cmath>
#include <optional>

namespace capture::templates {

// Both arrays are indexed by RegionColumn and must keep the same order: index 2 is captioned
// Scanned? and reads ScanType, index 5 is Res# and reads RES.
const std::array<const char*, RegionColumns> RegionCaptions = {
    "RegionName", "CBE", "Scanned?", "WW", "Scans/Time", "Res#", "EV/Step"};
const std::array<const char*, RegionColumns> RegionFields = {"RegionName", "CBE", "ScanType", "WW",
                                                             "Scans/Time", "RES", "EV/Step"};

namespace {

using capture::schema::OpenQuery;
using capture::schema::RunQuery;
using capture::schema::TextOf;

const char* const invalidResolution = "Resolution entered is not a valid entry";

std::optional<double> numberOf(const std::string& text) {
    return common::TryStrToFloat(text);
}

// A cell's text taken as a resolution: the nearest whole number, halves to even.
std::optional<int> resolutionOf(const std::string& text) {
    const auto number = numberOf(text);
    // The bound keeps the cast below within int, as converting a larger double is undefined
    // behaviour.
    if (!number || std::fabs(*number) > 1e9)
        return std::nullopt;
    return int(com::roundHalfEven(*number));
}

std::string numberText(double value) {
    return vb::CStr(value);
}

bool isTrueText(const std::string& text) {
    return com::equalsNoCase(text, "True") || text == "-1" || text == "1";
}

} // namespace

double DetectorWidthForRes(int res) {
    if (res < 1 || res > 5) {
        MsgBox(invalidResolution);
        return 0;
    }
    std::string text;
    try {
        reg::RegistryObject registry;
        registry.OpenKey(HKEY_LOCAL_MACHINE, GlobalDeclares::ConfigurationKey);
        text = registry.ReadValue("DetWidthRes" + std::to_string(res));
    } catch (const std::exception&) { // no configuration key: no width
    }
    // Scaled to hundredths, rounded and scaled back: 1.236 becomes 123.6, then 124, then 1.24.
    // Text that is not a number gives 0, which RegionCellUpdated takes as no width to fill in.
    const auto width = numberOf(text);
    return width ? com::roundHalfEven(*width * 100) / 100 : 0;
}

double DefaultEvStepForRes(int res) {
    switch (res) {
    case 1:
    case 5:
        return 0.065;
    case 2:
        return 0.1;
    case 3:
        return 0.2;
    case 4:
        return 0.4;
    default:
        MsgBox(invalidResolution);
        return 0;
    }
}

DepthProfileEditor::DepthProfileEditor(std::shared_ptr<dao::Database> project)
    : TemplateEditor(*FindEditor("frmDepthProfile"), std::move(project)) {}

void DepthProfileEditor::templateShown() {
    loadRegions();
}

// Replaces the rows in memory, edited ones included, so edits worth keeping must be stored first.
// A template without a name has no regions to load. The cursor lands on the first row, or stays at
// -1.
void DepthProfileEditor::loadRegions() {
    m_regions.clear();
    m_region = -1;
    m_column = 0;
    const com::Variant name = Field("templateName");
    if (!currentId() || name.vt == VT_NULL)
        return;
    auto rows = OpenQuery(database(), "qryDepthProfile", {{"pname", name}}, dao::dbOpenSnapshot);
    for (; !rows->Eof(); rows->MoveNext()) {
        Region region;
        region.id = rows->Fields()("ID")->Value().toLong();
        for (int c = 0; c < RegionColumns; ++c) {
            const com::Variant value = rows->Fields()(RegionFields[std::size_t(c)])->Value();
            region.cells[std::size_t(c)] =
                c == ScannedColumn ? (vb::CBool(value) ? "True" : "False") : TextOf(value);
        }
        m_regions.push_back(std::move(region));
    }
    if (!m_regions.empty())
        m_region = 0;
}

// An index outside the grid gives empty text, so callers may pass -1 when no region is current.
std::string DepthProfileEditor::RegionText(int32_t row, int column) const {
    if (row < 0 || row >= RegionCount() || column < 0 || column >= RegionColumns)
        return {};
    return m_regions[std::size_t(row)].cells[std::size_t(column)];
}

bool DepthProfileEditor::scanned(int32_t row) const {
    return isTrueText(RegionText(row, ScannedColumn));
}

bool DepthProfileEditor::RegionColumnReadOnly(int32_t row, int column) const {
    if (FieldsLocked())
        return true;
    // Turning the scan off fills WW from the detector width and empties EV/Step, so neither is
    // typed on such a row.
    return (column == WindowColumn || column == EvStepColumn) && !scanned(row);
}

// A bad index or an unedited row counts as success, so callers can pass -1. On failure the edited
// flag stays set, and the next call tries the row again.
bool DepthProfileEditor::storeRegion(int32_t row) {
    if (row < 0 || row >= RegionCount() || !m_regions[std::size_t(row)].edited)
        return true;
    Region& region = m_regions[std::size_t(row)];
    try {
        auto stored = OpenQuery(database(), "qryDepthProfileRegion",
                                {{"rid", com::Variant(LONG(region.id))}});
        if (!stored->Eof()) {
            stored->Edit();
            for (int c = 0; c < RegionColumns; ++c) {
                const std::string& text = region.cells[std::size_t(c)];
                stored->Fields()(RegionFields[std::size_t(c)])
                    ->SetValue(c == ScannedColumn ? com::Variant(isTrueText(text))
                                                  : com::Variant(text));
            }
            stored->Update();
        }
    } catch (const std::exception& e) {
        MsgBox("The region in row " + std::to_string(row + 1) +
               " could not be stored.  The error was '" + e.what() + "'.");
        return false;
    }
    region.edited = false;
    return true;
}

// If the row being left cannot be stored, the cursor stays and no change is signalled. Row and
// column are checked apart, so a bad row with a good column still moves the column.
void DepthProfileEditor::SetRegionCell(int32_t row, int column) {
    if (row != m_region && !storeRegion(m_region))
        return;
    if (row >= 0 && row < RegionCount())
        m_region = row;
    if (column >= 0 && column < RegionColumns)
        m_column = column;
    changed();
}

// Callers make sure a region is current. The flag set here is what makes storeRegion write the
// row.
void DepthProfileEditor::setCell(int column, const std::string& text) {
    Region& region = m_regions[std::size_t(m_region)];
    region.cells[std::size_t(column)] = text;
    region.edited = true;
}

// Writes the cell, then refills those that depend on it. With Res 2, ticking Scanned? sets WW to
// 20 and EV/Step to 0.1; unticking empties EV/Step and looks up the detector width for WW.
// Changing Res from 2 to 4 on a scanned row sets EV/Step to 0.4. Without a numeric Res the lookups
// are skipped.
void DepthProfileEditor::ChangeRegionCell(const std::string& text) {
    if (m_region < 0 || RegionColumnReadOnly(m_region, m_column))
        return;
    setCell(m_column, m_column == ScannedColumn ? (isTrueText(text) ? "True" : "False") : text);
    const auto res = resolutionOf(RegionText(m_region, ResColumn));
    if (m_column == ScannedColumn && scanned(m_region)) {
        setCell(WindowColumn, "20");
        if (res)
            setCell(EvStepColumn, numberText(DefaultEvStepForRes(*res)));
    } else if (m_column == ScannedColumn) {
        setCell(EvStepColumn, "");
        if (res)
            setCell(WindowColumn, numberText(DetectorWidthForRes(*res)));
    } else if (m_column == ResColumn && res) {
        if (scanned(m_region))
            setCell(EvStepColumn, numberText(DefaultEvStepForRes(*res)));
        else
            setCell(WindowColumn, numberText(DetectorWidthForRes(*res)));
    }
    changed();
}

// Stricter than typing: ChangeRegionCell rounds a Res of 2.5 to 2 for its lookup, while on an
// unscanned row the commit refuses it.
void DepthProfileEditor::RegionCellUpdated() {
    if (m_region < 0)
        return;
    const std::string text = RegionText(m_region, m_column);
    if (m_column == WindowColumn && scanned(m_region)) {
        // A warning only: the cell keeps its value, and ValidateRegionRows refuses a zero width
        // later.
        if (text.empty() || text == "0")
            MsgBox("You must enter a non zero window width");
        return;
    }
    if (m_column != ResColumn || scanned(m_region))
        return;
    const auto number = numberOf(text);
    if (!number || *number != std::trunc(*number) || std::fabs(*number) > 1e9) {
        MsgBox("Res # must be an integer value.  Correct input and try again.");
        return;
    }
    const int res = int(*number);
    // Zero means an invalid resolution, already reported, or no usable width; both leave the cells
    // alone. Otherwise Res is rewritten in plain form, so 3.0 becomes 3.
    const double width = DetectorWidthForRes(res);
    if (width == 0)
        return;
    setCell(ResColumn, std::to_string(res));
    setCell(WindowColumn, numberText(width));
    changed();
}

void DepthProfileEditor::RegionEnter() {
    if (m_column + 1 < RegionColumns)
        SetRegionCell(m_region, m_column + 1);
    else if (m_region + 1 < RegionCount())
        SetRegionCell(m_region + 1, 0);
}

void DepthProfileEditor::AddRegion() {
    if (!currentId() || FieldsLocked())
        return;
    if (TextOf(Field("templateName")).empty()) {
        MsgBox("The template must have a name before using this function.");
        return;
    }
    // The region is linked by the stored name: the template's edits are saved first.
    if (!storeRegion(m_region) || !saveChanges())
        return;
    // Only the link to the template is written here. loadRegions then rebuilds every row, which is
    // why the current one was stored above.
    auto table = database().OpenRecordset(capture::schema::DepthProfileTable, dao::dbOpenTable);
    table->AddNew();
    table->Fields()("tableName")->SetValue(Field("templateName"));
    table->Update();
    loadRegions();
    m_region = RegionCount() - 1;
    m_column = 0;
    changed();
}

// The record is deleted at once, so Cancel does not bring it back.
void DepthProfileEditor::RemoveRegion() {
    if (m_region < 0 || FieldsLocked())
        return;
    RunQuery(database(), "qryDelDepthProfileRegion",
             {{"rid", com::Variant(LONG(m_regions[std::size_t(m_region)].id))}});
    // The next region moves into the freed index. Removing index 2 of three steps back to 1;
    // removing the sole region gives -1.
    m_regions.erase(m_regions.begin() + m_region);
    if (m_region >= RegionCount())
        m_region = RegionCount() - 1;
    m_column = 1;
    changed();
}

// Stops at the first entry that fails and names its row, counted from 1. EV/Step matters on
// scanned rows only.
bool DepthProfileEditor::ValidateRegionRows() {
    for (int32_t row = 0; row < RegionCount(); ++row) {
        const auto within = [&](int column, double low, double high) {
            const auto value = numberOf(RegionText(row, column));
            // Both limits are excluded: a CBE of -50 or a WW of 0 fails, as does text that is not
            // a number.
            return value && *value > low && *value < high;
        };
        std::string time = RegionText(row, ScansTimeColumn);
        bool timeError = false;
        std::string message;
        // Works on a copy, so the cell keeps the time as typed.
        capture::Time_Sec_Convert(time, timeError, message);
        const auto res = numberOf(RegionText(row, ResColumn));
        const char* entry = nullptr;
        if (!within(CbeColumn, -50, 1500))
            entry = "CBE";
        else if (!within(WindowColumn, 0, 1486))
            entry = "WW";
        else if (timeError)
            entry = "Scan/Time";
        else if (!res || std::trunc(*res) < 1 || std::trunc(*res) > 5)
            entry = "Res";
        else if (scanned(row) && !within(EvStepColumn, 0, 5))
            entry = "ev/stp";
        if (entry) {
            MsgBox(std::string("The entry [") + entry + "] in Row " + std::to_string(row + 1) +
                   " is out of specification.  Please correct.");
            return false;
        }
    }
    return true;
}

bool DepthProfileEditor::checkBeforePaste() {
    return ValidateRegionRows();
}

// Each row is written on its own, so rows stored before a failure stay stored.
bool DepthProfileEditor::storeRelated() {
    for (int32_t row = 0; row < RegionCount(); ++row)
        if (!storeRegion(row))
            return false;
    return true;
}

void DepthProfileEditor::discardRelated() {
    m_regions.clear();
    m_region = -1;
}

void DepthProfileEditor::saveRelated(const com::Variant& oldName, const com::Variant& newName) {
    // A template left without a name keeps its regions under the old one.
    if (oldName.vt == VT_NULL || newName.vt == VT_NULL || TextOf(oldName) == TextOf(newName))
        return;
    // Runs inside the transaction of saveChanges, so template and regions change name together.
    // The comparison above is exact, so a change of letter case is carried over too.
    RunQuery(database(), "qryRenameDepthProfile", {{"newname", newName}, {"oldname", oldName}});
}

void DepthProfileEditor::deleteRelated(const com::Variant& name) {
    if (name.vt != VT_NULL)
        RunQuery(database(), "qryDelDepthProfile", {{"pname", name}});
}

// Two templates of one name would share their regions, so the default name is numbered until it is
// free: with Profile and Profile 2 taken, the result is Profile 3.
com::Variant DepthProfileEditor::newTemplateName() {
    const std::string base = TemplateEditor::newTemplateName().toString();
    auto all = OpenQuery(database(), "qrytemplatesetAll", {}, dao::dbOpenSnapshot);
    std::vector<std::string> names;
    for (; !all->Eof(); all->MoveNext())
        names.push_back(TextOf(all->Fields()("templateName")->Value()));
    const auto taken = [&](const std::string& name) {
        for (const std::string& used : names)
            if (com::equalsNoCase(used, name))
                return true;
        return false;
    };
    std::string name = base;
    for (int n = 2; taken(name); ++n)
        name = base + " " + std::to_string(n);
    return com::Variant(name);
}

} // namespace capture::templates
