/*
 * Assembles the analysis pane as a COM control from a table of widget places, the rules in m_rules
 * and the interface methods around them. Clicks and the loss of the date box's focus go from the
 * widgets to m_rules. Interface calls reach m_rules through helpers such as guarded and getText,
 * and the event methods hand their event to raiseEvent.
 */
#include "dbeditor/panes/analysisPane.h"

namespace panes {

namespace {

// Each row gives name, kind, parent, then left, top, width and height within that parent. Parents
// stand before their children because PaneWidgets looks them up while building. Label and box
// pairs repeat every 720 twips (labels at 2280, 3000, 3720, 4440), and the right button ends at
// 3240 + 2415 = 5655, level with the boxes at 240 + 5415. Handlers find controls by these names,
// so a renamed row silently loses its handler; "frame" is also the name fitFrame and showFrame
// use.
constexpr ControlPlace analysisPlaces[] = {
    {"aback", Widget::Frame, {}, {100, 0, 6200, 6400}},
    {"frame", Widget::CaptionedFrame, "aback", {120, 240, 5940, 5985}, "Analysis Information"},
    {"nodeCaption", Widget::Summary, "frame", {240, 480, 5415, 1575}},
    {"Label1", Widget::Label, "frame", {240, 2280, 5415, 255}, "Change Analysis Name:"},
    {"edtAnalysisName", Widget::Box, "frame", {240, 2520, 5415, 375}},
    {"Label3", Widget::Label, "frame", {240, 3000, 5415, 255}, "Change Analysis Date:"},
    {"edtExperimentDate", Widget::Box, "frame", {240, 3240, 5415, 375}},
    {"Label4", Widget::Label, "frame", {240, 3720, 5415, 255}, "Change Analysis Description:"},
    {"edtMRSDescription", Widget::Box, "frame", {240, 3960, 5415, 375}},
    {"Label2", Widget::Label, "frame", {240, 4440, 5415, 255}, "Change Operator Name To:"},
    {"edtOperator", Widget::Box, "frame", {240, 4680, 5415, 375}},
    {"cmdDelete", Widget::Button, "frame", {240, 5280, 2415, 495}, "Delete Complete Analysis"},
    {"cmdUpdate", Widget::Button, "frame", {3240, 5280, 2415, 495}, "Update"},
};

} // namespace

// The base class is constructed first, so the widgets exist when m_rules receives them. The pane
// also passes itself, as the receiver of the rules' events.
analysisPane::analysisPane() : PaneControl(analysisPlaces), m_rules(widgets(), *this) {
    widgets().whenClicked(analysis::updateButton, [this] { m_rules.UpdateClicked(); });
    widgets().whenClicked(analysis::deleteButton, [this] { m_rules.DeleteClicked(); });
    widgets().whenLeft(analysis::dateBox, [this] { m_rules.dateBoxLeft(); });
    // Last, when the rules and all three handlers are in place.
    start(m_rules);
}

HRESULT analysisPane::Initialize(_AnalysisInfo** info, _MdbDatesetUnit** du) {
    return guarded([&] {
        // Both objects arrive as pointers to pointers; objectArg turns them into the plain
        // pointers the rules take.
        m_rules.Initialize(objectArg(info), objectArg(du));
        return S_OK;
    });
}

HRESULT analysisPane::ClearDirty() {
    return guarded([&] {
        // The lambda itself yields nothing but S_OK; any other result comes from guarded.
        m_rules.ClearDirty();
        return S_OK;
    });
}

HRESULT analysisPane::get_Dirty(VARIANT_BOOL* pVal) {
    // VARIANT_BOOL represents true as -1, so the bool goes through getBool, not getValue.
    return getBool(pVal, [&] { return m_rules.Dirty(); });
}

HRESULT analysisPane::get_DataUnit(_MdbDatesetUnit** pVal) {
    return getObject(pVal, [&] { return m_rules.DataUnit(); });
}

HRESULT analysisPane::get_DocId(LONG* pVal) {
    return getValue(pVal, [&] { return m_rules.DocId(); });
}

HRESULT analysisPane::get_description(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.description(); });
}

HRESULT analysisPane::get_Operator(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.Operator(); });
}

HRESULT analysisPane::get_AnalysisDate(DATE* pVal) {
    return getValue(pVal, [&] { return m_rules.AnalysisDate(); });
}

HRESULT analysisPane::get_NewAnalysisDate(DATE* pVal) {
    return getValue(pVal, [&] { return m_rules.NewAnalysisDate(); });
}

HRESULT analysisPane::get_AnalysisName(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.AnalysisName(); });
}

HRESULT analysisPane::get_NewAnalysisName(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.NewAnalysisName(); });
}

HRESULT analysisPane::get_NewOperator(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.NewOperator(); });
}

HRESULT analysisPane::get_NewDescription(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.NewDescription(); });
}

HRESULT analysisPane::put_Visible(VARIANT_BOOL newVal) {
    return putVisible(m_rules, newVal);
}

void analysisPane::OnDirtyClose() {
    // The lambda returns the raiser's result, which leaves the handling of a failed event to
    // raiseEvent.
    raiseEvent([](auto raiser) { return raiser.OnDirtyClose(); });
}

void analysisPane::OnUpdate() {
    raiseEvent([](auto raiser) { return raiser.OnUpdate(); });
}

void analysisPane::OnDeleteAll() {
    raiseEvent([](auto raiser) { return raiser.OnDeleteAll(); });
}

} // namespace panes
