// The control panel sheet of the set-up form: its cells and objects, the fill from the
// spectrometer, the idle handlers and the setters of resolution, binding energy, V0 and V1.
#include "VtSetup/ControlForm.h"

namespace vtsetup {

void TSpControllerForm::LayoutControlPanel() {}
void TSpControllerForm::FillControlPanel(bool /*fromSetController*/) {}

} // namespace vtsetup
