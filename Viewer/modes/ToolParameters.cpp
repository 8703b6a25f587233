#include "Viewer/modes/ToolParameters.h"

#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/modes/ModeSupport.h"
#include "Viewer/modes/SubtractionMode.h"
#include "Viewer/store/basDeclares.h"
#include "Viewer/toolkit/SpectrumToolPref.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <array>
#include <memory>
#include <optional>

namespace viewer {

namespace {

constexpr int32_t errInvalidPropertyValue = 380; // "Invalid property value"
constexpr int16_t Unchecked = 0;
constexpr int16_t Checked = 1;
constexpr int16_t Greyed = 2;
constexpr int16_t SavitzkyGolay = 1;
constexpr double MinSavitzkyGolayPoints = 8;

constexpr const char* TransmissionRange = "Transmission must be greater than 0 and less than 1.";
constexpr const char* NegativePoints = "Smoothing points must positive";
constexpr const char* TooFewPoints = "When the Savitski-Golay method is selected then the number "
                                     "of points must be 8 or greater.";

// The number a box text reads as (IsNumeric), none for text that is no number; then its leading
// decimal number with a point as the separator (Val).
std::optional<double> boxNumber(const std::string& text) {
    try {
        vb::CDbl(com::Variant(text));
    } catch (const vb::Error&) {
        return std::nullopt;
    }
    return basDeclares::Val(text);
}

void rejected(const char* text) {
    MessageBox(text, "Message", MB_OK | MB_ICONEXCLAMATION);
}

// The instance whose unload returns its viewer to zoom mode: the mode that leaves drops the
// library's instance while that unload still runs, so it is held until the next unload.
std::shared_ptr<ToolParameters>& unloadingInstance() {
    static std::shared_ptr<ToolParameters> instance;
    return instance;
}

} // namespace

// A tool of the form: its mode code, the identifier of its preferences and its frame.
struct ToolParameters::Tool {
    enum Extras { None, Satellite, Smoothing, Secondary };
    const char* code;
    const char* id;
    Shown ToolParameters::*frame;
    Extras extras;
};

const ToolParameters::Tool* ToolParameters::toolOf(const std::string& code) {
    static constexpr std::array<Tool, 6> Tools{{
        {"ST", "SatSub", &ToolParameters::fmSatPrams, Tool::Satellite},
        {"S", "Smooth", &ToolParameters::fmSmooth, Tool::Smoothing},
        {"DS", "Differentiate", &ToolParameters::fmDiff, Tool::None},
        {"IS", "Integrate", &ToolParameters::fmInt, Tool::None},
        {"SS", "Sub", &ToolParameters::fmSubMode, Tool::Secondary},
        {"AS", "Add", &ToolParameters::fmAddMode, Tool::Secondary},
    }};
    for (const Tool& tool : Tools)
        if (code == tool.code)
            return &tool;
    return nullptr;
}

ToolParameters::ToolParameters() : LibraryForm(FormName) {}

// ---- properties -----------------------------------------------------------------------------

void ToolParameters::setUseCaptureValues(int16_t value) {
    Load();
    m_UseCaptureValues = value;
    if (value == 1)
        optCapValues_Click();
    else if (value == 0)
        optToolValues_Click();
    changed();
}

void ToolParameters::setFilterOn(int16_t value) {
    Load();
    m_FilterOn = value;
    chkFilterOn_Click(value);
}

void ToolParameters::setTrnNearPk(double value) {
    Load();
    m_TrnNearPk = value;
    setTxtNearPk(vb::CStr(value));
}

void ToolParameters::setTrnFarPk(double value) {
    Load();
    m_TrnFarPk = value;
    setTxtFarPk(vb::CStr(value));
}

void ToolParameters::setOldName(int16_t value) {
    Load();
    m_OldName = value;
    if (value == 0 || value == 1)
        OptLocation_Click(value);
}

void ToolParameters::setRegName(const std::string& value) {
    Load();
    m_RegName = value;
    setTxtRegName(value);
}

void ToolParameters::setRemoveOrig(int16_t value) {
    Load();
    m_RemoveOrig = value;
    chkRemSource_Click(value);
}

void ToolParameters::setRemoveSec(int16_t value) {
    Load();
    m_RemoveSec = value;
    chkRemSecondary_Click(value);
}

void ToolParameters::setSmoothStyle(int16_t value) {
    Load();
    m_SmoothStyle = value;
    optSmooth_Click(value);
}

void ToolParameters::setSmoothPoints(int32_t value) {
    Load();
    m_SmoothPoints = value;
    setTxtSmoothPts(std::to_string(value));
}

// ---- tools ----------------------------------------------------------------------------------

void ToolParameters::SetFormMode(const std::string& code) {
    Load();
    m_FormMode = code;
    if (const Tool* tool = toolOf(code))
        loadPrefs(*tool);
    changed();
}

void ToolParameters::loadPrefs(const Tool& tool) {
    const auto prefs = com::ComObject<SpectrumToolPref>::create();
    prefs->uploadFromRegistry(tool.id);
    this->*tool.frame = {true, true};
    if (tool.extras == Tool::Secondary)
        chkRemSecondaryShown = {true, true};
    if (tool.extras == Tool::Satellite) {
        setFilterOn(prefs->FilterOn);
        setTrnFarPk(prefs->TranFar);
        setTrnNearPk(prefs->TranNear);
    }
    if (tool.extras == Tool::Smoothing) {
        setSmoothStyle(prefs->SmoothMode);
        setSmoothPoints(prefs->NbrPoints);
    }
    if (tool.extras != Tool::Secondary)
        setUseCaptureValues(prefs->UseCapturePram);
    setRemoveOrig(prefs->RemovePri);
    if (tool.extras == Tool::Secondary)
        setRemoveSec(prefs->RemoveSec);
    setOldName(prefs->OldNameP);
    setRegName(prefs->RegionName);
}

void ToolParameters::savePrefs(const Tool& tool) const {
    const auto prefs = com::ComObject<SpectrumToolPref>::create();
    if (tool.extras == Tool::Satellite) {
        prefs->UseCapturePram = m_UseCaptureValues;
        prefs->FilterOn = m_FilterOn;
        prefs->TranNear = m_TrnNearPk;
        prefs->TranFar = m_TrnFarPk;
    }
    if (tool.extras == Tool::Smoothing) {
        prefs->SmoothMode = m_SmoothStyle;
        prefs->NbrPoints = m_SmoothPoints;
    }
    prefs->OldNameP = m_OldName;
    prefs->RemovePri = m_RemoveOrig;
    if (tool.extras == Tool::Secondary)
        prefs->RemoveSec = m_RemoveSec;
    prefs->RegionName = m_RegName;
    prefs->updateRegistry(tool.id);
}

// ---- controls -------------------------------------------------------------------------------

void ToolParameters::setCheck(int16_t& box, int16_t value) {
    if (value < Unchecked || value > Greyed)
        throw vb::Error(errInvalidPropertyValue);
    box = value;
}

void ToolParameters::optCapValues_Click() {
    optSatValues = 1;
    m_UseCaptureValues = 1;
    chkFilterOnEnabled = false;
    txtFarPk.Enabled = false;
    txtNearPk.Enabled = false;
    changed();
}

void ToolParameters::optToolValues_Click() {
    optSatValues = 0;
    m_UseCaptureValues = 0;
    chkFilterOnEnabled = true;
    txtFarPk.Enabled = txtNearPk.Enabled = chkFilterOn == Checked;
    changed();
}

void ToolParameters::chkFilterOn_Click(int16_t value) {
    setCheck(chkFilterOn, value);
    if (value != Greyed) {
        txtFarPk.Enabled = txtNearPk.Enabled = value == Checked;
        m_FilterOn = value;
    }
    changed();
}

void ToolParameters::transmissionChanged(const std::string& text, double& field) {
    const std::optional<double> value = boxNumber(text);
    if (!value)
        return;
    if (*value >= 0 && *value <= 1)
        field = *value;
    else
        rejected(TransmissionRange);
}

void ToolParameters::setTxtNearPk(const std::string& text) {
    if (text == txtNearPk.Text)
        return;
    txtNearPk.Text = text;
    transmissionChanged(text, m_TrnNearPk);
    changed();
}

void ToolParameters::setTxtFarPk(const std::string& text) {
    if (text == txtFarPk.Text)
        return;
    txtFarPk.Text = text;
    transmissionChanged(text, m_TrnFarPk);
    changed();
}

void ToolParameters::OptLocation_Click(int16_t index) {
    if (index != 0 && index != 1)
        throw vb::Error(vb::errNoSuchControl);
    OptLocation = index;
    m_OldName = index;
    chkRemSourceEnabled = true;
    setRemoveOrig(chkRemSource);
    txtRegName.Enabled = index == 0;
    changed();
}

void ToolParameters::chkRemSource_Click(int16_t value) {
    setCheck(chkRemSource, value);
    m_RemoveOrig = chkRemSource;
    changed();
}

void ToolParameters::chkRemSecondary_Click(int16_t value) {
    setCheck(chkRemSecondary, value);
    m_RemoveSec = chkRemSecondary;
    changed();
}

void ToolParameters::setTxtRegName(const std::string& text) {
    if (text == txtRegName.Text)
        return;
    txtRegName.Text = text;
    m_RegName = text;
    changed();
}

void ToolParameters::optSmooth_Click(int16_t index) {
    if (index != 0 && index != SavitzkyGolay)
        throw vb::Error(vb::errNoSuchControl);
    optSmooth = index;
    m_SmoothStyle = index;
    changed();
}

void ToolParameters::setTxtSmoothPts(const std::string& text) {
    txtSmoothPts.Text = text;
    changed();
}

void ToolParameters::txtSmoothPts_LostFocus() {
    if (focus == "txtSmoothPts")
        focus.clear();
    const std::optional<double> points = boxNumber(txtSmoothPts.Text);
    if (!points)
        return;
    if (*points < 0)
        rejected(NegativePoints);
    else if (*points < MinSavitzkyGolayPoints && m_SmoothStyle == SavitzkyGolay)
        MessageBox(TooFewPoints, "", MB_OK);
    else
        m_SmoothPoints = vb::CLng(*points);
}

// ---- load and unload ------------------------------------------------------------------------

void ToolParameters::HideAllToolFrames() {
    for (Shown* frame : {&fmAddMode, &fmSubMode, &fmInt, &fmDiff, &fmSmooth, &fmSatPrams})
        *frame = {false, false};
    chkRemSecondaryShown = {false, false};
}

void ToolParameters::Form_Load() {
    HideAllToolFrames();
    m_EnteringAnotherToolMode = false;
}

void ToolParameters::saveOnUnload() {
    const Tool* tool = toolOf(m_FormMode);
    if (!tool)
        return;
    try {
        savePrefs(*tool);
    } catch (const std::exception& e) {
        if (!m_closingByBox)
            throw; // the tool mode that unloads shows it
        ShowToolModeError(e, "Form_Unload()");
    }
}

// The viewer clicks its zoom tool: it leaves the tool mode, whose leaving unloads this form
// again (a no-op while this unload runs) and drops the library's instance.
void ToolParameters::returnToZoom() {
    const com::ComPtr<IDispatch> view = m_ViewerCtl.get();
    if (!view)
        return;
    unloadingInstance() = viewerState().toolParameters;
    const com::ComPtr<IDispatch> bar = viewctl::objectOf(viewctl::get(view.get(), "MDocBar"));
    com::ComPtr<IDispatch> zoom = BarTool(bar.get(), "mnuGBand", "mnuZoom");
    viewctl::call(view.get(), "ActiveBar1_Click", zoom.get());
    zoom.reset();
}

void ToolParameters::Form_Unload() {
    if (unloadingInstance().get() != this)
        unloadingInstance().reset();
    saveOnUnload();
    if (m_EnteringAnotherToolMode) {
        m_EnteringAnotherToolMode = false;
        return;
    }
    returnToZoom();
}

void ToolParameters::closeBox() {
    m_closingByBox = true;
    try {
        Unload();
    } catch (const std::exception& e) {
        ShowToolModeError(e, "Form_Unload()");
    }
    m_closingByBox = false;
}

void ToolParameters::resetToDesign() {
    HideAllToolFrames();
    Top = Left = 0;
    optSatValues = OptLocation = optSmooth = -1;
    chkFilterOn = chkRemSource = chkRemSecondary = Unchecked;
    chkFilterOnEnabled = chkRemSourceEnabled = true;
    for (Box* box : {&txtNearPk, &txtFarPk, &txtRegName, &txtSmoothPts})
        *box = Box{};
    focus.clear();
}

ToolParameters& toolParameters() {
    auto& form = viewerState().toolParameters;
    if (!form) {
        if (unloadingInstance() && !unloadingInstance()->loaded())
            unloadingInstance().reset(); // its unload has ended
        form = std::make_shared<ToolParameters>();
    }
    return *form;
}

} // namespace viewer
