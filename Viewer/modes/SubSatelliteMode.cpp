#include "Viewer/modes/SubSatelliteMode.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "Viewer/graph/GraphObjects.h"

namespace viewer {

com::ComPtr<IDispatch> CreateSubSatelliteModeObject() {
    return com::ComObject<SubSatelliteMode>::create();
}

} // namespace viewer
