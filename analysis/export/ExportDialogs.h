// The rules of the export command's two dialogs, without a window: frmInstrumentInfo (the
// institution and instrument model of the VAMAS header) and frmSourceInfo (the source of the
// export, the regions and the format). The forms show these models and forward their events.
#pragma once

#include <string>

namespace exportcmd {

// The format states: the dialog's result and the command's choice.
inline constexpr const char* StateExit = "exit";
inline constexpr const char* StateVamas = "Vamas";
inline constexpr const char* StateExcel = "Excel";
inline constexpr const char* StateFakedata = "fakedata";

class InstrumentInfoModel {
public:
    // Fills the two boxes; the format state is not used.
    void Pram(const std::string& institution, const std::string& model,
              const std::string& state = {});
    // "exit" after Cancel, else empty.
    std::string cancelstate() const { return m_cancelState; }
    // The texts of the two boxes as last changed.
    void results(std::string& institution, std::string& model) const;

    // The boxes' changes and the Cancel button (cmdNext only closes the form).
    void txtInstitution_Change(const std::string& text) { m_institution = text; }
    void txtModel_Change(const std::string& text) { m_model = text; }
    void cmdCancel_Click() { m_cancelState = StateExit; }

    const std::string& institution() const { return m_institution; }
    const std::string& model() const { return m_model; }

private:
    std::string m_institution;
    std::string m_model;
    std::string m_cancelState;
};

class SourceInfoModel {
public:
    // Fills the three boxes, takes the state as the result until a button replaces it, and
    // enables "Only visible regions".
    void prams(const std::string& state, const std::string& project, const std::string& experiment,
               const std::string& description);
    // The dialog's result: "exit", "Vamas", "Excel" or "fakedata".
    std::string FormatState() const { return m_state; }

    // The format buttons: Cancel, VAMAS, EXCEL and Fakedata.
    void cmdCancel_Click() { m_state = StateExit; }
    void cmdVamas_Click() { m_state = StateVamas; }
    void cmdExcel_Click() { m_state = StateExcel; }
    void cmdFakedata_Click() { m_state = StateFakedata; }

    // The boxes and options as the user leaves them.
    std::string project;     // txtSourcePrj, read-only
    std::string experiment;  // txtSourceExp
    std::string description; // txtSourceDesc
    bool allRegions = true;  // optRegAll(0) selected; false: optRegAll(1)
    bool visibleOnlyEnabled = false;

private:
    std::string m_state = StateExit;
};

} // namespace exportcmd
