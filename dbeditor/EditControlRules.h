// The rules of the edit control (MdbEditControl): which pane a tree node shows and with what data
// from the editor object (MdbEdit), and, for each request of a pane, the confirmation asked, the
// database operations run and the change reported. The panes only collect input; every decision
// lives here. The control gives the panes, how a pane is shown and how a change is reported.
#pragma once

#include "dbeditor/PaneCreators.h"
#include "dbeditor/interfaces/MdbEditor.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"

#include <functional>
#include <string>

namespace dbeditor {

// The five panes of the control; a pane that is not installed is none and never shown.
struct EditPanes {
    com::ComPtr<_experimentPane> experiment;
    com::ComPtr<_projectPane> project;
    com::ComPtr<_rawMRSPane> rawMRS;
    com::ComPtr<_analysisPane> analysis;
    com::ComPtr<_spectrumPane> spectrum;
};

class EditControlRules {
public:
    using ShowPane = std::function<void(PaneKind)>;
    using Notify = std::function<void(_TPrjBrowseChangeNotification*)>;

    EditControlRules(EditPanes panes, ShowPane showPane, Notify notify);

    void attach(com::ComPtr<_MdbEdit> editor) { m_editor = std::move(editor); }
    bool attached() const { return m_editor != nullptr; }

    // Page activation: fills the pane when the editor object is attached, then shows it. Errors
    // of the editor object and of the pane reach the caller.
    void ActivateProjectPage(const std::string& project);
    void ActivateExperimentPage(_MdbRawDataUnit* ru);
    void ActivateRawMRSPage(_MdbRawDataUnit* ru);
    void ActivateAnalysisPage(_MdbDatesetUnit* du);
    void ActivateSpectrumPage(_MdbSpectrumDataset* sp);

    // The panes' events. Failures are shown as the handler's error message; the forced deletion
    // of a last spectrum and the raw data update report theirs to the caller.
    void projectDeleteAll(const std::string& project);
    void projectNameChange(const std::string& prevProj, const std::string& newProj);
    void projectDirtyClose(const std::string& prevProj, const std::string& newProj);
    void experimentDeleteAll(const std::string& project, const std::string& experiment, LONG docId);
    void experimentUpdate();
    void experimentDirtyClose();
    void rawUpdate();
    void analysisDeleteAll();
    void analysisUpdate();
    void analysisDirtyClose();
    void spectrumDelete();
    void spectrumUpdate();
    void spectrumDirtyClose();

private:
    void notify(KBrowseLevel level, bool isDeletion, const com::Variant& identifier);
    void renameProject(const std::string& prevProj, const std::string& newProj);
    void updateExperiment();
    void updateAnalysis();
    void updateSpectrum();
    void deleteSpectrum(bool inRaw, LONG id, bool force);

    EditPanes m_panes;
    ShowPane m_showPane;
    Notify m_notify;
    com::ComPtr<_MdbEdit> m_editor;
};

} // namespace dbeditor
