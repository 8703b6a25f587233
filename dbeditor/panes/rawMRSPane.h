// rawMRSPane (MdbEditor.rawMRSPane): the pane of the raw data of an experiment. Shows its
// summary and the notice that nothing can be edited at this level; its edit boxes stay hidden.
// Shows the rules of RawMRSPaneRules in its widgets and raises their requests as its events.
#pragma once

#include "dbeditor/panes/PaneControl.h"
#include "dbeditor/panes/RawMRSPaneRules.h"

namespace panes {

class rawMRSPane : public PaneControl<rawMRSPane, _rawMRSPane, COCLASS_rawMRSPane, __rawMRSPane>,
                   private RawMRSPaneEvents {
public:
    rawMRSPane();

    RawMRSPaneRules& rules() { return m_rules; }

    // _rawMRSPane, in slot order.
    HRESULT get_PropagateToAnalyses(VARIANT_BOOL* pVal) override;
    HRESULT get_RawUnit(_MdbRawDataUnit** pVal) override;
    HRESULT get_DocId(LONG* pVal) override;
    HRESULT get_description(BSTR* pVal) override;
    HRESULT get_Operator(BSTR* pVal) override;
    HRESULT get_MRSDate(DATE* pVal) override;
    HRESULT get_NewMRSDate(DATE* pVal) override;
    HRESULT get_NewOperator(BSTR* pVal) override;
    HRESULT get_NewDescription(BSTR* pVal) override;
    // The control's own Initialize (made once with its widget) stays callable beside the pane's.
    using forms::ControlBase::Initialize;
    HRESULT Initialize(_MRSInfo** info, _MdbRawDataUnit** ru) override;
    HRESULT put_Visible(VARIANT_BOOL newVal) override;

private:
    // RawMRSPaneEvents
    void OnDirtyClose() override;
    void OnUpdate() override;

    RawMRSPaneRules m_rules;
};

} // namespace panes
