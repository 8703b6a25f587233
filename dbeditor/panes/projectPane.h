// projectPane (MdbEditor.projectPane): the edit pane of a project in the project database
// editor. Shows the rules of ProjectPaneRules in its widgets and raises their requests as its
// events for the edit control.
#pragma once

#include "dbeditor/panes/PaneControl.h"
#include "dbeditor/panes/ProjectPaneRules.h"

namespace panes {

class projectPane
    : public PaneControl<projectPane, _projectPane, COCLASS_projectPane, __projectPane>,
      private ProjectPaneEvents {
public:
    projectPane();

    ProjectPaneRules& rules() { return m_rules; }

    // _projectPane, in slot order.
    HRESULT get_currProject(BSTR* pVal) override;
    HRESULT put_currProject(BSTR newVal) override;
    HRESULT put_Visible(VARIANT_BOOL newVal) override;
    HRESULT ClearDirty() override;
    // The control's own Initialize (made once with its widget) stays callable beside the pane's.
    using forms::ControlBase::Initialize;
    HRESULT Initialize(BSTR* description, BSTR* Project) override;
    HRESULT get_ProjectNewName(BSTR* pVal) override;
    HRESULT get_IsDirty(VARIANT_BOOL* pVal) override;
    HRESULT CanClose(VARIANT_BOOL* pVal) override;

private:
    // ProjectPaneEvents
    void OnDeleteAll(const std::string& project) override;
    void OnProjNameChange(const std::string& prevProj, const std::string& newProj) override;
    void OnDirtyClose(const std::string& prevProj, const std::string& newProj) override;

    ProjectPaneRules m_rules;
};

} // namespace panes
