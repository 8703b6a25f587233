// Stub until the mode is built.
#include "Viewer/GraphObjects.h"

namespace viewer {

com::ComPtr<IDispatch> CreatePeakModeObject() {
    return {};
}

} // namespace viewer
