// Shows the recipe grid of the capture program on a project database, with its row buttons and
// time boxes, and opens the template editors from the grid's pencil buttons and the recipe and
// maintenance dialogs, for a look before the main window exists:
//   recipe_show [--editor <form>] [--dialog <form>] [--screenshot <file>] [<database>]
// The database defaults to the demonstration project ($XDG_DATA_HOME/veltro/Demo.mdb, written by
// make_demo_project). It is upgraded as the capture program upgrades every project it loads (the
// template database in a copy in the user's data folder), and given a demonstration recipe and
// templates when it has none; the recipe is loaded into the Normal copy of the user's program
// database. --editor opens one template editor over the grid (through the pencil of a row of its
// type where there is one). --dialog opens one dialog as its command does: frmNewRecipe,
// frmrecipebrowse, frmSaveRecipe (the offer to save the changed Normal copy), SaveAs
// (frmSaveRecipe in its save-as layout), frmSaveExp, frmOverWriteConfirm, ImportDlg (on the
// database itself) or frmBackup. --screenshot saves the window and each dialog open as PNG files
// (<file>, <file stem>_<form>.png), answers the dialog with Cancel and ends.
#include "capture/globals/FunctionTypes.h"
#include "capture/globals/MainWindowHost.h"
#include "capture/maintenance/DBUpdate.h"
#include "capture/maintenance/PrivateWorkspace.h"
#include "capture/maintenance/forms/MaintenanceForms.h"
#include "capture/recipe/VezoScript.h"
#include "capture/recipe/forms/QtRecipeWindows.h"
#include "capture/recipe/forms/RecipeDialogForms.h"
#include "capture/recipe/forms/RecipePanel.h"
#include "capture/schema/CaptureDatabases.h"
#include "capture/schema/CaptureLayout.h"
#include "capture/schema/CaptureQueries.h"
#include "capture/templates/TemplateEditor.h"
#include "common/UserDataFolder.h"
#include "platform/dao/Dao.h"
#include "platform/forms/Application.h"
#include "platform/forms/Forms.h"
#include "platform/grid/qt/SpreadView.h"
#include "platform/uiqt/QtMessageService.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QPixmap>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr const char* demoCategory = "Demonstration";
constexpr const char* demoRecipe = "Gold foil";

fs::path programFolder() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

// The main window as far as the recipe grid needs one: the project database it shows.
class ShowHost : public capture::MainWindowHost {
public:
    ShowHost(std::string path, std::shared_ptr<dao::Database> db)
        : m_path(std::move(path)), m_db(std::move(db)) {}
    void LoadProject(const std::string& path) override {
        m_db = capture::PrivateWorkspace(programFolder())->OpenDatabase(path);
        m_path = path;
    }
    std::string CurrentProject() const override { return m_path; }
    std::shared_ptr<dao::Database> ProjectDb() const override { return m_db; }
    int32_t Left() const override { return m_window ? m_window->x() * 15 : 0; }
    int32_t Top() const override { return m_window ? m_window->y() * 15 : 0; }
    int32_t GridTop() const override { return 600; }
    void setWindow(QWidget* window) { m_window = window; }

private:
    std::string m_path;
    std::shared_ptr<dao::Database> m_db;
    QWidget* m_window = nullptr;
};

void addTemplate(dao::Database& db, const char* type, const char* name, bool isDefault,
                 std::initializer_list<std::pair<const char*, const char*>> parameters,
                 std::initializer_list<int> locked = {}) {
    auto t = db.OpenRecordset(capture::schema::TemplateTable, dao::dbOpenTable);
    t->AddNew();
    t->Fields()("TemplateType")->SetValue(com::Variant(type));
    t->Fields()("templateName")->SetValue(com::Variant(name));
    t->Fields()("default")->SetValue(com::Variant(isDefault));
    t->Fields()("CreateDate")->SetValue(com::Variant(capture::templates::Today()));
    for (const int s : locked)
        t->Fields()(capture::schema::ParameterField("s", s))->SetValue(com::Variant(true));
    int n = 0;
    for (const auto& [caption, value] : parameters) {
        ++n;
        t->Fields()(capture::schema::ParameterField("o", n))->SetValue(com::Variant(caption));
        t->Fields()(capture::schema::ParameterField("ov", n))->SetValue(com::Variant(value));
    }
    t->Update();
}

