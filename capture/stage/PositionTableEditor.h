// The rules of the position table editor TblPosM ("Position Table - Multi Recipe"): the position
// tables of the current project database (headers in tblTemplate of type "PT M", rows in
// tblPositionTabls), one shown at a time in the grid vaPosTab, whose every edit is written to its
// row. It makes, clears and deletes tables, adds, deletes and reorders rows, checks that every
// row has a recipe, and on closing writes the table's name into the recipe-grid cell that opened
// it; Cancel brings every position table back as it was when the editor opened. Its stage side
// captures the stage's position into a row, moves the stage to a row through the motion panel,
// steps through the rows and converts the table when the panel's units change. Table names reach
// the database only as bound parameters. One editor is loaded at a time. User-interface thread
// only.
#pragma once

#include "capture/globals/GlobalModule.h"
#include "capture/stage/ControlLook.h"
#include "capture/stage/PosTblUtilities.h"
#include "platform/grid/Spread.h"
#include "platform/ui/Event.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dao {
class Database;
}

namespace capture::stage {

inline constexpr const char* PositionTableType = "PT M";
inline constexpr const char* DefaultTableName = "Default";

// Grid columns, in the order of the rows query.
enum PositionColumn : int32_t {
    ColPosition = 1,
    ColRecipe = 2,
    ColX = 3,
    ColY = 4,
    ColZ = 5,
    ColR = 6,
    ColTableName = 7,
    ColSort = 8,
};

class PositionTableEditor {
public:
    static constexpr const char* FormName = "TblPosM";
    static constexpr const char* Caption = "Position Table - Multi Recipe";

    using Look = ControlLook;
    // The window's place and size in twips.
    struct Place {
        int32_t left = 10035, top = 5370, width = 5175, height = 5685;
    };

    explicit PositionTableEditor(std::shared_ptr<dao::Database> project);
    PositionTableEditor(const PositionTableEditor&) = delete;
    PositionTableEditor& operator=(const PositionTableEditor&) = delete;
    ~PositionTableEditor();

    // The loaded editor, null when none is.
    static PositionTableEditor* loaded();

    // --- the window
    void Form_Load();
    // The opener's cell (the recipe grid); a cell naming a table shows it.
    void SetCcontrol(grid::Spread* grid);
    void SetCRow(int32_t row) { m_cRow = row; }
    void SetcCol(int32_t col) { m_cCol = col; }
    // "Save > &Exit" and the close box: false when the window stays open.
    bool cmdExitTbl_Click() { return Close(); }
    bool Close();
    void cmdCancel_Click();
    bool unloaded() const { return m_unloaded; }
    bool cancelled() const { return m_cancelled; }

    // --- tables
    // The table list (cboNamePosTblM): the header names in the order they were made.
    std::vector<std::string> TableNames() const;
    const std::string& stgTblName() const { return m_tableName; }
    const std::string& strNextName() const { return m_nextName; }
    // The operator or the program puts a name into the table list: that table is shown.
    void ChooseTable(const std::string& name);
    void cmdNewTbl_Click();
    void cmdDelTbl_Click();
    void cmdClearTbl_Click();
    // The measurement systems of the shown table's header.
    const std::string& HeaderXms() const { return m_headerXms; }
    const std::string& HeaderRMS() const { return m_headerRms; }

    // --- rows
    grid::Spread& vaPosTab() { return m_grid; }
    int32_t RowCount() const { return int32_t(m_rowKeys.size()); }
    void cmdAddPos_Click() { AddPosition(0, 0, 0, 0); }
    void AddPosition(double x, double y, double z, double r);
    void cmdDelPos_Click();
    void cmdMvupPos_Click() { moveRow(-1); }
    void cmdMvdnPos_Click() { moveRow(+1); }
    void CheckRecipes();
    // "OK" or "Empty" as the Recipes option shows it (its tag and background).
    const Look& optEntResipe() const { return m_recipesOption; }
    bool RecipesMode() const { return m_recipesMode; }
    void optEntTbl_Click();
    void optEntResipe_Click();
    const Place& place() const { return m_place; }
    // The recipe list: "project:recipe" of every recipe of the project.
    const std::vector<std::string>& RecipeList() const { return m_recipes; }

