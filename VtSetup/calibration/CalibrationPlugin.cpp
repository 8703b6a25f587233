// The calibration library's entry points for the server: SimplexOptimizer's class entry and the
// factory of the form's calibration tabs.
#include "VtSetup/CalibrationPlugin.h"

#include "VtSetup/calibration/DacTab.h"
#include "VtSetup/calibration/DetectorWidthTab.h"
#include "VtSetup/calibration/SimplexOptimizerImpl.h"
#include "VtSetup/calibration/V1CurveManager.h"

namespace vtsetup {

std::vector<com::ClassEntry> calibrationClasses() {
    return {
        {COCLASS_SimplexOptimizer, "VeltroSetup.SimplexOptimizer",
         "Calculator for minimizing a nonlinear function using the simplex method of Nelder and "
         "Smead",
         &com::createAggregatable<TSimplexOptimizerImpl>},
    };
}

CalibrationTabFactory calibrationTabs() {
    return [](TSpControllerForm& form) {
        std::vector<std::unique_ptr<CalibrationTab>> tabs;
        tabs.push_back(std::make_unique<TDetectorWidthTab>(form));
        tabs.push_back(std::make_unique<TDacTab>(form));
        tabs.push_back(std::make_unique<V1CurveManager>(form));
        return tabs;
    };
}

} // namespace vtsetup
