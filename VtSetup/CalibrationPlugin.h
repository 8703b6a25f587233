// What the calibration library (VtSetup/calibration) gives the server: the class entry of
// SimplexOptimizer for the module's class table and the factory of the form's three calibration
// tabs. Defined by the calibration library; the server links it.
#pragma once

#include "VtSetup/CalibrationTab.h"
#include "platform/com/Server.h"

#include <vector>

namespace vtsetup {

// The classes the calibration library serves (SimplexOptimizer), in registration order.
std::vector<com::ClassEntry> calibrationClasses();

// Makes the DetectorWidth, DAC and V1 Curves tabs of a form.
CalibrationTabFactory calibrationTabs();

} // namespace vtsetup
