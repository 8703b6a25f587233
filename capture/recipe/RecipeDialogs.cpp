#include "capture/recipe/RecipeDialogs.h"

#include "capture/globals/MainWindowHost.h"
#include "capture/recipe/RecipeWindows.h"
#include "capture/schema/CaptureLayout.h"
#include "capture/schema/CaptureQueries.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/dao/Dao.h"
#include "platform/ui/CommonDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MousePointer.h"
#include "platform/vb/Conversions.h"

#include <filesystem>
#include <set>
#include <stdexcept>
#include <utility>

namespace capture::recipe {

namespace {

using capture::schema::OpenQuery;

// The file dialog of the picture buttons: path must exist, share aware; a cancel leaves "*.mdb".
std::string chooseDatabase() {
    ui::CommonDialog dialog;
    dialog.Flags = 0x4800;
    dialog.FileName = "*.mdb";
    dialog.ShowOpen();
    return dialog.FileName;
}

} // namespace

void RecipeBrowseForm::SetDatabasePath(const std::string& path) {
    m_dbname = path;
    if (!path.empty())
        FillList();
    Changed.fire();
}

void RecipeBrowseForm::BoxLeft() {
    if (m_dbname != m_olddbname)
        FillList();
}

void RecipeBrowseForm::FillList() {
    const ui::WaitCursor busy;
    m_nodes.clear();
    m_selected = -1;
    if (m_dbname.empty()) {
        Changed.fire();
        return;
    }
    try {
        auto db = capture::schema::OpenForReading(m_dbname);
        auto rows = OpenQuery(*db, "qryrecipelist", {}, dao::dbOpenSnapshot);
        std::set<std::string> keys;
        const auto add = [&](RecipeNode node) {
            if (!keys.insert(node.key).second)
                throw std::runtime_error("Key is not unique in collection");
            m_nodes.push_back(std::move(node));
        };
        int32_t root = -1;
        std::string category;
        for (; !rows->Eof(); rows->MoveNext()) {
            auto f = rows->Fields();
            const std::string name = capture::schema::TextOf(f("project name")->Value());
            const std::string id = capture::schema::TextOf(f("ID")->Value());
            const com::Variant recipe = f("experiment name")->Value();
            const std::string text = capture::schema::TextOf(recipe) + ": " +
                                     capture::schema::TextOf(f("experiment desc")->Value());
            if (root < 0 || name != category) {
                category = name;
                root = int32_t(m_nodes.size());
                add({"P" + name, name, id, -1});
                if (!recipe.isNull())
                    add({"E" + id, text, id, root});
                continue;
            }
            add({"E" + id, text, id, root});
        }
    } catch (const std::exception& e) {
        MsgBox("An error occured while trying to access project database: " + m_dbname +
               ".  The error was '" + e.what() + "'.");
    }
    Changed.fire();
}

void RecipeBrowseForm::DbBrowse() {
    m_dbname = chooseDatabase();
    FillList();
}

void RecipeBrowseForm::close(int16_t flag) {
    m_exitflag = flag;
    m_visible = false;
    Changed.fire();
}

bool CopyPickedRecipe(RecipeBrowseForm& browse, PickedRecipe& into) {
    if (browse.exitflag() != 1)
        return false;
    const int32_t selected = browse.SelectedNode();
    if (selected < 0 || selected >= int32_t(browse.Nodes().size())) {
        MsgBox("You must select and item from the list before using this function.");
        return false;
    }
    const std::string path = browse.DatabasePath();
    std::shared_ptr<dao::Database> db;
    try {
        db = capture::schema::OpenForReading(path);
    } catch (const std::exception&) {
        MsgBox("The database:'" + path + "' could not be opened.");
        return false;
    }
    std::shared_ptr<dao::Recordset> row;
    try {
        const std::string tag = browse.Nodes()[std::size_t(selected)].tag;
        row = OpenQuery(*db, "qryexperimentbyid", {{"eparm", com::Variant(LONG(std::stol(tag)))}},
                        dao::dbOpenSnapshot);
    } catch (const std::exception&) {
        MsgBox("Could not open the recipe table.");
        return false;
    }
    if (row->Eof()) {
        MsgBox("The record no longer exist in the recipe table");
        return false;
    }
    into.category = capture::schema::TextOf(row->Fields()("project name")->Value());
    into.name = capture::schema::TextOf(row->Fields()("experiment name")->Value());
    into.description = capture::schema::TextOf(row->Fields()("experiment desc")->Value());
    return true;
}

void NewRecipeForm::cmbBrowse(RecipeBrowseForm& browse) {
    browse.SetDatabasePath(capture::mainWindow().CurrentProject());
    browse.shown();
    recipeWindows().ShowAndWait(browse, true);
    PickedRecipe picked;
    if (!CopyPickedRecipe(browse, picked))
        return;
    txtCategName = picked.category;
    txtRecipeName = picked.name;
    txtRecipeDesc = picked.description;
    Changed.fire();
}

namespace {

bool isBlankName(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

} // namespace

bool NewRecipe(NewRecipeForm& form) {
    capture::MainWindowHost& main = capture::mainWindow();
    const std::shared_ptr<dao::Database> project = main.ProjectDb();
    if (!project) {
        MsgBox(NoProjectForNewRecipe);
        return false;
    }
    form.shown();
    recipeWindows().ShowModal(form);
    if (form.cmbSaveTag == "0")
        return false;
    // A recipe is found by its category and name: neither may be empty (or blanks only). The
    // boxes keep what was typed, as after Cancel.
    if (isBlankName(form.txtCategName) || isBlankName(form.txtRecipeName)) {
        form.cmbSaveTag = "0";
        MsgBox(EmptyRecipeName);
        return false;
    }
    auto headers = project->OpenRecordset(capture::schema::ExperimentTable, dao::dbOpenTable);
    headers->AddNew();
    headers->Fields()("project name")->SetValue(com::Variant(form.txtCategName));
    headers->Fields()("experiment name")->SetValue(com::Variant(form.txtRecipeName));
    headers->Fields()("experiment desc")->SetValue(com::Variant(form.txtRecipeDesc));
    headers->Update();
    form.txtCategName.clear();
    form.txtRecipeName.clear();
    form.txtRecipeDesc.clear();
    form.cmbSaveTag = "0";
    main.FillList();
    return true;
}

void NewRecipeForm::close(const char* mark) {
    cmbSaveTag = mark;
    m_visible = false;
    Changed.fire();
}

void SaveRecipeForm::answer(int16_t response) {
    UserResponse = response;
    m_visible = false;
    Changed.fire();
}

void SaveRecipeForm::BrowseBtn() {
    ProjectTxt = chooseDatabase();
    Changed.fire();
}

void SaveRecipeForm::FindRecipeBtn(RecipeBrowseForm& browse) {
    std::error_code error;
    const bool named = !ProjectTxt.empty() && std::filesystem::is_regular_file(ProjectTxt, error) &&
                       ProjectTxt.size() >= 3 &&
                       com::equalsNoCase(ProjectTxt.substr(ProjectTxt.size() - 3), "MDB");
    if (!named) {
        MsgBox("You must enter a database name before using this function.");
        return;
    }
    browse.SetDatabasePath(ProjectTxt);
    browse.shown();
    recipeWindows().ShowAndWait(browse, false);
    PickedRecipe picked;
    if (!CopyPickedRecipe(browse, picked))
        return;
    CategoryTxt = picked.category;
    RecipeTxt = picked.name;
    RecipeDescTxt = picked.description;
    Changed.fire();
}

void SaveExpForm::ContinueBtn() {
    m_visible = false;
    Changed.fire();
}

void SaveExpForm::BrowseBtn() {
    ProjectTxt = chooseDatabase();
    Changed.fire();
}

void OverWriteConfirmForm::CancelBtn() {
    GFlag = 1;
    m_visible = false;
}

void OverWriteConfirmForm::UseNewBtn() {
    if (NewExp.empty()) {
        MsgBox("You must enter an experiment name before using this button.");
        return;
    }
    GFlag = 2;
    m_visible = false;
}

} // namespace capture::recipe
