/*
 * Connects the experiment pane's COM interface to ExperimentPaneRules. The base lays out the
 * widgets from the table, the constructor routes both button clicks to the rules, and the
 * interface members forward to that same rules object. Requests travel the other way: the rules
 * call the private event overrides, which raise them as COM events. Only OnDeleteAll carries
 * arguments, so a listener to the other two has to read the new values from the pane's members.
 */
#include "dbeditor/panes/experimentPane.h"

namespace panes {

namespace {

// A row holds name, kind, parent, place and caption, and a parent stands above its children. Label
// and box pairs follow each other in steps of 720 (2280, 3000, 3720, 4440), and the right button
// ends at 3240 + 2415 = 5655, level with the boxes at 240 + 5415.
constexpr ControlPlace experimentPlaces[] = {
    {"framee", Widget::Frame, {}, {100, 240, 6200, 6400}},
    {"frame",
     Widget::CaptionedFrame,
     "framee",
     {120, 240, 5940, 5985},
     "Edit Experiment Information"},
    {"experimentCaption", Widget::Summary, "frame", {240, 480, 5415, 1575}},
    {"Label2",
     Widget::Label,
     "frame",
     {240, 2280, 5415, 255},
     "Change project of this Experiment (moves to or creates a new project):"},
    {"edtProjectOfExperiment", Widget::Box, "frame", {240, 2520, 5415, 375}},
    {"Label3", Widget::Label, "frame", {240, 3000, 5415, 255}, "Change Experiment Name To:"},
    {"edtExperimentName", Widget::Box, "frame", {240, 3240, 5415, 375}},
    {"Label1", Widget::Label, "frame", {240, 3720, 5415, 255}, "Change Experiment Description To:"},
    {"edtDescription", Widget::Box, "frame", {240, 3960, 5415, 375}},
    {"Label4", Widget::Label, "frame", {240, 4440, 5415, 255}, "Change Operator Name To:"},
    {"edtOperator", Widget::Box, "frame", {240, 4680, 5415, 375}},
    {"cmdDeleteExperiment", Widget::Button, "frame", {240, 5280, 2415, 495}, "Delete Experiment"},
    {"cmdUpdateExperiment", Widget::Button, "frame", {3240, 5280, 2415, 495}, "Update Experiment"},
};

} // namespace

// PaneControl is a base and so exists before m_rules, which needs its widgets. start comes last,
// when both clicks are connected.
experimentPane::experimentPane() : PaneControl(experimentPlaces), m_rules(widgets(), *this) {
    widgets().whenClicked(experiment::updateButton, [this] { m_rules.UpdateClicked(); });
    widgets().whenClicked(experiment::deleteButton, [this] { m_rules.DeleteClicked(); });
    start(m_rules);
}

HRESULT experimentPane::put_Visible(VARIANT_BOOL newVal) {
    return putVisible(m_rules, newVal);
}

HRESULT experimentPane::ClearDirty() {
    return guarded([&] {
        m_rules.ClearDirty();
        return S_OK;
    });
}

HRESULT experimentPane::get_DocId(LONG* pVal) {
    return getValue(pVal, [&] { return m_rules.DocId(); });
}

HRESULT experimentPane::get_Project(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.Project(); });
}

HRESULT experimentPane::get_Experiment(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.Experiment(); });
}

HRESULT experimentPane::get_ExperimentDate(DATE* pVal) {
    return getValue(pVal, [&] { return m_rules.ExperimentDate(); });
}

HRESULT experimentPane::get_NewProjectName(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.NewProjectName(); });
}

HRESULT experimentPane::get_NewExperimentName(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.NewExperimentName(); });
}

HRESULT experimentPane::get_ExperimentDescription(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.ExperimentDescription(); });
}

HRESULT experimentPane::get_NewDescription(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.NewDescription(); });
}

HRESULT experimentPane::get_Operator(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.Operator(); });
}

HRESULT experimentPane::get_NewOperator(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.NewOperator(); });
}

// The arguments arrive by reference, so textArg and objectArg unwrap them before the rules see
// them.
HRESULT experimentPane::Initialize(BSTR* summary, _MdbRawDataUnit** ru, BSTR* Operator) {
    return guarded([&] {
        m_rules.Initialize(textArg(summary), objectArg(ru), textArg(Operator));
        return S_OK;
    });
}

void experimentPane::OnDirtyClose() {
    raiseEvent([](auto raiser) { return raiser.OnDirtyClose(); });
}

void experimentPane::OnDeleteAll(const std::string& project, const std::string& experiment,
                                 int32_t docId) {
    // The event takes pointers, so these locals must live until raiseEvent returns. The id is
    // copied because an int32_t pointer need not convert to a LONG pointer. Nothing a listener
    // writes into them is read back.
    TextArgument p(project), e(experiment);
    LONG id = docId;
    raiseEvent([&](auto raiser) { return raiser.OnDeleteAll(p.ref(), e.ref(), &id); });
}

void experimentPane::OnUpdate() {
    raiseEvent([](auto raiser) { return raiser.OnUpdate(); });
}

} // namespace panes
