// A recipe object bound to controls of its own, over a program database copied from the build
// into a temporary program folder and a project database with templates, for the recipe tests.
#pragma once

#include "capture/globals/GlobalDeclares.h"
#include "capture/recipe/VezoScript.h"
#include "capture/schema/CaptureDatabases.h"
#include "capture/schema/CaptureQueries.h"
#include "capture/testsupport/CaptureFixture.h"
#include "capture/testsupport/FakeMainWindow.h"
#include "capture/testsupport/RecipeRows.h"
#include "platform/vb/Conversions.h"

#include <filesystem>
#include <map>

namespace capturetest {

namespace fs = std::filesystem;

// The constructor prepares the files and settings, opens both databases, gives the project to the
// fake main window and ends with bind(), which passes the databases, the folder and the controls
// to the script. A test can then act through the grid helpers and read the results with cell() and
// rows().
class RecipeFixture : public CaptureFixture {
protected:
    RecipeFixture() {
        fs::create_directories(m_program);
        // Tests work on copies, so what they write does not reach the build's own databases or the
        // next test.
        for (const char* file : {"programdb.mdb", capture::schema::QuickDatabaseName,
                                 capture::schema::PencilPictureName})
            fs::copy_file(testsupport::binDir() / file, m_program / file);
        // Resolutions 1 to 5 get the widths 4, 8, 12, 16 and 20.
        for (int n = 1; n <= 5; ++n)
            GlobalDeclares::SetRegSetting(GlobalDeclares::ConfigurationKey,
                                          "DetWidthRes" + std::to_string(n), std::to_string(4 * n));
        m_programdb =
            dao::DBEngine::instance().OpenDatabase((m_program / "programdb.mdb").string());
        m_project = makeProject(m_projectPath);
        // Set directly instead of through open(), so that the window and the script share one
        // database object rather than two connections to the file.
        m_main.project = m_project;
        m_main.projectPath = m_projectPath.string();
        m_grid.SetMaxCols(25);
        bind();
    }
    // Binds an empty set of controls while the real ones still exist, as members are destroyed
    // only after this body has run.
    ~RecipeFixture() override { m_script.Bind({}); }

    void bind() {
        using capture::recipe::BoundControl;
        // emplace leaves an existing entry as it is, so calling bind() again keeps the same
        // control objects and the pointers to them stay valid.
        for (const char* name :
             {"RunBtn",      "RunFromBtn",  "RunToEnd",   "PauseBtn",   "Rewind",
              "cancelbtn",   "DupBtn",      "UpBtn",      "DownBtn",    "NewBtn",
              "delBtn",      "MUP",         "MDN",        "Append",     "OverWrite",
              "RecipeView0", "RecipeView1", "TopToBotTm", "CurToEndTm", "Xscript"})
            m_controls.emplace(name, std::make_unique<BoundControl>(name));
        capture::recipe::VezoScript::Controls c;
        c.RunFromTopBtn = control("RunBtn");
        // The script's field names and the control names do not always match: RunOneBtn gets
        // "RunFromBtn" and RunToBotBtn gets "RunToEnd".
        c.RunOneBtn = control("RunFromBtn");
        c.RunToBotBtn = control("RunToEnd");
        c.PauseBtn = control("PauseBtn");
        c.Rewind = control("Rewind");
        c.cancelbtn = control("cancelbtn");
        c.DupBtn = control("DupBtn");
        c.UpBtn = control("UpBtn");
        c.DownBtn = control("DownBtn");
        c.NewBtn = control("NewBtn");
        c.delBtn = control("delBtn");
        c.MUP = control("MUP");
        c.MDN = control("MDN");
        // The order counts: index 0 is the append choice, index 1 the overwrite choice.
        c.Appendchk = {control("Append"), control("OverWrite")};
        c.ORecipeView = control("RecipeView0");
        c.OExperimentView = control("RecipeView1");
        c.TopToBotTm = control("TopToBotTm");
        c.CurToEndTm = control("CurToEndTm");
        c.XscriptWindow = control("Xscript");
        c.ScriptTab = &m_tab;
        c.OPop2 = &m_menu;
        c.ExperimentRS = &m_experimentRS;
        c.ExpListRS = &m_expListRS;
        c.Xscript = &m_grid;
        // The databases and the folder go in before Bind, so they are in place by the time the
        // script receives its controls.
        m_script.SetProgramdb(m_programdb);
        m_script.SetRemoteDB(m_project);
        m_script.SetProgramFolder(m_program.string());
        m_script.Bind(c);
    }
    capture::recipe::BoundControl* control(const std::string& name) {
        // at() throws for a name that bind() did not create, so a misspelt name fails the test at
        // once. The map keeps ownership of the control.
        return m_controls.at(name).get();
    }

