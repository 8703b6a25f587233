// The main window's project database, through the project room (capture/project): opening one,
// the tree of its recipes and saved experiments, the removal of a saved experiment and the
// restore of an interrupted acquisition. The database is never switched under a running
// acquisition.
#include "capture/globals/RunState.h"
#include "capture/main/MoldedMain.h"
#include "capture/run/ExecutorSupport.h"
#include "platform/com/Dispatch.h"
#include "platform/ui/MessageBox.h"

namespace capture::main {

using run::support::call;
using run::support::put;

void MoldedMain::LoadProject(const std::string& path) {
    if (!m_project || path.empty() || path == m_project->CurrentProject())
        return;
    if (RunActive() || m_script.inscan) {
        MsgBox("The project database cannot be changed while a recipe runs.  Stop the run first.");
        return;
    }
    if (m_project->LoadProject(path)) {
        put(ViewControl().get(), "dbpath", com::Variant(path));
        FillList();
    }
}

std::string MoldedMain::CurrentProject() const {
    return m_project ? m_project->CurrentProject() : std::string();
}

std::shared_ptr<dao::Database> MoldedMain::ProjectDb() const {
    return m_project ? m_project->ProjectDb() : nullptr;
}

void MoldedMain::FillList() {
    if (m_tree)
        m_tree->FillList();
}

void MoldedMain::SetTreeProject(const std::string& saved, const std::string& project,
                                const std::string& recipe) {
    if (m_tree)
        m_tree->SetTreeProject(saved, project, recipe);
}

void MoldedMain::DeleteSavedExperiment(const std::string& project, const std::string& experiment) {
    if (m_project && m_project->IsOpen())
        m_project->DeleteSavedExperiment(project, experiment);
}

void MoldedMain::OfferRestore() {
    project::RestoreInterruptedAcquisition(m_startup.programFolder);
}

std::optional<std::string> MoldedMain::SelectedProjectName() const {
    return m_tree ? m_tree->SelectedGroupName() : std::nullopt;
}

void MoldedMain::SetTreeEnabled(bool enabled) {
    m_treeEnabled = enabled;
}

int32_t MoldedMain::TreeNodeCount() const {
    return m_tree ? int32_t(m_tree->Nodes().size()) : 0;
}

void MoldedMain::SelectFirstTreeNode() {
    if (m_tree && !m_tree->Nodes().empty())
        m_tree->Select(0);
}

bool MoldedMain::ExperimentViewChosen() const {
    return m_tree && m_tree->View() == project::TreeKind::Experiment;
}

void MoldedMain::ChooseRecipeView() {
    if (m_tree)
        m_tree->ChooseView(project::TreeKind::Recipe);
}

void MoldedMain::SetRecipeDatabase(const std::shared_ptr<dao::Database>& db) {
    m_script.SetRemoteDB(db);
}

void MoldedMain::SetDocumentDataDir(const std::string& path) {
    put(DocumentControl().get(), "DefaultDataDir", com::Variant(path));
}

void MoldedMain::RecipeRenamed(const std::string& dbPath, const std::string& category,
                               const std::string& oldName, const std::string& newName) {
    m_script.FollowRename(dbPath, category, oldName, category, newName);
    showRecipeFields();
}

void MoldedMain::CategoryRenamed(const std::string& dbPath, const std::string& oldCategory,
                                 const std::string& newCategory) {
    m_script.FollowRename(dbPath, oldCategory, std::nullopt, newCategory, {});
    showRecipeFields();
}

void MoldedMain::LoadNewScript(const std::string& dbPath, const com::Variant& category,
                               const com::Variant& recipe, bool experimentView) {
    StateEng("LoadNewScript", com::Variant(dbPath), category, recipe, com::Variant(experimentView));
}

void MoldedMain::SaveDocumentInPlace() {
    call(ViewControl().get(), "SaveCDocINPlace", {com::Variant(false)});
}

void MoldedMain::CloseDocument() {
    call(DocumentControl().get(), "CloseDoc");
}

bool MoldedMain::RunActive() const {
    // A recipe, an etch or an accumulation holds the instrument.
    return ProjectWindowHost::RunActive() || m_script.inscan ||
           const_cast<run::Executor&>(m_executor).EtchTimer().Enabled();
}

} // namespace capture::main
