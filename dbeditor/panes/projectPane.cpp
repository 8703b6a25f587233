/*
 * Connects the project pane's COM interface to ProjectPaneRules, which holds the project name and
 * the dirty state. Calls and button clicks go in to the rules, and their requests come back
 * through the private event overrides. Unlike those of the other panes, each event here carries
 * its names as arguments, so a listener need not ask the pane for them.
 */
#include "dbeditor/panes/projectPane.h"

namespace panes {

namespace {

// Here "frame" is the outer frame and the captioned one is "ProjectFrame", while the other panes
// in this folder use "frame" for the captioned one. Code that looks a widget up by name depends on
// these spellings.
constexpr ControlPlace projectPlaces[] = {
    {"frame", Widget::Frame, {}, {100, 0, 6200, 6400}},
    {"ProjectFrame", Widget::CaptionedFrame, "frame", {120, 240, 5940, 5985}, "Edit Project Name"},
    {"lblSummary", Widget::Summary, "ProjectFrame", {240, 480, 5415, 1575}},
    {"Label1", Widget::Label, "ProjectFrame", {240, 2280, 5415, 255}, "Change Project Name To:"},
    {"edtProjectName", Widget::Box, "ProjectFrame", {240, 2520, 5175, 375}},
    {"Label2",
     Widget::Label,
     "ProjectFrame",
     {240, 3120, 5415, 615},
     "Delete or Update removes or updates the entire Project and all Experiments and  Spectra.  "
     "They can not be recovered."},
    {"Label3",
     Widget::Label,
     "ProjectFrame",
     {240, 3840, 5415, 735},
     "Expand Project tree and select Experiment to modify the Experiment Name or Experiment "
     "Description.  Seperate Operators names can be input for each experiment."},
    {"Label4",
     Widget::Label,
     "ProjectFrame",
     {240, 4680, 5415, 495},
     "Individual Region names can be updated by selecting the Region in the Raw or Analyzed data "
     "sets."},
    {"cmdDelete", Widget::Button, "ProjectFrame", {240, 5280, 2415, 495}, "Delete All "},
    {"cmdChange", Widget::Button, "ProjectFrame", {3240, 5280, 2415, 495}, "Update All"},
};

} // namespace

projectPane::projectPane() : PaneControl(projectPlaces), m_rules(widgets(), *this) {
    widgets().whenClicked(project::updateButton, [this] { m_rules.UpdateAllClicked(); });
    widgets().whenClicked(project::deleteButton, [this] { m_rules.DeleteAllClicked(); });
    start(m_rules);
}

HRESULT projectPane::get_currProject(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.currProject(); });
}

// The BSTR is UTF-16 and the rules work with UTF-8 text, so it is converted on the way in.
HRESULT projectPane::put_currProject(BSTR newVal) {
    return guarded([&] {
        m_rules.setCurrProject(com::toUtf8(newVal));
        return S_OK;
    });
}

// Hiding a dirty pane through this property raises OnDirtyClose, even when the window around it is
// already hidden.
HRESULT projectPane::put_Visible(VARIANT_BOOL newVal) {
    return putVisible(m_rules, newVal);
}

HRESULT projectPane::ClearDirty() {
    return guarded([&] {
        m_rules.ClearDirty();
        return S_OK;
    });
}

HRESULT projectPane::Initialize(BSTR* description, BSTR* Project) {
    return guarded([&] {
        m_rules.Initialize(textArg(description), textArg(Project));
        return S_OK;
    });
}

HRESULT projectPane::get_ProjectNewName(BSTR* pVal) {
    return getText(pVal, [&] { return m_rules.ProjectNewName(); });
}

// VARIANT_TRUE is -1 and not 1, so a bool goes through getBool rather than getValue.
HRESULT projectPane::get_IsDirty(VARIANT_BOOL* pVal) {
    return getBool(pVal, [&] { return m_rules.IsDirty(); });
}

// Answers True for a pane that was just initialized and not typed in.
HRESULT projectPane::CanClose(VARIANT_BOOL* pVal) {
    return getBool(pVal, [&] { return m_rules.CanClose(); });
}

void projectPane::OnDeleteAll(const std::string& project) {
    TextArgument p(project);
    raiseEvent([&](auto raiser) { return raiser.OnDeleteAll(p.ref()); });
}

// Old name first, new name second: after "Steel" is overtyped with "Iron" the event carries Steel,
// Iron. Both TextArgument objects must outlive the raise, since the event gets references to them.
void projectPane::OnProjNameChange(const std::string& prevProj, const std::string& newProj) {
    TextArgument previous(prevProj), next(newProj);
    raiseEvent([&](auto raiser) { return raiser.OnProjNameChange(previous.ref(), next.ref()); });
}

void projectPane::OnDirtyClose(const std::string& prevProj, const std::string& newProj) {
    TextArgument previous(prevProj), next(newProj);
    raiseEvent([&](auto raiser) { return raiser.OnDirtyClose(previous.ref(), next.ref()); });
}

} // namespace panes
