// Stub until the mode is built.
#include "Viewer/GraphObjects.h"

namespace viewer {

com::ComPtr<IDispatch> CreateSubBkgrndModeObject() {
    return {};
}

} // namespace viewer
