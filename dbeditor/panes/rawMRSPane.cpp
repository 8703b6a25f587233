/*
 * Connects the raw data pane's COM interface to RawMRSPaneRules. Initialize hands the rules an
 * info object and a raw data unit, and the getters then read from the rules. The update button,
 * the check box and the date box are wired although the table hides them, so the widget side is
 * complete even where the user sees only the summary and the notice. Both events carry no
 * arguments.
 */
#include "dbeditor/panes/rawMRSPane.h"

namespace panes {

namespace {

// The last field is the visibility. A box without a caption needs {} in the text field so that
// false lands in the one after it. Frame2 covers 2280 to 2280 + 2775 = 5055, the stretch where the
// three hidden label and box pairs lie (2280 to 4455), so showing those rows would put them on top
// of the notice.
constexpr ControlPlace rawPlaces[] = {
    {"Frame1", Widget::Frame, {}, {100, 0, 6200, 6400}},
    {"frame", Widget::CaptionedFrame, "Frame1", {120, 240, 5940, 5985}, "Raw Data Pane"},
    {"nodeCaption", Widget::Summary, "frame", {240, 480, 5415, 1575}},
    {"Frame2", Widget::CaptionedFrame, "frame", {240, 2280, 5415, 2775}},
    {"Text1",
     Widget::Notice,
     "Frame2",
     {10, 120, 5300, 735},
     "No editing functions are available at this level. Go to experiment level or individual "
     "spectrum level.\r\n"},
    {"Label2", Widget::Label, "frame", {240, 2280, 5415, 255}, "Change Operator Name To:", false},
    {"edtOperator", Widget::Box, "frame", {240, 2520, 5415, 375}, {}, false},
    {"Label3", Widget::Label, "frame", {240, 3000, 5415, 255}, "Change Experiment Date:", false},
    {"edtExperimentDate", Widget::Box, "frame", {240, 3240, 5415, 375}, {}, false},
    {"Label4",
     Widget::Label,
     "frame",
     {240, 3840, 5415, 255},
     "Change Experiment Description:",
     false},
    {"edtMRSDescription", Widget::Box, "frame", {240, 4080, 5415, 375}, {}, false},
    {"optionApply",
     Widget::CheckBox,
     "frame",
     {240, 4800, 3375, 375},
     "Apply Changes to all Associated Analyses",
     false},
    {"cmdUpdate", Widget::Button, "frame", {3240, 5280, 2415, 495}, "Update", false},
};

} // namespace

// The handlers are connected before start runs. The check box passes on its new state, and the
// date box reports when it is left, not at each key.
rawMRSPane::rawMRSPane() : PaneControl(rawPlaces), m_rules(widgets(), *this) {
    widgets().whenClicked(rawmrs::updateButton, [this] { m_rules.UpdateClicked(); });
    widgets().whenToggled(rawmrs::applyBox, [this](bool on) { m_rules.applyToggled(on); });
    widgets().whenLeft(rawmrs::dateBox, [this] { m_rules.dateBoxLeft(); });
    start(m_rules);
}

HRESULT rawMRSPane::get_PropagateToAnalyses(VARIANT_BOOL* pVal) {
    return getBool(pVal, [&] { return m_rules.PropagateToAnalyses(); });
}

// Under COM rules the caller releases the unit it receives, so it goes through getObject and not
// getValue.
HRESULT rawMRSPane::get_RawUnit(_MdbRawDataUnit** pVal) {
    return getObject(pVal, [&] { return m_rules.RawUnit(); });
}

HRESULT rawMRSPane::get_DocId(LONG* pVal) {
    return getValue(pVal, [&] { return m_rules.DocId(); });
}

HRESULT rawMRSPane::get_description(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.description(); });
}

HRESULT rawMRSPane::get_Operator(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.Operator(); });
}

HRESULT rawMRSPane::get_MRSDate(DATE* pVal) {
    return getValue(pVal, [&] { return m_rules.MRSDate(); });
}

HRESULT rawMRSPane::get_NewMRSDate(DATE* pVal) {
    return getValue(pVal, [&] { return m_rules.NewMRSDate(); });
}

// Has a value straight after Initialize, before an edit and although its box is hidden.
HRESULT rawMRSPane::get_NewOperator(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.NewOperator(); });
}

HRESULT rawMRSPane::get_NewDescription(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.NewDescription(); });
}

// The info comes first and the unit second; spectrumPane::Initialize takes its info last.
HRESULT rawMRSPane::Initialize(_MRSInfo** info, _MdbRawDataUnit** ru) {
    return guarded([&] {
        m_rules.Initialize(objectArg(info), objectArg(ru));
        return S_OK;
    });
}

HRESULT rawMRSPane::put_Visible(VARIANT_BOOL newVal) {
    return putVisible(m_rules, newVal);
}

void rawMRSPane::OnDirtyClose() {
    raiseEvent([](auto raiser) { return raiser.OnDirtyClose(); });
}

void rawMRSPane::OnUpdate() {
    raiseEvent([](auto raiser) { return raiser.OnUpdate(); });
}

} // namespace panes