// A recipe of four rows and the templates they name, when the database has no recipe.
void writeDemonstration(dao::Database& db) {
    if (!capture::schema::OpenQuery(db, "qrytblExperiment")->Eof())
        return;
    dao::inTransaction(db, [&] {
        addTemplate(db, "ResHi", "Au 4f", true,
                    {{"CBE", "86"},
                     {"Wnd Width", "20"},
                     {"Spot Size", "400"},
                     {"Scans", "10"},
                     {"Res#", "2"},
                     {"Ev/Step", "0.05"},
                     {"Tm/Step", "100"},
                     {"Scan Time", ""}},
                    {5});
        addTemplate(db, "Survey", "Wide survey", true,
                    {{"LBE", "0"},
                     {"Wnd Width", "1100"},
                     {"Spot Size", "800"},
                     {"Scans", "3"},
                     {"Res#", "4"},
                     {"Ev/Step", "1"},
                     {"Tm/Step", "100"},
                     {"Scan Time", ""}});
        auto headers = db.OpenRecordset(capture::schema::ExperimentTable, dao::dbOpenTable);
        headers->AddNew();
        headers->Fields()("project name")->SetValue(com::Variant(demoCategory));
        headers->Fields()("experiment name")->SetValue(com::Variant(demoRecipe));
        headers->Fields()("experiment desc")->SetValue(com::Variant("Survey, Au 4f, C 1s, etch"));
        const com::Variant id = headers->Fields()("ID")->Value();
        headers->Update();
        struct Line {
            const char* type;
            const char* name;
            std::vector<std::pair<const char*, const char*>> parameters;
            std::vector<int> locked;
        };
        const Line lines[] = {
            {"Survey",
             "Wide survey",
             {{"LBE", "0"},
              {"Wnd Width", "1100"},
              {"Spot Size", "800"},
              {"Scans", "3"},
              {"Res#", "4"},
              {"Ev/Step", "1"},
              {"Tm/Step", "100"},
              {"Scan Time", ""}},
             {}},
            {"ResHi",
             "Au 4f",
             {{"CBE", "86"},
              {"Wnd Width", "20"},
              {"Spot Size", "400"},
              {"Scans", "10"},
              {"Res#", "2"},
              {"Ev/Step", "0.05"},
              {"Tm/Step", "100"},
              {"Scan Time", ""}},
             {5}},
            {"UnScanned",
             "",
             {{"CBE", "285"},
              {"Det Width", ""},
              {"Spot Size", "400"},
              {"Time", "00:30"},
              {"Res#", "3"},
              {"Ev/Chnl", ""},
              {"Tm/Step", "100"},
              {"Scan Time", ""}},
             {2, 6}},
            {"Etch", "", {{"Etch   ", "00:01:00"}, {"Rotation", "Off"}}, {}},
        };
        auto rows = db.OpenRecordset(capture::schema::ExpListTable, dao::dbOpenTable);
        int32_t sort = 0;
        for (const Line& line : lines) {
            rows->AddNew();
            auto f = rows->Fields();
            f("experimentlink")->SetValue(id);
            f("Sort")->SetValue(com::Variant(LONG(++sort)));
            f("FuncType")->SetValue(com::Variant(line.type));
            f("FuncName")->SetValue(com::Variant(line.name));
            f("Rows")->SetValue(com::Variant(LONG(2)));
            f("Cols")->SetValue(com::Variant(LONG(line.parameters.size())));
            int n = 0;
            for (const auto& [caption, value] : line.parameters) {
                ++n;
                f(capture::schema::ParameterField("o", n))->SetValue(com::Variant(caption));
                f(capture::schema::ParameterField("ov", n))->SetValue(com::Variant(value));
            }
            for (const int p : line.locked)
                f(capture::schema::ParameterField("P", p))->SetValue(com::Variant(true));
            rows->Update();
        }
    });
}

