// The rules of projectPane, the edit pane of a project: the summary, the box of the project's
// new name, "Delete All " and "Update All", and the requests it raises for the edit control.
#pragma once

#include "dbeditor/panes/PaneRules.h"

#include <string>
#include <string_view>

namespace panes {

namespace project {
inline constexpr std::string_view summary = "lblSummary";
inline constexpr std::string_view nameBox = "edtProjectName";
inline constexpr std::string_view deleteButton = "cmdDelete";
inline constexpr std::string_view updateButton = "cmdChange";
} // namespace project

// The events of the pane, in the order of their numbers.
class ProjectPaneEvents {
public:
    virtual void OnDeleteAll(const std::string& project) = 0;
    virtual void OnProjNameChange(const std::string& prevProj, const std::string& newProj) = 0;
    virtual void OnDirtyClose(const std::string& prevProj, const std::string& newProj) = 0;

protected:
    ~ProjectPaneEvents() = default;
};

class ProjectPaneRules : public PaneRules {
public:
    // Both buttons disabled, the flag clear.
    ProjectPaneRules(PaneView& view, ProjectPaneEvents& events);

    // The project as loaded.
    const std::string& currProject() const { return m_currProject; }
    void setCurrProject(const std::string& project) { m_currProject = project; }
    void ClearDirty() { setDirty(false); }
    // Asks about unsaved input first, then loads the summary and the name.
    void Initialize(const std::string& description, const std::string& project);
    std::string ProjectNewName() const { return text(project::nameBox); }
    bool IsDirty() const { return dirty(); }
    bool CanClose() const { return !dirty(); }

    // "Update All", without regard to the flag; "Delete All ".
    void UpdateAllClicked();
    void DeleteAllClicked();

protected:
    // Typing sets the flag; "Update All" follows whether the box holds a name.
    void boxChanged(std::string_view box, const std::string& text) override;
    void raiseDirtyClose() override;

private:
    ProjectPaneEvents& m_events;
    std::string m_currProject;
};

} // namespace panes
