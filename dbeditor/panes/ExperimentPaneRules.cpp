/*
 * Switches the pane between showing an experiment and being blank, and raises its update and
 * delete requests. Initialize picks load or loadNone, and both set m_holdsExperiment, which
 * governs the delete button and DeleteClicked.
 */
#include "dbeditor/panes/ExperimentPaneRules.h"

#include <utility>

namespace panes {

namespace {

constexpr std::string_view boxes[] = {experiment::projectBox, experiment::nameBox,
                                      experiment::descriptionBox, experiment::operatorBox};

} // namespace

ExperimentPaneRules::ExperimentPaneRules(PaneView& view, ExperimentPaneEvents& events)
    : PaneRules(view, experiment::updateButton, true), m_events(events) {
    view.setEnabled(experiment::updateButton, false);
    view.setEnabled(experiment::deleteButton, false);
}

void ExperimentPaneRules::Initialize(const std::string& summary, _MdbRawDataUnit* ru,
                                     const std::string& op) {
    // Asks while the boxes and members still describe the previous experiment.
    askAboutUnsavedInput();
    if (ru)
        load(summary, *ru, op);
    else
        loadNone();
    view().setEnabled(experiment::deleteButton, m_holdsExperiment);
    ClearDirty();
}

void ExperimentPaneRules::UpdateClicked() {
    // The flag is not cleared here; it stays set until ClearDirty is called.
    if (dirty())
        m_events.OnUpdate();
}

void ExperimentPaneRules::DeleteClicked() {
    // The check is needed because loadNone keeps m_docId, which still names the experiment shown
    // before.
    if (m_holdsExperiment)
        m_events.OnDeleteAll(m_project, m_experiment, m_docId);
}

void ExperimentPaneRules::loadNone() {
    for (const auto box : boxes)
        fillSelected(box, {}, false);
    m_experiment.clear();
    m_project.clear();
    m_operator.clear();
    m_description.clear();
    m_date = 0;
    m_holdsExperiment = false;
}

void ExperimentPaneRules::load(const std::string& summary, _MdbRawDataUnit& ru,
                               const std::string& op) {
    // All getters run before the first box or member changes, so an error leaves the old
    // experiment whole.
    std::string project = textOf(ru, &_MdbRawDataUnit::get_Project);
    std::string name = textOf(ru, &_MdbRawDataUnit::get_Experiment);
    std::string description = textOf(ru, &_MdbRawDataUnit::get_comment);
    DATE date{};
    com::check(ru.get_expDate(&date));
    LONG docId = 0;
    com::check(ru.get_ID(&docId));
    view().setText(experiment::summary, summary);
    fillSelected(experiment::projectBox, project);
    fillSelected(experiment::nameBox, name);
    fillSelected(experiment::operatorBox, op);
    fillSelected(experiment::descriptionBox, description);
    m_project = std::move(project);
    m_experiment = std::move(name);
    m_description = std::move(description);
    m_operator = op;
    m_date = date;
    m_docId = docId;
    m_holdsExperiment = true;
}

} // namespace panes
