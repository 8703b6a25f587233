/*
 * Runs the one tilt dialog from load to unload and keeps the stage's orientation in step with its
 * two pairs of options. Clicks write strTiltMode at once, while m_opening keeps the value found at
 * loading; OK converts an open table from the one to the other, and Cancel writes m_opening back.
 * Both end in unload, which destroys the object, so a reference from load must not be used after
 * that.
 */
#include "capture/stage/TiltSetupForm.h"

#include "capture/globals/GGlobals.h"
#include "capture/stage/MotionPanel.h"
#include "capture/stage/PositionTableEditor.h"
#include "capture/stage/StageMotors.h"
#include "capture/stage/StageState.h"
#include "capture/stage/StageUnits.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/com/Error.h"
#include "platform/ui/MessageBox.h"

#include <memory>

namespace capture::stage {

namespace {

std::unique_ptr<TiltSetupForm>& instance() {
    static std::unique_ptr<TiltSetupForm> form;
    return form;
}

// Motor steps per revolution of R for the table conversion; 0 when the interface has none.
double stepsPerRevolution() {
    const std::string& type = stage().strInterfaceType;
    if (type == InterfaceHPIB)
        return 25000;
    if (type != Interface6K4)
        return 0;
    LONG resolution = 0;
    com::check(GGlobals::GetMotors()->get_AxisResolution(AxisR, &resolution));
    return resolution;
}

} // namespace

TiltSetupForm::TiltSetupForm() = default;
TiltSetupForm::~TiltSetupForm() = default;

TiltSetupForm& TiltSetupForm::load() {
    if (!instance()) {
        // The constructor is private, so std::make_unique could not call it.
        instance().reset(new TiltSetupForm);
        instance()->Form_Load();
    }
    return *instance();
}

TiltSetupForm* TiltSetupForm::loaded() {
    return instance().get();
}

void TiltSetupForm::Form_Load() {
    m_mark.loaded();
    const std::string& mode = stage().strTiltMode;
    if (mode.empty()) {
        // Only the options are preset; strTiltMode stays empty until one is clicked, and m_opening
        // stays empty, so Cancel puts the empty text back.
        m_left = m_normal = true;
        return;
    }
    m_opening = mode;
    select(mode);
}

void TiltSetupForm::select(const std::string& mode) {
    m_left = m_right = m_normal = m_surface = false;
    if (mode == "TLT1")
        m_left = m_normal = true;
    else if (mode == "TLT2")
        m_left = m_surface = true;
    else if (mode == "TLT3")
        m_right = m_normal = true;
    else if (mode == "TLT4")
        m_right = m_surface = true;
}

void TiltSetupForm::pickSide(bool left) {
    m_left = left;
    m_right = !left;
    // The orientation needs a choice from both pairs; with surface set, a click on the right side
    // gives "TLT4".
    if (m_normal || m_surface)
        stage().strTiltMode = m_left ? (m_normal ? "TLT1" : "TLT2") : (m_normal ? "TLT3" : "TLT4");
    Changed.fire();
}

void TiltSetupForm::pickReference(bool normal) {
    m_normal = normal;
    m_surface = !normal;
    if (m_left || m_right)
        stage().strTiltMode = m_left ? (m_normal ? "TLT1" : "TLT2") : (m_normal ? "TLT3" : "TLT4");
    Changed.fire();
}

void TiltSetupForm::cmbOK_Click() {
    try {
        if (PositionTableEditor::loaded())
            convertTable();
        if (MotionPanel* panel = MotionPanel::loaded())
            panel->UpdatePosBoxText("R");
    } catch (const std::exception& e) {
        MsgBox(e.what());
    }
    unload();
}

void TiltSetupForm::convertTable() {
    MotionPanel* panel = MotionPanel::loaded();
    if (!panel || !com::equalsNoCase(panel->cboRUnitsText(), "tilt"))
        return;
    PositionTableEditor& table = *PositionTableEditor::loaded();
    const std::string& mode = stage().strTiltMode;
    // For "HPIB" this is 25000 / 120 * 20, about 4166.67 steps for 20 degrees of tilt.
    const double k20 = stepsPerRevolution() / 120 * 20;
    // The steps are converted from m_opening, not from orientations clicked in between, since the
    // table is rewritten once, at OK.
    table.ReorientTable(mode, [&](double v) { return ReorientTiltSteps(v, m_opening, mode, k20); });
}

void TiltSetupForm::cmbCancel_Click() {
    stage().strTiltMode = m_opening;
    select(m_opening);
    unload();
}

void TiltSetupForm::unload() {
    // Taken out of instance() first, so handlers of Unloaded already find loaded() null, while the
    // object lives on until this function returns.
    std::unique_ptr<TiltSetupForm> self = std::move(instance());
    m_mark.unloaded();
    Unloaded.fire();
    // self goes here: the dialog is unloaded
}

} // namespace capture::stage
