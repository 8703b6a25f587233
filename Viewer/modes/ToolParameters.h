// The "Tool Parameters" form (frmToolParameters): the parameters of the spectrum tool that is
// active in a view, one frame per tool above the common "Result Location" frame, with "&Do It".
// A tool's frame is loaded with the tool's preferences by SetFormMode and saved when the form
// unloads. The form is passive: the tool modes load, place, show, hide and unload it, bind its
// buttons (the click lists below), and the tool engine reads its properties while a tool runs.
//
// One instance per library (toolParameters()), made on first use. The controls' state is plain
// data that the Qt window (Viewer/forms/ToolParametersForm) shows and edits; the window calls the
// control events below, and so do the tests. An unload returns the controls to their design
// state (all tool frames hidden) and keeps ViewerCtl.
#pragma once

#include "Viewer/modes/LibraryForm.h"
#include "platform/chart/EventList.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"
#include "platform/com/WeakRef.h"

#include <cstdint>
#include <string>

namespace viewer {

class ToolParameters : public LibraryForm {
public:
    static constexpr const char* FormName = "frmToolParameters";

    // A frame or a control that can be hidden or disabled.
    struct Shown {
        bool Visible = false;
        bool Enabled = false;
    };
    // A parameter box: its text, whether it is enabled (white) or disabled (grey).
    struct Box {
        std::string Text;
        bool Enabled = true;
    };

    ToolParameters();

    // ---- properties (a put brings its control in line and runs the control's handler) -------
    int16_t UseCaptureValues() const { return m_UseCaptureValues; }
    void setUseCaptureValues(int16_t value);
    int16_t FilterOn() const { return m_FilterOn; }
    void setFilterOn(int16_t value);
    double TrnNearPk() const { return m_TrnNearPk; }
    void setTrnNearPk(double value);
    double TrnFarPk() const { return m_TrnFarPk; }
    void setTrnFarPk(double value);
    int16_t OldName() const { return m_OldName; }
    void setOldName(int16_t value);
    const std::string& RegName() const { return m_RegName; }
    void setRegName(const std::string& value);
    int16_t RemoveOrig() const { return m_RemoveOrig; }
    void setRemoveOrig(int16_t value);
    int16_t RemoveSec() const { return m_RemoveSec; }
    void setRemoveSec(int16_t value);
    int16_t SmoothStyle() const { return m_SmoothStyle; }
    void setSmoothStyle(int16_t value);
    int32_t SmoothPoints() const { return m_SmoothPoints; }
    void setSmoothPoints(int32_t value);
    com::ComPtr<IDispatch> ViewerCtl() const { return m_ViewerCtl.get(); }
    void setViewerCtl(IDispatch* view) { m_ViewerCtl.reset(view); }
    bool EnteringAnotherToolMode() const { return m_EnteringAnotherToolMode; }
    void setEnteringAnotherToolMode(bool yn) { m_EnteringAnotherToolMode = yn; }
    const std::string& FormMode() const { return m_FormMode; }

    // Stores the code and loads that tool's frame and preferences ("ST", "S", "DS", "IS", "SS",
    // "AS"); another code loads nothing. Preference failures reach the caller.
    void SetFormMode(const std::string& code);

    // ---- controls -------------------------------------------------------------------------------
    int32_t Top = 0; // twips
    int32_t Left = 0;
    Shown fmAddMode, fmSubMode, fmInt, fmDiff, fmSmooth, fmSatPrams;
    Shown chkRemSecondaryShown;
    // Options: the selected index, -1 for none.
    int16_t optSatValues = -1; // 1 optCapValues, 0 optToolValues
    int16_t OptLocation = -1;  // 0 "Create new Region Name", 1 "Source Region Name +(code)"
    int16_t optSmooth = -1;    // 0 "Normal", 1 "Savitsky-Golay"
    // Check boxes: 0 unchecked, 1 checked, 2 greyed.
    int16_t chkFilterOn = 0;
    bool chkFilterOnEnabled = true;
    int16_t chkRemSource = 0;
    bool chkRemSourceEnabled = true;
    int16_t chkRemSecondary = 0;
    Box txtNearPk, txtFarPk, txtRegName, txtSmoothPts;
    // The control that has the focus, by name ("txtSmoothPts"), empty for none.
    std::string focus;

    // ---- the buttons' clicks: the modes and the engine bind them -------------------------------
    chart::EventList<> cmdExecute;  // "&Do It"
    chart::EventList<> cmdShift;    // "Shift" of the subtract frame
    chart::EventList<> cmdShiftAdd; // "Shift" of the add frame
    chart::EventList<> cmdScale;    // "Scale" of the subtract frame

    // ---- control events (the window and the tests call these) ----------------------------------
    void optCapValues_Click();
    void optToolValues_Click();
    void chkFilterOn_Click(int16_t value);      // after the user set the check box
    void setTxtNearPk(const std::string& text); // a typed or written text; runs the change
    void setTxtFarPk(const std::string& text);
    void OptLocation_Click(int16_t index);
    void chkRemSource_Click(int16_t value);
    void chkRemSecondary_Click(int16_t value);
    void setTxtRegName(const std::string& text);
    void optSmooth_Click(int16_t index);
    void setTxtSmoothPts(const std::string& text); // the text alone; validated on leaving
    void txtSmoothPts_LostFocus();
    // The user's close box: unloads with EnteringAnotherToolMode as it stands. A failure of the
    // preferences is shown, not raised, and the unload goes on; the viewer's return to zoom mode
    // unloads the form again and drops the instance, which stays alive until this unload ends.
    void closeBox();

protected:
    void Form_Load() override;
    void Form_Unload() override;
    void resetToDesign() override;

private:
    struct Tool;
    static const Tool* toolOf(const std::string& code);
    void HideAllToolFrames();
    void loadPrefs(const Tool& tool);
    void savePrefs(const Tool& tool) const;
    void saveOnUnload();
    void returnToZoom();
    // A transmission box's change: an accepted value goes to the field.
    static void transmissionChanged(const std::string& text, double& field);
    static void setCheck(int16_t& box, int16_t value);

    int16_t m_UseCaptureValues = 0;
    int16_t m_FilterOn = 0;
    double m_TrnNearPk = 0;
    double m_TrnFarPk = 0;
    int16_t m_OldName = 0;
    std::string m_RegName;
    int16_t m_RemoveOrig = 0;
    int16_t m_RemoveSec = 0;
    int16_t m_SmoothStyle = 0;
    int32_t m_SmoothPoints = 0;
    com::WeakRef<IDispatch> m_ViewerCtl;
    bool m_EnteringAnotherToolMode = false;
    std::string m_FormMode;
    bool m_closingByBox = false; // the close box's unload: a failure of the save is shown
};

// The library's one tool parameters form, made on first use; not loaded until a member loads it.
ToolParameters& toolParameters();

} // namespace viewer
