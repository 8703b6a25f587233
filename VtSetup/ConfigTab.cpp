// The Configuration tab: the instrument configuration block in SheetCfg, its commit to the
// registry, and the registry parameter file.
#include "VtSetup/ControlForm.h"

namespace vtsetup {

void TSpControllerForm::RefreshConfigSheet() {}

} // namespace vtsetup
