// Saving working copies back into their libraries or under a new name into any database, the
// offer to save a changed copy, renaming, and clearing the local copies. Each write of a library
// deletes the old recipe with its rows and writes the new one in one transaction.
#include "capture/globals/MainWindowHost.h"
#include "capture/recipe/RecipeText.h"
#include "capture/recipe/RecipeWindows.h"
#include "capture/recipe/VezoScript.h"
#include "capture/schema/CaptureLayout.h"
#include "capture/schema/CaptureQueries.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"

namespace capture::recipe {

using capture::schema::OpenQuery;
using capture::schema::QueryParameters;
using capture::schema::RunQuery;

namespace {

const char* const retryQuestion =
    "Saving the script was not successful.  Would you like to try again?";
const char* const abortedMessage =
    "The operation is aborted and the normal script will be left unchanged.";

std::shared_ptr<dao::Database> openLibrary(const std::string& path) {
    return dao::DBEngine::instance().DefaultWorkspace()->OpenDatabase(path);
}

// The kind's name as the dirty prompt's caption spells it.
std::string kindWord(const std::string& ltype) {
    for (const char* word : {"Normal", "Quick", "Last Run"})
        if (text::same(word, ltype))
            return word;
    return ltype;
}

const char* fieldOfCode(const std::string& fld) {
    if (text::same(fld, "Exp"))
        return "experiment name";
    if (text::same(fld, "Proj"))
        return "project name";
    if (text::same(fld, "Comment"))
        return "experiment desc";
    return nullptr;
}

} // namespace

// Writes the working copy into the library: the recipe of its category and name is deleted with
// its rows and written anew from the copy, header then rows, in one transaction of the library.
void VezoScript::saveInto(dao::Database& library, dao::Recordset& copy, int32_t copyId,
                          const std::string& category, const std::string& name,
                          const std::function<void(dao::Recordset&)>& header) {
    dao::inTransaction(library, [&] {
        const QueryParameters byName = {{"pparm", com::Variant(category)},
                                        {"eparm", com::Variant(name)}};
        RunQuery(library, "qryDelExpListbyNameAndExp", byName);
        RunQuery(library, "qryDelExperimentbyNameAndExp", byName);
        auto headers = library.OpenRecordset(capture::schema::ExperimentTable, dao::dbOpenTable);
        headers->AddNew();
        auto to = headers->Fields();
        for (int32_t i = 0; i < to.Count(); ++i) {
            const std::string field = to(i)->Name();
            if (!text::same(field, "ID"))
                to(i)->SetValue(copy.Fields()(field)->Value());
        }
        header(*headers);
        const int32_t newId = to("ID")->Value().toLong();
        headers->Update();
        copyLines(*m_programdb, copyId, false, library, capture::schema::ExpListTable, newId);
    });
}

bool VezoScript::savelastScript(const std::string& ltype) {
    auto copy = kindCopy(ltype);
    if (!text::hasRow(*copy))
        return false;
    if (text::flag(*copy, "savedscannedscript")) {
        MsgBox("You may not save a recipe from the Experiment list.  Use Save AS function to "
               "save this script.");
        return false;
    }
    auto library = openLibrary(text::field(*copy, "experimentloc"));
    saveInto(*library, *copy, copy->Fields()("ID")->Value().toLong(),
             text::field(*copy, "project name"), text::field(*copy, "experiment name"),
             [](dao::Recordset&) {});
    copy->Edit();
    copy->Fields()("IsDirty")->SetValue(com::Variant(false));
    copy->Update();
    return true;
}

bool VezoScript::SaveScriptAs(const std::string& ltype, const std::string& dpath,
                              const std::string& category, const std::string& experiment,
                              const std::string& expdisc) {
    auto copy = kindCopy(ltype);
    if (!text::hasRow(*copy))
        return false;
    const int32_t copyId = copy->Fields()("ID")->Value().toLong();
    auto library = openLibrary(dpath);
    m_remoteDB = library;
    saveInto(*library, *copy, copyId, category, experiment, [&](dao::Recordset& header) {
        header.Fields()("experiment name")->SetValue(com::Variant(experiment));
        header.Fields()("project name")->SetValue(com::Variant(category));
        header.Fields()("experiment desc")->SetValue(com::Variant(expdisc));
    });
    library.reset();
    copy.reset();
    capture::MainWindowHost& main = capture::mainWindow();
    main.LoadProject(dpath);
    if (main.TreeNodeCount() != 0)
        main.SelectFirstTreeNode();
    main.ChooseRecipeView();
    auto again = kindCopy(ltype);
    if (text::hasRow(*again)) {
        again->Edit();
        auto f = again->Fields();
        f("experimentloc")->SetValue(com::Variant(dpath));
        f("project name")->SetValue(com::Variant(category));
        f("experiment name")->SetValue(com::Variant(experiment));
        f("experiment desc")->SetValue(com::Variant(expdisc));
        f("IsDirty")->SetValue(com::Variant(false));
        again->Update();
    }
    main.FillList();
    return true;
}

void VezoScript::SaveSciptTypeAs(const std::string& ltype) {
    SaveRecipeForm& form = m_saveRecipe;
    const auto standardLayout = [&] {
        form.SaveAsLayout = false;
        form.Changed.fire();
    };
    for (;;) {
        auto copy = kindCopy(ltype);
        if (!text::hasRow(*copy))
            return;
        form.ProjectTxt = text::field(*copy, "experimentloc");
        form.CategoryTxt = text::field(*copy, "project name");
        form.RecipeTxt = text::field(*copy, "experiment name");
        form.RecipeDescTxt = text::field(*copy, "experiment desc");
        copy.reset();
        form.Height = SaveRecipeForm::SaveAsHeight;
        form.SaveAsLayout = true;
        form.shown();
        recipeWindows().ShowAndWait(form);
        const int16_t response = form.UserResponse;
        if (response == 2)
            return;
        if (response != 1) {
            standardLayout();
            return;
        }
        if (SaveScriptAs(ltype, form.ProjectTxt, form.CategoryTxt, form.RecipeTxt,
                         form.RecipeDescTxt)) {
            standardLayout();
            return;
        }
        if (!text::ask(retryQuestion)) {
            MsgBox(abortedMessage);
            return;
        }
    }
}

void VezoScript::SaveLastScriptAs() {
    auto copy = kindCopy("Normal");
    if (!text::hasRow(*copy))
        return;
    copy.reset();
    SaveExpForm& form = m_saveExp;
    form.ProjectTxt = capture::mainWindow().CurrentProject();
    form.shown();
    recipeWindows().ShowAndWait(form);
    const std::string path = form.ProjectTxt, category = form.CategoryTxt, name = form.RecipeTxt,
                      description = form.RecipeDescTxt;
    auto target = openLibrary(path);
    m_remoteDB = target;
    auto existing = OpenQuery(*target, "qryExperimentbyName",
                              {{"pparm", com::Variant(category)}, {"eparm", com::Variant(name)}},
                              dao::dbOpenSnapshot);
    if (!existing->Eof() &&
        !text::ask("The experiment already exist in the target database.  Do you want to over "
                   "write it?"))
        return;
    existing.reset();
    target.reset();
    // The recipe of that category and name is replaced, no recipe of another category.
    SaveScriptAs("Normal", path, category, name, description);
}

bool VezoScript::SavedirtyScript(const std::string& ltype) {
    SaveRecipeForm& form = m_saveRecipe;
    for (;;) {
        auto copy = kindCopy(ltype, true);
        if (!text::hasRow(*copy) || !text::flag(*copy, "IsDirty"))
            return true;
        const std::string location = text::field(*copy, "experimentloc");
        const std::string category = text::field(*copy, "project name");
        const std::string name = text::field(*copy, "experiment name");
        const std::string description = text::field(*copy, "experiment desc");
        form.Caption = "The script in " + kindWord(ltype) + " is to be saved.";
        form.shown();
        recipeWindows().ShowAndWait(form);
        switch (form.UserResponse) {
        case 1:
            copy.reset();
            if (SaveScriptAs(ltype, location, category, name, description))
                return true;
            if (!text::ask(retryQuestion)) {
                MsgBox(abortedMessage);
                return false;
            }
            continue;
        case 2:
            copy->Edit();
            copy->Fields()("IsDirty")->SetValue(com::Variant(false));
            copy->Update();
            return true;
        default:
            return false;
        }
    }
}

bool VezoScript::SavedirtyScripts() {
    SaveRecipeForm& form = m_saveRecipe;
    const auto offer = [&](const char* ltype, const char* noDescription, const char* retry) -> int {
        for (;;) {
            auto copy = kindCopy(ltype, true);
            if (!text::hasRow(*copy) || !text::flag(*copy, "IsDirty"))
                return 1;
            form.ProjectTxt = text::field(*copy, "experimentloc");
            form.CategoryTxt = text::field(*copy, "project name");
            form.RecipeTxt = text::field(*copy, "experiment name");
            const std::string description = text::field(*copy, "experiment desc");
            form.RecipeDescTxt = description.empty() ? noDescription : description;
            copy.reset();
            form.shown();
            recipeWindows().ShowAndWait(form);
            if (form.UserResponse != 1)
                return 1;
            if (SaveScriptAs(ltype, form.ProjectTxt, form.CategoryTxt, form.RecipeTxt,
                             form.RecipeDescTxt))
                return 1;
            if (!text::ask(retry)) {
                MsgBox(abortedMessage);
                return 0;
            }
        }
    };
    if (!offer("Normal", "NA", retryQuestion))
        return false;
    return offer("Last Run", "",
                 "Saving the Last Run table was not successful.  Would you like to try again?") !=
           0;
}

bool VezoScript::ChangeScriptName(const std::string& ltype, const std::string& fld,
                                  const std::string& newname) {
    auto copy = kindCopy(ltype);
    if (!text::hasRow(*copy))
        return false;
    if (text::flag(*copy, "savedscannedscript")) {
        MsgBox("You may not rename a script that was saved with an experiment. Action "
               "aborted.");
        return false;
    }
    const char* field = fieldOfCode(fld);
    const std::string location = text::field(*copy, "experimentloc");
    const std::string category = text::field(*copy, "project name");
    const std::string name = text::field(*copy, "experiment name");
    try {
        auto library = openLibrary(location);
        dao::Transaction libraryChange(*library);
        dao::Transaction copyChange(*m_programdb);
        auto recipe = OpenQuery(*library, "qryExperimentbyName",
                                {{"pparm", com::Variant(category)}, {"eparm", com::Variant(name)}});
        if (!recipe->Eof() && field) {
            const std::string newCategory = text::same(field, "project name") ? newname : category;
            const std::string newName = text::same(field, "experiment name") ? newname : name;
            auto taken =
                OpenQuery(*library, "qryExperimentbyName",
                          {{"pparm", com::Variant(newCategory)}, {"eparm", com::Variant(newName)}},
                          dao::dbOpenSnapshot);
            const com::Variant id = recipe->Fields()("ID")->Value();
            for (; !taken->Eof(); taken->MoveNext()) {
                if (taken->Fields()("ID")->Value().toLong() != id.toLong()) {
                    MsgBox("The recipe " + newCategory + ": " + newName + " exists already in " +
                           location + ".  Action aborted.");
                    return false;
                }
            }
            recipe->Edit();
            recipe->Fields()(field)->SetValue(com::Variant(newname));
            recipe->Update();
        }
        copy->Edit();
        if (field)
            copy->Fields()(field)->SetValue(com::Variant(newname));
        copy->Fields()("IsDirty")->SetValue(com::Variant(true));
        copy->Update();
        libraryChange.commit();
        copyChange.commit();
        return true;
    } catch (const std::exception& e) {
        MsgBox("An error occured during the name change operation.  The error was '" +
               std::string(e.what()) + "'.  Action aborted.");
        return false;
    }
}

void VezoScript::FollowRename(const std::string& location, const std::string& category,
                              const std::optional<std::string>& recipe,
                              const std::string& newCategory, const std::string& newName) {
    if (!m_programdb)
        return;
    bool followed = false;
    dao::inTransaction(*m_programdb, [&] {
        auto copies = OpenQuery(*m_programdb, "qrytblExperiment");
        for (; !copies->Eof(); copies->MoveNext()) {
            if (text::flag(*copies, "savedscannedscript") ||
                text::field(*copies, "experimentloc") != location ||
                !text::same(text::field(*copies, "project name"), category) ||
                (recipe && !text::same(text::field(*copies, "experiment name"), *recipe)))
                continue;
            copies->Edit();
            copies->Fields()("project name")->SetValue(com::Variant(newCategory));
            if (recipe)
                copies->Fields()("experiment name")->SetValue(com::Variant(newName));
            copies->Update();
            followed = true;
        }
    });
    if (followed && m_c.ExperimentRS)
        m_c.ExperimentRS->Refresh();
}

void VezoScript::clearLocalScripts() {
    dao::inTransaction(*m_programdb, [&] {
        RunQuery(*m_programdb, "qrydelLocalLines");
        RunQuery(*m_programdb, "qrydelLocal");
    });
    if (m_c.ExpListRS)
        m_c.ExpListRS->Refresh();
    if (m_c.ExperimentRS)
        m_c.ExperimentRS->Refresh();
    BuildGrid();
}

} // namespace capture::recipe