struct Options {
    std::string database;
    std::string editor;
    std::string dialog;
    std::string screenshot;
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--editor" && i + 1 < argc)
            options.editor = argv[++i];
        else if (arg == "--dialog" && i + 1 < argc)
            options.dialog = argv[++i];
        else if (arg == "--screenshot" && i + 1 < argc)
            options.screenshot = argv[++i];
        else if (!arg.empty() && arg[0] != '-' && options.database.empty())
            options.database = arg;
        else
            return false;
    }
    if (options.database.empty())
        options.database = (common::UserDataFolder() / "Demo.mdb").string();
    return true;
}

// The recipe grid in a window of its own with the recipe object bound to it, and what it opens.
class Show {
public:
    Show(const Options& options, const fs::path& folder, std::shared_ptr<dao::Database> project,
         std::shared_ptr<dao::Database> programdb)
        : m_options(options), m_host(options.database, project), m_windows(&m_window) {
        m_window.setWindowTitle(QString::fromStdString("Vezo Capture (" + options.database + ")"));
        m_panel = new capture::recipeforms::RecipePanel(&m_window);
        m_window.setCentralWidget(m_panel);
        m_window.resize(1300, 560);
        m_host.setWindow(&m_window);
        capture::SetMainWindowHost(&m_host);
        capture::recipe::SetRecipeWindows(&m_windows);
        m_script.SetProgramdb(std::move(programdb));
        m_script.SetRemoteDB(std::move(project));
        m_script.SetProgramFolder(folder.string());
        m_script.Bind(m_panel->Controls());
        m_script.Init();
        m_script.SetScriptState(true);
        m_script.EditingControl(true);
        m_script.LaunchControls(true);
        m_script.ScanControls(false);
    }
    ~Show() {
        m_script.Bind({});
        capture::recipe::SetRecipeWindows(nullptr);
        capture::SetMainWindowHost(nullptr);
    }

    void start() {
        m_window.show();
        if (!m_script.LoadScriptType(m_options.database, demoCategory, demoRecipe, true,
                                     std::nullopt, "Normal") &&
            !m_script.LoadLast())
            std::cerr << "recipe_show: no recipe to show\n";
        if (!m_options.editor.empty())
            QTimer::singleShot(0, &m_window, [this] { openEditor(m_options.editor); });
        if (!m_options.dialog.empty())
            QTimer::singleShot(0, &m_window, [this] { openDialog(m_options.dialog); });
        if (!m_options.screenshot.empty())
            QTimer::singleShot(800, &m_window, [this] { screenshot(); });
    }

private:
    // The pencil of the first row whose type opens that editor; the editor alone without one.
    void openEditor(const std::string& form) {
        grid::Spread& g = m_panel->spread();
        for (int32_t line = 1; line <= m_script.lineCount(); ++line) {
            const auto* type = capture::FindFunctionType(g.CellAt(1, 3 * line - 1).text);
            if (type && form == type->editor &&
                g.CellAt(2, 3 * line).type == grid::CellType::Button) {
                g.UserClick(2, 3 * line);
                return;
            }
        }
        m_windows.Show(form);
    }