    using Line = RecipeLine;
    // A recipe of a library (or of the current recipe's tables): its header and lines.
    int32_t addRecipe(dao::Database& db, const std::string& category, const std::string& name,
                      const std::vector<Line>& lines, const char* table = "tblExperiment",
                      const char* listTable = "tblExpList") {
        return addRecipeRows(db, category, name, lines, table, listTable);
    }
    // A region row of the survey layout.
    static Line survey(const std::string& scans, const std::string& width = "20",
                       const std::string& res = "1", const std::string& step = "0.1") {
        return {"Survey",
                "",
                {{"LBE", "0"},
                 {"Wnd Width", width},
                 {"Spot Size", "800"},
                 {"Scans", scans},
                 {"Res#", res},
                 {"Ev/Step", step},
                 {"Tm/Step", "100"},
                 {"Scan Time", ""}}};
    }
    // Has the same eight positions as the survey row, but CBE, Det Width, Time and Ev/Chnl replace
    // LBE, Wnd Width, Scans and Ev/Step.
    static Line unscanned(const std::string& time, const std::string& res = "2") {
        return {"UnScanned",
                "",
                {{"CBE", "285"},
                 {"Det Width", "1"},
                 {"Spot Size", "800"},
                 {"Time", time},
                 {"Res#", res},
                 {"Ev/Chnl", "1"},
                 {"Tm/Step", "100"},
                 {"Scan Time", ""}}};
    }
    // A template of the project database.
    void addTemplate(const std::string& type, const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& parameters,
                     bool isDefault = false, const std::vector<int>& locked = {}) {
        addTemplateRow(*m_project, type, name, parameters, isDefault, locked);
    }

    // Rows of a statement as texts joined by "|", one entry per row.
    std::vector<std::string> rows(dao::Database& db, const std::string& sql) {
        auto rs = db.OpenRecordset(sql, dao::dbOpenSnapshot);
        std::vector<std::string> result;
        for (; !rs->Eof(); rs->MoveNext()) {
            std::string row;
            for (int32_t i = 0; i < rs->Fields().Count(); ++i) {
                const com::Variant v = rs->Fields()(i)->Value();
                // The bar goes before every field but the first, and null is written out to differ
                // from empty text: the values 1, null and "a" give "1|<null>|a".
                row += (i ? "|" : "") + (v.isNull() ? std::string("<null>") : vb::CStr(v));
            }
            result.push_back(row);
        }
        return result;
    }
    std::string cell(int32_t col, int32_t row) const { return m_grid.CellAt(col, row).text; }
    // The user goes to a cell (the grid's cell cursor leaves the active one) and types a text
    // into it, or chooses one of its list.
    void type(int32_t col, int32_t row, const std::string& text) {
        // The move has to come first, so that leaving the old cell is dealt with before the new
        // text arrives.
        m_grid.UserMoveTo(col, row);
        m_grid.UserEdit(col, row, text);
    }
    void choose(int32_t col, int32_t row, const std::string& text) {
        m_grid.UserMoveTo(col, row);
        m_grid.UserChoose(col, row, text);
    }

    fs::path m_program = m_dir / "program";
    // The apostrophe, brackets, percent sign and space test code that builds the path into a query
    // or a pattern.
    fs::path m_projectPath = m_dir / "Lab's [1] 100%.mdb";
    std::shared_ptr<dao::Database> m_programdb;
    std::shared_ptr<dao::Database> m_project;
    FakeMainWindow m_main;
    std::map<std::string, std::unique_ptr<capture::recipe::BoundControl>> m_controls;
    capture::recipe::TabStrip m_tab;
    capture::recipe::HintMenu m_menu;
    capture::recipe::DataControl m_experimentRS;
    capture::recipe::DataControl m_expListRS;
    grid::Spread m_grid;
    // Declared last and therefore destroyed first, before the controls, grid and data controls
    // whose addresses it was given.
    capture::recipe::VezoScript m_script;
};

} // namespace capturetest
