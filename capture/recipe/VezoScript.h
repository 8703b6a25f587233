// The recipe object of the capture program: one instance for the life of the program, made and
// bound by the main window. It keeps three working copies of a recipe (Normal, Quick and Last
// Run) in the program database, loads them from recipe libraries (the recipe tables of project
// databases and aquick.mdb) and writes them back, shows the current copy in the recipe grid (three
// grid rows per recipe row) and handles every edit of it, copies the recipe about to run into the
// Last Run copy and an executed recipe into the project database as its saved copy. Every
// operation that deletes and rewrites rows does so in one transaction of each database it writes,
// and a header's rows go with it. The main window reaches it through the members below; it
// reaches the main window through capture::mainWindow() and its forms through recipeWindows().
// User-interface thread only.
#pragma once

#include "capture/recipe/Fprop.h"
#include "capture/recipe/RecipeControls.h"
#include "capture/recipe/RecipeDialogs.h"
#include "capture/recipe/RecipeWindows.h"
#include "platform/com/Variant.h"
#include "platform/grid/Spread.h"
#include "platform/ui/Event.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dao {
class Database;
class Recordset;
} // namespace dao

namespace capture::recipe {

// Error number of the recipe operations' failures.
inline constexpr int32_t errScript = 10509;

// The kinds of working copy, told by the selected tab's position (1 Normal, 2 Last Run, 3 Quick,
// any other Normal).
std::string KindOfTab(int32_t position);

// One row of the recipe grid's field layout (qryGetOrderInsert).
struct FieldLayout {
    int32_t ID = 0;
    std::string fname;
    int16_t Row = 0, Col = 0;
    std::string BndField, Caption;
    int16_t CapRow = 0, Capcol = 0, CapBorder = 0;
    int32_t CapColor = 0, FieldColor = 0;
    int16_t FieldBorder = 0, FieldEnabled = 0, FieldType = 0, WR = 0, RowCnt = 0;
    std::string DDList;
};

class VezoScript {
public:
    VezoScript();
    VezoScript(const VezoScript&) = delete;
    VezoScript& operator=(const VezoScript&) = delete;
    ~VezoScript();

    // ----- binding (the main window's start-up)
    void SetProgramdb(std::shared_ptr<dao::Database> db) { m_programdb = std::move(db); }
    const std::shared_ptr<dao::Database>& programdb() const { return m_programdb; }
    void SetRemoteDB(std::shared_ptr<dao::Database> db) { m_remoteDB = std::move(db); }
    const std::shared_ptr<dao::Database>& RemoteDB() const { return m_remoteDB; }
    // The path of the program database (AddScriptcopy's spath).
    void SetProgramFolder(std::string folder) { m_programFolder = std::move(folder); }

    struct Controls {
        BoundControl* RunFromTopBtn = nullptr; // RunBtn
        BoundControl* RunOneBtn = nullptr;     // RunFromBtn
        BoundControl* RunToBotBtn = nullptr;   // RunToEnd
        BoundControl* PauseBtn = nullptr;
        BoundControl* Rewind = nullptr;
        BoundControl* cancelbtn = nullptr;
        BoundControl* DupBtn = nullptr;
        BoundControl* UpBtn = nullptr;
        BoundControl* DownBtn = nullptr;
        BoundControl* NewBtn = nullptr;
        BoundControl* delBtn = nullptr;
        BoundControl* MUP = nullptr;
        BoundControl* MDN = nullptr;
        std::array<BoundControl*, 2> Appendchk{}; // 1 "Over Write", 0 "Append"
        BoundControl* ORecipeView = nullptr;      // RecipeView(0)
        BoundControl* OExperimentView = nullptr;  // RecipeView(1)
        BoundControl* TopToBotTm = nullptr;
        BoundControl* CurToEndTm = nullptr;
        TabStrip* ScriptTab = nullptr;
        HintMenu* OPop2 = nullptr;
        DataControl* ExperimentRS = nullptr;
        DataControl* ExpListRS = nullptr;
        grid::Spread* Xscript = nullptr;
        BoundControl* XscriptWindow = nullptr; // the grid's window: shown or hidden
    };
    // Binds the controls and subscribes to the events the object handles.
    void Bind(const Controls& controls);
    const Controls& controls() const { return m_c; }
    bool inscan = false;

    // ----- the recipe store
    void Init();
    int16_t ScriptCnt();
    bool NormalExist();
    std::string GetCurrentScriptName();
    std::string GetLastNormalProject();
    std::string GetLastQuickProject();
    std::string GetLastRunProject();
    std::string LastRunRecipeName();
    void GetLastRunScripDetails(std::string& dbname, std::string& project, std::string& exp,
                                std::string& nrm);
    bool LoadLast();
    bool LoadLastRun();
    bool LoadLastQuick();
    // Raises an error for a kind that is none of the three.
    void MarkDirty(const std::string& ltype, bool sstate);
    void MarkLastScriptDirty();

