#include "Viewer/modes/SingleToolModes.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "Viewer/graph/GraphObjects.h"

namespace viewer {

com::ComPtr<IDispatch> CreateIntegrateModeObject() {
    return com::ComObject<IntegrateMode>::create();
}
com::ComPtr<IDispatch> CreateDifferentiateModeObject() {
    return com::ComObject<DifferentiateMode>::create();
}
com::ComPtr<IDispatch> CreateSmoothModeObject() {
    return com::ComObject<SmoothMode>::create();
}

} // namespace viewer
