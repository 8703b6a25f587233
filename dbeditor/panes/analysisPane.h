// analysisPane (MdbEditor.analysisPane): the edit pane of an analysis. Shows the rules of
// AnalysisPaneRules in its widgets and raises their requests as its events for the edit control.
#pragma once

#include "dbeditor/panes/AnalysisPaneRules.h"
#include "dbeditor/panes/PaneControl.h"

namespace panes {

class analysisPane
    : public PaneControl<analysisPane, _analysisPane, COCLASS_analysisPane, __analysisPane>,
      private AnalysisPaneEvents {
public:
    analysisPane();

    AnalysisPaneRules& rules() { return m_rules; }

    // _analysisPane, in slot order.
    // The control's own Initialize (made once with its widget) stays callable beside the pane's.
    using forms::ControlBase::Initialize;
    HRESULT Initialize(_AnalysisInfo** info, _MdbDatesetUnit** du) override;
    HRESULT ClearDirty() override;
    HRESULT get_Dirty(VARIANT_BOOL* pVal) override;
    HRESULT get_DataUnit(_MdbDatesetUnit** pVal) override;
    HRESULT get_DocId(LONG* pVal) override;
    HRESULT get_description(BSTR* pVal) override;
    HRESULT get_Operator(BSTR* pVal) override;
    HRESULT get_AnalysisDate(DATE* pVal) override;
    HRESULT get_NewAnalysisDate(DATE* pVal) override;
    HRESULT get_AnalysisName(BSTR* pVal) override;
    HRESULT get_NewAnalysisName(BSTR* pVal) override;
    HRESULT get_NewOperator(BSTR* pVal) override;
    HRESULT get_NewDescription(BSTR* pVal) override;
    HRESULT put_Visible(VARIANT_BOOL newVal) override;

private:
    // AnalysisPaneEvents
    void OnDirtyClose() override;
    void OnUpdate() override;
    void OnDeleteAll() override;

    AnalysisPaneRules m_rules;
};

} // namespace panes