    // Each dialog as its command opens it, with the answer the screenshot gives (Cancel).
    void openDialog(const std::string& form) {
        namespace recipe = capture::recipe;
        if (form == "frmNewRecipe") {
            m_answer = [this] { m_newRecipe.cmbCancel(); };
            recipe::NewRecipe(m_newRecipe);
        } else if (form == "frmrecipebrowse") {
            m_answer = [this] { m_browse.Cancelbtn(); };
            m_browse.SetDatabasePath(m_options.database);
            m_browse.shown();
            m_windows.ShowAndWait(m_browse, false);
        } else if (form == "frmSaveRecipe") {
            m_answer = [this] { m_script.frmSaveRecipe().AbortBtn(); };
            m_script.MarkDirty("Normal", true);
            m_script.SavedirtyScript("Normal");
        } else if (form == "SaveAs") {
            m_answer = [this] { m_script.frmSaveRecipe().AbortBtn(); };
            m_script.SaveSciptTypeAs("Normal");
        } else if (form == "frmSaveExp") {
            recipe::SaveExpForm model;
            model.ProjectTxt = m_options.database;
            model.shown();
            m_answer = [&model] { model.ContinueBtn(); };
            capture::recipeforms::frmSaveExp window(model, &m_window);
            capture::recipeforms::ShowWhileVisible(
                window, [&] { return model.visible(); }, false);
        } else if (form == "frmOverWriteConfirm") {
            recipe::OverWriteConfirmForm model;
            model.shown();
            capture::recipeforms::frmOverWriteConfirm window(model, &m_window);
            m_answer = [&model] { model.CancelBtn(); };
            capture::recipeforms::ShowWhileVisible(
                window, [&] { return model.visible(); }, false);
        } else if (form == "ImportDlg") {
            auto& dialog = forms::load<capture::maintenanceforms::ImportDlg>();
            dialog.setParent(&m_window, dialog.windowFlags());
            if (dialog.Open(m_options.database))
                forms::showModeless(dialog, &m_window);
        } else if (form == "frmBackup") {
            capture::maintenanceforms::ShowCaptureBackupForm(m_options.database, &m_window);
        } else {
            std::cerr << "recipe_show: no dialog " << form << "\n";
        }
    }

    // The window and every dialog shown, then Cancel and the end.
    void screenshot() {
        const fs::path shot(m_options.screenshot);
        m_window.grab().save(QString::fromStdString(m_options.screenshot));
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || !qobject_cast<QDialog*>(w))
                continue;
            const std::string name = w->objectName().toStdString();
            w->grab().save(QString::fromStdString(
                (shot.parent_path() / (shot.stem().string() + "_" + name + ".png")).string()));
        }
        if (m_answer)
            m_answer();
        if (m_options.dialog == "frmSaveRecipe")
            m_script.MarkDirty("Normal", false);
        forms::Forms::unloadAll(forms::UnloadMode::AppWindows);
        QApplication::quit();
    }

    const Options& m_options;
    ShowHost m_host;
    QMainWindow m_window;
    capture::recipeforms::RecipePanel* m_panel = nullptr; // a child of the window
    capture::recipe::VezoScript m_script;
    capture::recipe::NewRecipeForm m_newRecipe;
    capture::recipe::RecipeBrowseForm m_browse;
    // The windows of the dialogs, which show the models above: they go first.
    capture::recipeforms::QtRecipeWindows m_windows;
    std::function<void()> m_answer;
};

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::cerr << "Usage: recipe_show [--editor <form>] [--dialog <form>] [--screenshot <file>] "
                     "[<database>]\n";
        return 2;
    }
    if (!fs::exists(options.database)) {
        std::cerr << "recipe_show: " << options.database
                  << " does not exist (make_demo_project writes the demonstration project)\n";
        return 1;
    }
    forms::Application app(argc, argv);
    ui::setService(std::make_shared<ui::QtMessageService>());
    try {
        const fs::path folder = programFolder();
        // The program folder stays as the build wrote it: the template database is upgraded in
        // a copy of the user's own.
        capture::PrivateWorkspace(folder);
        const fs::path templates = common::UserDataFolder() / "capture";
        fs::create_directories(templates);
        if (!fs::exists(templates / DBUpdate::TemplateDatabaseName))
            fs::copy_file(folder / DBUpdate::TemplateDatabaseName,
                          templates / DBUpdate::TemplateDatabaseName);
        DBUpdate::UpgradeProjectDatabase(options.database, templates);
        auto project = capture::PrivateWorkspace(folder)->OpenDatabase(options.database);
        writeDemonstration(*project);
        auto programdb = dao::DBEngine::instance().OpenDatabase(
            common::UserProgramDatabase(folder, "programdb.mdb").string());
        if (!programdb->TableDefs().Contains(capture::schema::GridLayoutTable))
            capture::schema::WriteProgramTables(*programdb);

        Show show(options, folder, std::move(project), std::move(programdb));
        show.start();
        return app.exec();
    } catch (const std::exception& e) {
        std::cerr << "recipe_show: " << e.what() << "\n";
        return 1;
    }
}
