// The calibration library's entry points while it is not part of the build: no classes beyond
// SetupModule and empty calibration pages.
#include "VtSetup/CalibrationPlugin.h"

namespace vtsetup {

std::vector<com::ClassEntry> calibrationClasses() {
    return {};
}

CalibrationTabFactory calibrationTabs() {
    return {};
}

} // namespace vtsetup
