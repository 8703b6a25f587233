/*
 * Keeps the loaded project name beside the one in the box, so that a rename or dirty close can
 * report both. Initialize replaces the loaded name only after asking about unsaved input.
 */
#include "dbeditor/panes/ProjectPaneRules.h"

namespace panes {

ProjectPaneRules::ProjectPaneRules(PaneView& view, ProjectPaneEvents& events)
    : PaneRules(view, project::updateButton, true), m_events(events) {
    view.setEnabled(project::deleteButton, false);
    view.setEnabled(project::updateButton, false);
}

void ProjectPaneRules::Initialize(const std::string& description, const std::string& project) {
    askAboutUnsavedInput();
    view().setText(project::summary, description);
    fillSelected(project::nameBox, project);
    m_currProject = project;
    ClearDirty();
    view().setEnabled(project::deleteButton, true);
}

// Leaves the flag as it is; ClearDirty or the next Initialize resets it.
void ProjectPaneRules::UpdateAllClicked() {
    m_events.OnProjNameChange(m_currProject, ProjectNewName());
}

void ProjectPaneRules::DeleteAllClicked() {
    m_events.OnDeleteAll(m_currProject);
}

void ProjectPaneRules::boxChanged(std::string_view, const std::string& text) {
    // Sets the flag alone because the button follows the text: an emptied box leaves the pane
    // dirty with the button disabled.
    setFlag(true);
    view().setEnabled(project::updateButton, !text.empty());
}

void ProjectPaneRules::raiseDirtyClose() {
    m_events.OnDirtyClose(m_currProject, ProjectNewName());
}

} // namespace panes