    // --- the stage
    bool AutoAdd() const { return m_autoAdd; }
    void SetAutoAdd(bool autoAdd) { m_autoAdd = autoAdd; }
    void cmdGetPos_Click();
    void ProcessPositionInfo(double x, double y, double z, double r);
    // The step control fmsStepUpDn (minimum 1): its value as the operator sets it.
    void fmsStepUpDn_Change(int32_t value);
    int32_t StepValue() const { return m_stepValue; }
    int32_t StepMax() const { return m_stepMax; }
    void StepPosUpDown(bool up);
    // A click on the row number (header column 0) of a row.
    void RowNumberClick(int32_t row);
    void EndMotionCleanup(int32_t row);
    void ConvertXYZMS(const std::string& oldSystem, const std::string& newSystem);
    void ConvertRMS(const std::string& oldSystem, const std::string& newSystem);
    // The tilt set-up dialog: the header's R system becomes the orientation and each R value is
    // mapped.
    void ReorientTable(const std::string& mode, const std::function<double(double)>& map);
    // lblStepMode: the joystick steps the table (true) or sets home.
    void SetStepModeLabel(bool stepping);
    const Look& lblStepMode() const { return m_stepMode; }
    const std::string& txtRowNbr() const { return m_rowNumberText; }
    bool busy() const { return m_busy; }
    bool warningOff() const { return m_warningOff; }
    bool RowSelectionDisplay() const { return m_rowSelection; }
    int32_t StepRow() const { return m_stepRow; }
    int32_t LastCapturedRow() const { return m_lastCaptured; }
    // "DEG", "RAW" or "TILT".
    const std::string& TableRSystem() const { return m_tableRSystem; }

    ui::Event<> Changed;
    ui::Event<> Unloaded;

private:
    struct Header {
        int32_t key = 0;
        std::string name, xms, rms;
    };
    std::vector<Header> readHeaders() const;
    const Header* findHeader(const std::string& name) const;
    void rereadHeaders();
    void showTable(const std::string& name);
    void readRows();
    void FormatPosGrid();
    void SetCellSize();
    void selectRow(int32_t row);
    void SetXYZDecimals(const std::string& system);
    void SetRDecimals(const std::string& system);
    void ApplyTableUnits();
    std::string proposeName() const;
    void updateNextName();
    void moveRow(int step);
    void writeCell(int32_t col, int32_t row, double value, int decimals);
    std::string cellText(int32_t col, int32_t row) const;
    void storeRow(int32_t row, const std::vector<std::pair<const char*, com::Variant>>& values);
    void gridChanged(int32_t col, int32_t row);
    void EnterPositions(double x, double y, double z, double r);
    void GotoStepRow();
    void setStepValue(int32_t value);
    std::string gotoRow(int32_t row);
    void moveRefused(const std::string& answer, int32_t row);
    void unload();
    template <typename F> void guarded(F&& body);

    std::shared_ptr<dao::Database> m_db;
    grid::Spread m_grid;
    std::vector<int32_t> m_rowKeys; // the ID of each grid row's position row, in Sort order
    std::vector<Header> m_headers;
    std::string m_tableName;
    std::string m_nextName;
    std::string m_headerXms = "MM", m_headerRms = "DEG";
    int32_t m_headerKey = 0;
    int m_xyzDecimals = 2, m_rDecimals = 1;
    std::string m_tableRSystem = "DEG";
    grid::Spread* m_opener = nullptr;
    int32_t m_cRow = 0, m_cCol = 0;
    std::vector<std::string> m_recipes;
    bool m_busy = false;
    bool m_cancelled = false;
    bool m_unloaded = false;
    bool m_recipesMode = false;
    bool m_autoAdd = false;
    bool m_warningOff = false;
    bool m_rowSelection = false;
    bool m_writingGrid = false;
    int32_t m_stepRow = 0;
    int32_t m_stepValue = 1;
    int32_t m_stepMax = 1;
    int32_t m_lastCaptured = 0;
    std::string m_rowNumberText;
    Snapshot m_headerSnapshot, m_rowSnapshot;
    Look m_recipesOption{" &Recipes  "};
    Look m_stepMode{"Joystk step enabled"};
    Place m_place;
    int m_notifyDepth = 0;
    capture::FormLoadedMark m_mark{FormName}; // GlobalModule.IsFormLoaded("TblPosM")
};

} // namespace capture::stage
