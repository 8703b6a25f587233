// experimentPane: the edit pane of an experiment (one raw document), private to the editor
// library. Shows the rules of ExperimentPaneRules in its widgets and raises their requests as
// its events for the edit control.
#pragma once

#include "dbeditor/panes/ExperimentPaneRules.h"
#include "dbeditor/panes/PaneControl.h"

namespace panes {

class experimentPane
    : public PaneControl<experimentPane, _experimentPane, COCLASS_experimentPane, __experimentPane>,
      private ExperimentPaneEvents {
public:
    experimentPane();

    ExperimentPaneRules& rules() { return m_rules; }

    // _experimentPane, in slot order.
    HRESULT put_Visible(VARIANT_BOOL newVal) override;
    HRESULT ClearDirty() override;
    HRESULT get_DocId(LONG* pVal) override;
    HRESULT get_Project(BSTR* pVal) override;
    HRESULT get_Experiment(BSTR* pVal) override;
    HRESULT get_ExperimentDate(DATE* pVal) override;
    HRESULT get_NewProjectName(BSTR* pVal) override;
    HRESULT get_NewExperimentName(BSTR* pVal) override;
    HRESULT get_ExperimentDescription(BSTR* pVal) override;
    HRESULT get_NewDescription(BSTR* pVal) override;
    HRESULT get_Operator(BSTR* pVal) override;
    HRESULT get_NewOperator(BSTR* pVal) override;
    // The control's own Initialize (made once with its widget) stays callable beside the pane's.
    using forms::ControlBase::Initialize;
    HRESULT Initialize(BSTR* summary, _MdbRawDataUnit** ru, BSTR* Operator) override;

private:
    // ExperimentPaneEvents
    void OnDirtyClose() override;
    void OnDeleteAll(const std::string& project, const std::string& experiment,
                     int32_t docId) override;
    void OnUpdate() override;

    ExperimentPaneRules m_rules;
};

} // namespace panes
