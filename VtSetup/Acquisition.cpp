// The set-up form's acquisition: scanned and unscanned accumulations started from the control
// panel (and by the calibrations), their poll and display, the single detector read.
#include "VtSetup/ControlForm.h"

namespace vtsetup {

void TSpControllerForm::StopAccumulation() {}

} // namespace vtsetup
