// The VeltroSetup server module: SetupModule and the calibration library's SimplexOptimizer,
// their class objects and self-registration.
#pragma once

#include "platform/com/Server.h"

namespace vtsetup {

com::ServerModule& veltroSetupModule();

// S_OK (and the class objects released) when no object is alive and no lock is held.
HRESULT veltroSetupCanUnloadNow();

} // namespace vtsetup
