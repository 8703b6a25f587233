// How a calibration tab of the set-up form is plugged in. The form has five pages in a fixed
// order ("Acquisition", "Configuration", "DetectorWidth", "DAC", "V1 Curves"); the last three are
// filled by the calibration library through this interface. The server creates the form with a
// factory that makes the tabs (VtSetup/CalibrationPlugin.h): each tab is made once, after the
// form's own members and before FormCreate, holds a reference to the form for its whole life and
// is destroyed before the form's own members go.
//
// A tab owns its controls (FormControls.h, workbooks, charts) and describes its page with a
// PageLayout; the window shows whatever the layout names. It reaches the form's state, control
// panel, acquisition and configurator through the form's public members (ControlForm.h).
#pragma once

#include "VtSetup/FormControls.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vtsetup {

class TSpControllerForm;

// The pages of the form, in their order.
enum class SetupPage {
    Acquisition = 0,
    Configuration = 1,
    DetectorWidth = 2,
    Dac = 3,
    V1Curves = 4
};
inline constexpr int SetupPageCount = 5;

class CalibrationTab {
public:
    virtual ~CalibrationTab() = default;

    // Which of the three calibration pages it fills: DetectorWidth, Dac or V1Curves.
    virtual SetupPage page() const = 0;
    // The page's contents. DetectorWidth and DAC name an AcquisitionChartSlot where the shared
    // chart Chart1 is shown while the page is current.
    virtual const PageLayout& layout() const = 0;

    // The form was given a controller whose driver is connected (SetController, after the
    // control panel is filled): the V1 tab loads its sheet here.
    virtual void controllerAttached() {}
    // The tab is left: false refuses the change (the V1 test shows its warning itself).
    virtual bool canLeave() { return true; }
    // The form returns to idle (the end of every procedure): a tab puts its Start button back.
    virtual void returnToIdle() {}
    // The form is about to close (FormClose, before the geometry is saved).
    virtual void formClosing() {}
    // The window's geometry values this tab keeps ("V1ParamsTableHeight"): the form loads and
    // saves them with its own; none by default.
    virtual int* geometryValue(const std::string& /*name*/) { return nullptr; }
};

// Makes the calibration tabs of one form.
using CalibrationTabFactory =
    std::function<std::vector<std::unique_ptr<CalibrationTab>>(TSpControllerForm& form)>;

} // namespace vtsetup
