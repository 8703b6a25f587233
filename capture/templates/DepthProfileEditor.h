// The depth-profile template editor (frmDepthProfile): a template editor whose templates carry an
// ordered list of regions (tblDepthProfile rows linked by the template's name), shown in a grid
// of seven columns and checked before a Paste. The regions go with their template when it is
// renamed or deleted. Region edits are stored when another region row becomes current and when
// the editor closes; Cancel discards them.
#pragma once

#include "capture/templates/TemplateEditor.h"

#include <array>
#include <string>
#include <vector>

namespace capture::templates {

// Grid columns of the region rows.
enum RegionColumn : int {
    RegionNameColumn = 0,
    CbeColumn = 1,
    ScannedColumn = 2,
    WindowColumn = 3,
    ScansTimeColumn = 4,
    ResColumn = 5,
    EvStepColumn = 6,
};
inline constexpr int RegionColumns = 7;

// The grid's captions and the fields the columns show.
extern const std::array<const char*, RegionColumns> RegionCaptions;
extern const std::array<const char*, RegionColumns> RegionFields;

// The detector width of a resolution (1 to 5, each its own DetWidthRes value), rounded to two
// decimals, halves to even; 0 for a missing value. Any other resolution shows "Resolution entered
// is not a valid entry" and gives 0.
double DetectorWidthForRes(int res);
// The default energy step of a resolution: 0.065, 0.1, 0.2, 0.4, 0.065; others as above.
double DefaultEvStepForRes(int res);

class DepthProfileEditor : public TemplateEditor {
public:
    explicit DepthProfileEditor(std::shared_ptr<dao::Database> project);

    // The region rows of the current template.
    int32_t RegionCount() const { return int32_t(m_regions.size()); }
    int32_t CurrentRegion() const { return m_region; }
    int32_t CurrentColumn() const { return m_column; }
    std::string RegionText(int32_t row, int column) const;
    // Whether the column is read-only in that row (WW and EV/Step of an unscanned row).
    bool RegionColumnReadOnly(int32_t row, int column) const;

    // The grid's cell cursor: another row stores the edits of the one it leaves.
    void SetRegionCell(int32_t row, int column);
    // The content of the current cell changes (typing, the check box), then the operator
    // commits it (the grid's cell update).
    void ChangeRegionCell(const std::string& text);
    void RegionCellUpdated();
    // The Enter key: one column to the right (from the last, the first of the next row).
    void RegionEnter();

    void AddRegion();
    void RemoveRegion();
    bool ValidateRegionRows();

protected:
    void templateShown() override;
    void saveRelated(const com::Variant& oldName, const com::Variant& newName) override;
    void deleteRelated(const com::Variant& name) override;
    bool checkBeforePaste() override;
    void discardRelated() override;
    bool storeRelated() override;
    com::Variant newTemplateName() override;

private:
    struct Region {
        int32_t id = 0;
        std::array<std::string, RegionColumns> cells; // ScanType as "True" or "False"
        bool edited = false;
    };
    void loadRegions();
    bool storeRegion(int32_t row);
    bool scanned(int32_t row) const;
    void setCell(int column, const std::string& text);

    std::vector<Region> m_regions;
    int32_t m_region = -1;
    int m_column = 0;
};

} // namespace capture::templates
