// The rules of experimentPane, the edit pane of an experiment (one raw document): its summary,
// the boxes of its project, name, description and operator, "Delete Experiment" and "Update
// Experiment", and the requests it raises for the edit control.
#pragma once

#include "dbeditor/panes/PaneRules.h"
#include "serialize/interfaces/VDataSer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace panes {

namespace experiment {
inline constexpr std::string_view summary = "experimentCaption";
inline constexpr std::string_view projectBox = "edtProjectOfExperiment";
inline constexpr std::string_view nameBox = "edtExperimentName";
inline constexpr std::string_view descriptionBox = "edtDescription";
inline constexpr std::string_view operatorBox = "edtOperator";
inline constexpr std::string_view deleteButton = "cmdDeleteExperiment";
inline constexpr std::string_view updateButton = "cmdUpdateExperiment";
} // namespace experiment

class ExperimentPaneEvents {
public:
    virtual void OnDirtyClose() = 0;
    virtual void OnDeleteAll(const std::string& project, const std::string& experiment,
                             int32_t docId) = 0;
    virtual void OnUpdate() = 0;

protected:
    ~ExperimentPaneEvents() = default;
};

class ExperimentPaneRules : public PaneRules {
public:
    // Holds no experiment: "Delete Experiment" and "Update Experiment" disabled.
    ExperimentPaneRules(PaneView& view, ExperimentPaneEvents& events);

    void ClearDirty() { setDirty(false); }
    int32_t DocId() const { return m_docId; }
    const std::string& Project() const { return m_project; }
    const std::string& Experiment() const { return m_experiment; }
    DATE ExperimentDate() const { return m_date; }
    std::string NewProjectName() const { return text(experiment::projectBox); }
    std::string NewExperimentName() const { return text(experiment::nameBox); }
    const std::string& ExperimentDescription() const { return m_description; }
    std::string NewDescription() const { return text(experiment::descriptionBox); }
    const std::string& Operator() const { return m_operator; }
    std::string NewOperator() const { return text(experiment::operatorBox); }
    // Asks about unsaved input first. Without a raw document the boxes are emptied and disabled
    // and the pane holds no experiment; the summary and DocId keep their values.
    void Initialize(const std::string& summary, _MdbRawDataUnit* ru, const std::string& op);
    // Whether the pane shows an experiment.
    bool holdsExperiment() const { return m_holdsExperiment; }

    // "Update Experiment": OnUpdate when dirty. "Delete Experiment": OnDeleteAll without regard
    // to the flag, and nothing while no experiment is shown, so that a blank pane never deletes
    // the experiment shown before it.
    void UpdateClicked();
    void DeleteClicked();

protected:
    void raiseDirtyClose() override { m_events.OnDirtyClose(); }

private:
    void loadNone();
    void load(const std::string& summary, _MdbRawDataUnit& ru, const std::string& op);

    ExperimentPaneEvents& m_events;
    int32_t m_docId = 0;
    std::string m_project;
    std::string m_experiment;
    std::string m_description;
    std::string m_operator;
    DATE m_date{};
    bool m_holdsExperiment = false;
};

} // namespace panes
