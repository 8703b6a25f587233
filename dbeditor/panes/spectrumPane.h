// spectrumPane (MdbEditor.spectrumPane): the edit pane of one spectrum, shown as a region. Shows
// the rules of SpectrumPaneRules in its widgets and raises their requests as its events for the
// edit control.
#pragma once

#include "dbeditor/panes/PaneControl.h"
#include "dbeditor/panes/SpectrumPaneRules.h"

namespace panes {

class spectrumPane
    : public PaneControl<spectrumPane, _spectrumPane, COCLASS_spectrumPane, __spectrumPane>,
      private SpectrumPaneEvents {
public:
    spectrumPane();

    SpectrumPaneRules& rules() { return m_rules; }

    // _spectrumPane, in slot order.
    // The control's own Initialize (made once with its widget) stays callable beside the pane's.
    using forms::ControlBase::Initialize;
    HRESULT Initialize(_MdbSpectrumDataset** sp, _SpectrumInfo** info) override;
    HRESULT get_Dirty(VARIANT_BOOL* pVal) override;
    HRESULT put_Dirty(VARIANT_BOOL newVal) override;
    HRESULT get_InRaw(VARIANT_BOOL* pVal) override;
    HRESULT get_SpectrumUnit(_MdbSpectrumDataset** pVal) override;
    HRESULT get_Id(LONG* pVal) override;
    HRESULT get_Comment(BSTR* pVal) override;
    HRESULT get_Operator(BSTR* pVal) override;
    HRESULT get_SpectrumName(BSTR* pVal) override;
    HRESULT get_NewSpectrumName(BSTR* pVal) override;
    HRESULT get_NewOperator(BSTR* pVal) override;
    HRESULT get_NewComment(BSTR* pVal) override;
    HRESULT get_NewRegionName(BSTR* pVal) override;
    HRESULT put_Visible(VARIANT_BOOL newVal) override;

private:
    // SpectrumPaneEvents
    void OnDirtyClose() override;
    void OnUpdate() override;
    void OnDelete() override;

    SpectrumPaneRules m_rules;
};

} // namespace panes