    // ----- the controls' states
    void SetScriptState(bool sstate);
    void EditingControl(bool sstate);
    void LaunchControls(bool sstate);
    void ScanControls(bool sstate);
    void SetScanning(bool sstate);
    ui::Event<> CancelScanRequest;
    ui::Event<bool> onsetscanning;

    // ----- the grid
    void moverecord(int32_t line);
    void RefreshList();
    int16_t curLine() const { return m_curLine; }
    int16_t lineCount() const { return m_lineCount; }
    int16_t LineStart(int32_t line) const;
    const CellFields& cellFields() const { return m_cellFields; }
    const std::vector<FieldLayout>& layoutRows() const { return m_layout; }

    // ----- loading
    bool LoadScriptType(const std::string& srcDBPath, const std::string& project,
                        const std::string& experiment, bool saveable,
                        const std::optional<std::string>& NewOwnerloc, const std::string& ltype,
                        const com::Variant& SVset = {});
    void LoadScript(const std::string& srcDBPath, const std::string& project,
                    const std::string& experiment, bool saveable,
                    const std::optional<std::string>& NewOwnerloc);
    void RefreshType(const std::string& ltype);
    void GetNormalScripDetails(std::string& dbname, std::string& project, std::string& experiment,
                               std::string& nrm);
    // The last failure a load recorded without raising it (number 0: none).
    struct LastError {
        int32_t number = 0;
        std::string source, description;
    };
    const LastError& lastError() const { return m_lastError; }

    // ----- run copies and saved copies
    bool SetLastScanInfo(const std::string& ltype, const std::string& dbname,
                         const std::string& Projname, const std::string& expname,
                         const std::string& expdesc);
    bool Runcopy(const std::string& frmtype);
    void RecordLastExp(const std::string& project, const std::string& exp,
                       const std::string& Comment);
    int32_t AddScriptcopy(const std::string& spath, const std::string& sName,
                          const std::string& sexp, const std::string& ppath,
                          const std::string& project, const std::string& experiment,
                          const std::string& Comment);
    // The saved copy of the recipe header headerId of the recipe database source (a recipe a run
    // read from the project database itself) in the project database at ppath, naming the capture
    // document; the recipe is left as it is. The new copy's ID; 0 when there is no such header.
    // Errors as AddScriptcopy's.
    int32_t AddRecipeCopy(const std::shared_ptr<dao::Database>& source, int32_t headerId,
                          const std::string& ppath, const std::string& project,
                          const std::string& experiment, const std::string& Comment);
    bool GetLastScanInfo(const std::string& ltype, std::string& dbname, std::string& Projname,
                         std::string& expname, std::string& expdesc);

    // ----- the grid's events
    void OXscript_CellChanged(int32_t col, int32_t row);
    void OXscript_ButtonPressed(int32_t col, int32_t row, int32_t state);
    void OXscript_CellLeaving(int32_t col, int32_t row, int32_t newCol, int32_t newRow,
                              bool& cancel);
    void OXscript_ListClosed(int32_t col, int32_t row, bool changed);
    void OXscript_RightClick(int32_t kind, int32_t col, int32_t row, int32_t x, int32_t y);
    void OXscript_KeyDown(int16_t& keyCode, int16_t& shift);
    void OXscript_Click(int32_t col, int32_t row);
    void entercell(int32_t NewRow, int32_t NewCol);
    const std::array<std::string, 26>& HintValues() const { return m_hintValues; }
    void OPop2_OnSelect(int16_t item);

    // ----- row commands
    void DupBtn_Click();
    void UpBtn_Click();
    void DownBtn_Click();
    void NewBtn_Click();
    void delBtn_Click();
    void MUP_Click();
    void MDN_Click();
    void ExpListAddnew();
    void ExpListRS_Reposition();

    // ----- scan times and grid access
    std::string TableValue(int32_t row, int32_t col);
    std::string UpdateRgn(const std::string& text, int32_t row, int32_t col);
    int32_t ActiveRow() const;
    int32_t ActiveCol() const;
    void FillScnTmAry(int32_t activeRow);
    int32_t FindYellowRow();
    std::string ShowMeFuncType(std::string& positionList, std::string& functionName,
                               std::string& recipe);
    const std::vector<int32_t>& ScnTmAry() const { return m_scnTmAry; }

