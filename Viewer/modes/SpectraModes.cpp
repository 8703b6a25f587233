#include "Viewer/GraphObjects.h"

namespace viewer {

com::ComPtr<IDispatch> CreateAddSpecModeObject() {
    return {};
}
com::ComPtr<IDispatch> CreateSubSpecModeObject() {
    return {};
}

} // namespace viewer
