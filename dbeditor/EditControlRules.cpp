#include "dbeditor/EditControlRules.h"

#include "platform/com/Bstr.h"
#include "platform/com/ByRefArguments.h"
#include "platform/com/Error.h"
#include "platform/com/Property.h"
#include "platform/com/Variant.h"
#include "platform/ui/MessageService.h"
#include "serialize/browse/PrjBrowseChangeNotification.h"

#include <exception>
#include <utility>

namespace dbeditor {

namespace {

constexpr const char* crlf = "\r\n";

// The refusal of MdbEdit.DeleteSpectrum to delete a document's last spectrum unforced.
constexpr HRESULT lastSpectrumRefusal = HRESULT(0x800401F4);

bool isTrue(VARIANT_BOOL value) {
    return value != VARIANT_FALSE;
}

// A Yes/No box with the first button the default; true for Yes only.
bool confirmed(const std::string& text, const std::string& caption, ui::Icon icon) {
    const ui::Question question{caption, text, ui::Buttons::YesNo, icon, ui::DefaultButton::First};
    return ui::service()->ask(question) == ui::Answer::Yes;
}

// An OK box without a title of its own.
void show(const std::string& text, ui::Icon icon = ui::Icon::None) {
    ui::service()->ask(ui::Question{{}, text, ui::Buttons::Ok, icon});
}

// Runs a handler's steps; a failure ends them and shows the message followed by the error's
// description. Steps already carried out stay done.
template <typename F> void reportingFailure(const char* message, F&& steps) {
    try {
        steps();
    } catch (const std::exception& e) {
        com::takeErrorInfo(); // the description is in the exception
        show(message + std::string(e.what()));
    }
}

KBrowseLevel spectrumLevel(bool inRaw) {
    return inRaw ? BL_RawSpectrum : BL_AnalysisSpectrum;
}

} // namespace

EditControlRules::EditControlRules(EditPanes panes, ShowPane showPane, Notify notify)
    : m_panes(std::move(panes)), m_showPane(std::move(showPane)), m_notify(std::move(notify)) {}

// ---- Page activation ---------------------------------------------------------------------------

void EditControlRules::ActivateProjectPage(const std::string& project) {
    if (m_editor && m_panes.project) {
        const com::Bstr name(project);
        com::Bstr summary;
        com::check(m_editor->ProjectSummary(name.get(), &summary));
        com::TextArgument description(summary.str());
        com::TextArgument projectArgument(project);
        com::check(m_panes.project->Initialize(description.ref(), projectArgument.ref()));
    }
    m_showPane(PaneKind::project);
}

void EditControlRules::ActivateExperimentPage(_MdbRawDataUnit* ru) {
    if (m_editor && m_panes.experiment) {
        std::string summary;
        std::string op;
        if (ru) {
            const LONG id = com::read(*ru, &_MdbRawDataUnit::get_ID);
            com::ComPtr<_MRSInfo> info;
            com::check(m_editor->MRSSummary(id, info.put()));
            com::Bstr experimentSummary;
            com::check(m_editor->ExperimentSummary(id, &experimentSummary));
            summary = experimentSummary.str();
            op = com::readText(*info, &_MRSInfo::get_Operator);
        }
        com::TextArgument summaryArgument(summary);
        com::ObjectArgument<_MdbRawDataUnit> unit(ru);
        com::TextArgument opArgument(op);
        com::check(
            m_panes.experiment->Initialize(summaryArgument.ref(), unit.ref(), opArgument.ref()));
    }
    m_showPane(PaneKind::experiment);
}

void EditControlRules::ActivateRawMRSPage(_MdbRawDataUnit* ru) {
    if (m_editor && m_panes.rawMRS) {
        const LONG id = ru ? com::read(*ru, &_MdbRawDataUnit::get_ID) : 0;
        com::ComPtr<_MRSInfo> info;
        com::check(m_editor->MRSSummary(id, info.put()));
        com::ObjectArgument<_MRSInfo> infoArgument(info.get());
        com::ObjectArgument<_MdbRawDataUnit> unit(ru);
        com::check(m_panes.rawMRS->Initialize(infoArgument.ref(), unit.ref()));
    }
    m_showPane(PaneKind::rawMRS);
}

void EditControlRules::ActivateAnalysisPage(_MdbDatesetUnit* du) {
    if (m_editor && m_panes.analysis) {
        com::ObjectArgument<_MdbDatesetUnit> unit(du);
        com::ComPtr<_AnalysisInfo> info;
        com::check(m_editor->AnalysisSummary(unit.ref(), info.put()));
        com::ObjectArgument<_AnalysisInfo> infoArgument(info.get());
        com::check(m_panes.analysis->Initialize(infoArgument.ref(), unit.ref()));
    }
    m_showPane(PaneKind::analysis);
}

void EditControlRules::ActivateSpectrumPage(_MdbSpectrumDataset* sp) {
    if (m_editor && m_panes.spectrum) {
        com::ObjectArgument<_MdbSpectrumDataset> spectrum(sp);
        com::ComPtr<_SpectrumInfo> info;
        com::check(m_editor->SpectrumSummary(spectrum.ref(), info.put()));
        com::ObjectArgument<_SpectrumInfo> infoArgument(info.get());
        com::check(m_panes.spectrum->Initialize(spectrum.ref(), infoArgument.ref()));
    }
    m_showPane(PaneKind::spectrum);
}

// ---- The project pane --------------------------------------------------------------------------

void EditControlRules::projectDeleteAll(const std::string& project) {
    if (!m_editor)
        return;
    const std::string text = "Proceeding will permanently delete all the experiments and data "
                             "under this project (" +
                             project + ")." + crlf + "Proceed?";
    if (!confirmed(text, "Delete Project", ui::Icon::Exclamation))
        return;
    reportingFailure("Error deleting project: ", [&] {
        com::TextArgument name(project);
        com::check(m_editor->DeleteProject(name.ref()));
        notify(BL_Project, true, com::Variant(project));
    });
}

void EditControlRules::projectNameChange(const std::string& prevProj, const std::string& newProj) {
    reportingFailure("Error changing project name: ", [&] { renameProject(prevProj, newProj); });
}

void EditControlRules::projectDirtyClose(const std::string& prevProj, const std::string& newProj) {
    if (confirmed("Do you wish to save the changes you have made to " + prevProj + "?",
                  "Update Project", ui::Icon::Exclamation)) {
        projectNameChange(prevProj, newProj);
        return;
    }
    reportingFailure("Error changing project name: ",
                     [&] { com::check(m_panes.project->ClearDirty()); });
}

// An empty new name is not applied; the pane stays dirty.
void EditControlRules::renameProject(const std::string& prevProj, const std::string& newProj) {
    if (newProj.empty() || !m_editor)
        return;
    com::TextArgument previous(prevProj);
    com::TextArgument next(newProj);
    com::check(m_editor->RenameProject(previous.ref(), next.ref()));
    com::check(m_panes.project->ClearDirty());
    notify(BL_Project, false, com::Variant(newProj));
}

// ---- The experiment pane -----------------------------------------------------------------------

// A pane that shows no experiment (filled without a raw unit) still holds the identifier of the
// one it showed before: its delete request is not carried out.
void EditControlRules::experimentDeleteAll(const std::string& project,
                                           const std::string& experiment, LONG docId) {
    if (project.empty() && experiment.empty())
        return;
    reportingFailure("Error deleting experiment: ", [&] {
        if (!m_editor)
            return;
        LONG id = docId;
        com::check(m_editor->DeleteExperiment(&id));
        notify(BL_Experiment, true, com::Variant(docId));
    });
}

void EditControlRules::experimentUpdate() {
    reportingFailure("Error updating experiment: ", [&] { updateExperiment(); });
}

void EditControlRules::experimentDirtyClose() {
    auto& pane = *m_panes.experiment;
    if (confirmed("Do you wish to save the changes you have made to experiment" +
                      com::readText(pane, &_experimentPane::get_Experiment) + "?",
                  "Update Experiment", ui::Icon::Exclamation)) {
        experimentUpdate();
        return;
    }
    reportingFailure("Error updating experiment: ", [&] { com::check(pane.ClearDirty()); });
}

void EditControlRules::updateExperiment() {
    auto& pane = *m_panes.experiment;
    const std::string newExperiment = com::readText(pane, &_experimentPane::get_NewExperimentName);
    if (newExperiment.empty()) {
        show("Invalid Experiment Name", ui::Icon::Stop);
        return;
    }
    const std::string newProject = com::readText(pane, &_experimentPane::get_NewProjectName);
    if (newProject.empty()) {
        show("Invalid Project Name", ui::Icon::Stop);
        return;
    }
    if (!m_editor)
        return;
    LONG docId = com::read(pane, &_experimentPane::get_DocId);
    bool changed = false;
    if (newExperiment != com::readText(pane, &_experimentPane::get_Experiment)) {
        com::TextArgument name(newExperiment);
        com::check(m_editor->renameExperiment(&docId, name.ref()));
        changed = true;
    }
    if (newProject != com::readText(pane, &_experimentPane::get_Project)) {
        com::TextArgument name(newProject);
        com::Variant ignored;
        com::check(m_editor->renameProjectNameofExperiment(&docId, name.ref(), &ignored));
        changed = true;
    }
    const std::string newOperator = com::readText(pane, &_experimentPane::get_NewOperator);
    const std::string newDescription = com::readText(pane, &_experimentPane::get_NewDescription);
    if (newOperator != com::readText(pane, &_experimentPane::get_Operator) ||
        newDescription != com::readText(pane, &_experimentPane::get_ExperimentDescription)) {
        com::TextArgument description(newDescription);
        com::TextArgument op(newOperator);
        DATE date = com::read(pane, &_experimentPane::get_ExperimentDate);
        VARIANT_BOOL done = VARIANT_FALSE;
        com::check(m_editor->ModifyRawMRSData(docId, description.ref(), op.ref(), &date, &done));
        com::check(
            m_editor->ModifyAnalysesOfDocument(docId, description.ref(), op.ref(), &date, &done));
        changed = true;
    }
    if (!changed)
        return;
    com::check(pane.ClearDirty());
    notify(BL_Experiment, false, com::Variant(docId));
}

// ---- The raw data pane -------------------------------------------------------------------------

void EditControlRules::rawUpdate() {
    if (!m_editor)
        return;
    auto& pane = *m_panes.rawMRS;
    DATE date = com::read(pane, &_rawMRSPane::get_NewMRSDate);
    com::TextArgument description(com::readText(pane, &_rawMRSPane::get_NewDescription));
    com::TextArgument op(com::readText(pane, &_rawMRSPane::get_NewOperator));
    const LONG docId = com::read(pane, &_rawMRSPane::get_DocId);
    VARIANT_BOOL done = VARIANT_FALSE;
    com::check(m_editor->ModifyRawMRSData(docId, description.ref(), op.ref(), &date, &done));
    if (isTrue(com::read(pane, &_rawMRSPane::get_PropagateToAnalyses))) {
        const auto unit = com::readObject(pane, &_rawMRSPane::get_RawUnit);
        const auto children = com::readObject(*unit, &_MdbRawDataUnit::get_Children);
        const LONG count = com::read(*children, &_MdbDatasetUnitCollection::get_Count);
        for (LONG i = 1; i <= count; ++i) {
            com::ComPtr<_MdbDatesetUnit> analysis;
            com::check(children->get_Item(com::Variant(i), analysis.put()));
            const LONG id = com::read(*analysis, &_MdbDatesetUnit::get_ID);
            com::check(m_editor->ModifyAnalysisData(id, description.ref(), op.ref(), &date, &done));
        }
    }
    notify(BL_Raw, false, com::Variant(docId));
}

// ---- The analysis pane -------------------------------------------------------------------------

void EditControlRules::analysisDeleteAll() {
    reportingFailure("Error deleting analysis: ", [&] {
        if (!m_editor)
            return;
        const LONG docId = com::read(*m_panes.analysis, &_analysisPane::get_DocId);
        VARIANT_BOOL done = VARIANT_FALSE;
        com::check(m_editor->DeleteAnalysis(com::Variant(docId), &done));
        notify(BL_Analysis, true, com::Variant(docId));
    });
}

void EditControlRules::analysisUpdate() {
    reportingFailure("Error updating analysis: ", [&] { updateAnalysis(); });
}

void EditControlRules::analysisDirtyClose() {
    if (confirmed("Do you wish to save the changes you have made ?", "Update Analysis",
                  ui::Icon::Exclamation)) {
        analysisUpdate();
        return;
    }
    reportingFailure("Error updating analysis: ",
                     [&] { com::check(m_panes.analysis->ClearDirty()); });
}

// The name is written also when it is unchanged.
void EditControlRules::updateAnalysis() {
    auto& pane = *m_panes.analysis;
    if (!m_editor || !isTrue(com::read(pane, &_analysisPane::get_Dirty)))
        return;
    const LONG docId = com::read(pane, &_analysisPane::get_DocId);
    const com::Bstr name(com::readText(pane, &_analysisPane::get_NewAnalysisName));
    VARIANT_BOOL done = VARIANT_FALSE;
    com::check(m_editor->RenameAnalysis(com::Variant(docId), name.get(), &done));
    com::TextArgument description(com::readText(pane, &_analysisPane::get_NewDescription));
    com::TextArgument op(com::readText(pane, &_analysisPane::get_NewOperator));
    DATE date = com::read(pane, &_analysisPane::get_NewAnalysisDate);
    com::check(m_editor->ModifyAnalysisData(docId, description.ref(), op.ref(), &date, &done));
    com::check(pane.ClearDirty());
    notify(BL_Analysis, false, com::Variant(docId));
}

// ---- The spectrum pane -------------------------------------------------------------------------

void EditControlRules::spectrumDelete() {
    auto& pane = *m_panes.spectrum;
    bool inRaw = false;
    LONG id = 0;
    try {
        inRaw = isTrue(com::read(pane, &_spectrumPane::get_InRaw));
        id = com::read(pane, &_spectrumPane::get_Id);
        deleteSpectrum(inRaw, id, false);
        return;
    } catch (const com::Error& e) {
        com::takeErrorInfo();
        if (e.hr() != lastSpectrumRefusal) {
            show("Error Deleting Spectrum:" + std::string(crlf) + e.what());
            return;
        }
        if (!confirmed(e.what() + std::string(crlf) + "Continue?", {}, ui::Icon::Question))
            return;
    } catch (const std::exception& e) {
        show("Error Deleting Spectrum:" + std::string(crlf) + e.what());
        return;
    }
    deleteSpectrum(inRaw, id, true); // its failure goes to the caller
}

void EditControlRules::deleteSpectrum(bool inRaw, LONG id, bool force) {
    if (m_editor) {
        VARIANT_BOOL raw = toVariantBool(inRaw);
        VARIANT_BOOL forced = toVariantBool(force);
        LONG spectrum = id;
        com::check(m_editor->DeleteSpectrum(&raw, &spectrum, &forced));
    }
    com::check(m_panes.spectrum->put_Dirty(VARIANT_FALSE));
    notify(spectrumLevel(inRaw), true, com::Variant(id));
}

void EditControlRules::spectrumUpdate() {
    reportingFailure("Error modifying spectrum: ", [&] { updateSpectrum(); });
}

void EditControlRules::spectrumDirtyClose() {
    if (confirmed("Do you wish to save the changes you have made ?", "Update Spectrum Data",
                  ui::Icon::Exclamation)) {
        spectrumUpdate();
        return;
    }
    reportingFailure("Error modifying spectrum: ",
                     [&] { com::check(m_panes.spectrum->put_Dirty(VARIANT_FALSE)); });
}

// The name box's text is written as both the spectrum's name and its region.
void EditControlRules::updateSpectrum() {
    auto& pane = *m_panes.spectrum;
    if (!m_editor || !isTrue(com::read(pane, &_spectrumPane::get_Dirty)))
        return;
    VARIANT_BOOL inRaw = com::read(pane, &_spectrumPane::get_InRaw);
    LONG id = com::read(pane, &_spectrumPane::get_Id);
    const std::string name = com::readText(pane, &_spectrumPane::get_NewSpectrumName);
    com::TextArgument spectrumName(name);
    com::TextArgument regionName(name);
    com::TextArgument comment(com::readText(pane, &_spectrumPane::get_NewComment));
    com::TextArgument op(com::readText(pane, &_spectrumPane::get_NewOperator));
    com::check(m_editor->ModifySpectrumInfo(&inRaw, &id, spectrumName.ref(), regionName.ref(),
                                            comment.ref(), op.ref()));
    com::check(pane.put_Dirty(VARIANT_FALSE));
    notify(spectrumLevel(isTrue(inRaw)), false, com::Variant(id));
}

// ---- Change notification -----------------------------------------------------------------------

void EditControlRules::notify(KBrowseLevel level, bool isDeletion, const com::Variant& identifier) {
    const auto change = com::ComObject<TPrjBrowseChangeNotification>::create();
    com::Variant ignored;
    com::check(change->Initialize(level, toVariantBool(isDeletion), identifier, &ignored));
    m_notify(change.get());
}

} // namespace dbeditor