    // ----- saving and renaming
    bool savelastScript(const std::string& ltype);
    bool SaveScriptAs(const std::string& ltype, const std::string& dpath,
                      const std::string& category, const std::string& experiment,
                      const std::string& expdisc);
    void SaveSciptTypeAs(const std::string& ltype);
    void SaveLastScriptAs();
    bool SavedirtyScript(const std::string& ltype);
    bool SavedirtyScripts();
    bool ChangeScriptName(const std::string& ltype, const std::string& fld,
                          const std::string& newname);
    // The recipe library at location renamed a recipe of category (recipe set) or the category
    // itself (recipe empty) outside the editor: the working copies taken from it follow, so that
    // their save writes under the new names. Nothing is marked changed.
    void FollowRename(const std::string& location, const std::string& category,
                      const std::optional<std::string>& recipe, const std::string& newCategory,
                      const std::string& newName);
    void clearLocalScripts();
    // The dialogs the saves show; kept between uses as their forms are.
    SaveRecipeForm& frmSaveRecipe() { return m_saveRecipe; }
    SaveExpForm& frmSaveExp() { return m_saveExp; }
    RecipeBrowseForm& frmrecipebrowse() { return m_browse; }

private:
    // Store helpers.
    std::shared_ptr<dao::Recordset> kindCopy(const std::string& ltype, bool dirtyPrompt = false);
    std::string kindField(const std::string& ltype, const char* field);
    // Deletes the working copies whose flag is True, with their rows (sparingNormal: not those
    // that are the Normal copy as well).
    void deleteKind(dao::Database& db, const char* flag, bool sparingNormal = false);
    bool loadKind(const char* query);
    void showCopy(int32_t id);
    int32_t writeCopy(dao::Recordset& target, dao::Recordset& source,
                      const std::function<void(dao::Recordset&)>& fill);
    std::optional<int32_t> copyIn(const std::string& path, const std::string& project,
                                  const std::string& experiment, bool saved, const char* clearFlag,
                                  bool sparingNormal,
                                  const std::function<void(dao::Recordset&, int32_t)>& fill);
    void copyLines(dao::Database& from, int32_t sourceId, bool saved, dao::Database& to,
                   const char* table, int32_t newId);
    // The saved copy of the header on which the recordset stands, with its rows, in the project
    // database at ppath (source's own connection when it is that database).
    int32_t saveCopy(const std::shared_ptr<dao::Database>& source, dao::Recordset& header,
                     const std::string& ppath, const std::string& project,
                     const std::string& experiment, const std::string& Comment);
    std::string tabKind() const;
    void markShownDirty();

    // The current project database, whose templates the grid lists and copies; raises when none
    // is open.
    dao::Database& projectDatabase() const;

    // Grid build.
    void BuildGrid();
    void buildGrid();
    void LoadFieldLayout();
    void ClearGrid();
    void setUpLayoutCell(const FieldLayout& l, int32_t r, Fprop& prop, dao::Recordset& row,
                         bool& templateLess);
    std::string templateList(const std::string& functionType);

    // Change handling.
    void templateChosen(int32_t col, int32_t row, const std::string& name, const std::string& F);
    // True when the branch passed the point from which failures are skipped.
    bool functionTypeChosen(int32_t col, int32_t row, const std::string& S, const std::string& F);
    // The template list of a function type and the template it proposes (the one flagged
    // default, else the first); with no template the list is whenNone.
    void templateDefault(const std::string& functionType, const std::string& whenNone,
                         std::string& list, std::string& chosen);
    void valueChanged(int32_t col, int32_t row, const std::string& F);
    void writeBack(int32_t col, int32_t row, const std::string& F);
    void changeTail(int32_t col, int32_t row);
    bool positionRowList();

    // Editor launch and hints.
    void launchEditor(const std::string& form, int32_t r, bool showFirst);
    void waitFor(const std::string& form);
    void showHintMenu();
    void BuildHintMenu(int16_t row, int16_t col);

    // Rows.
    void AddParamField(int32_t valueRow, int32_t col, const std::string& caption,
                       const std::string& value, int n);
    void closingStep();
    void selectMarkedRow();
    void deleteCurrentRow();
    bool findSort(dao::Recordset& rs, int32_t sort);
    void swapRows(bool up);

    // Scan times.
    int32_t valueRow(int32_t p) const;
    void CalcScannedTm(int32_t row);
    void CalcUnscannedTm(int32_t row);
    void FillDetWidth(int32_t row);
    std::string DetWidthText(int16_t res);
    void repaintTimes();

    // Saves.
    void saveInto(dao::Database& library, dao::Recordset& copy, int32_t copyId,
                  const std::string& category, const std::string& name,
                  const std::function<void(dao::Recordset&)>& header);

    Controls m_c;
    std::vector<ui::Subscription> m_subscriptions;
    std::vector<chart::Subscription> m_gridSubscriptions;
    std::shared_ptr<dao::Database> m_programdb;
    std::shared_ptr<dao::Database> m_remoteDB;
    std::string m_programFolder;
    LastError m_lastError;

    std::vector<FieldLayout> m_layout;
    CellFields m_cellFields;
    std::array<int16_t, 257> m_lineStart{};
    int16_t m_lineCount = 0;
    int16_t m_curLine = 0;
    std::string m_lastExpLink;
    bool m_building = false;

    bool m_changedCol1 = false, m_changedCol6 = false, m_changedCol9 = false;
    bool m_refused = false;  // the change was refused: nothing more is done for it
    bool m_skipTail = false; // the tail's failures are skipped
    bool m_inListEdit = false;
    std::array<std::string, 26> m_hintValues;
    std::vector<int32_t> m_scnTmAry;

    SaveRecipeForm m_saveRecipe;
    SaveExpForm m_saveExp;
    RecipeBrowseForm m_browse;
};

} // namespace capture::recipe
