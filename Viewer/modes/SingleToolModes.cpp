#include "Viewer/GraphObjects.h"

namespace viewer {

com::ComPtr<IDispatch> CreateIntegrateModeObject() {
    return {};
}
com::ComPtr<IDispatch> CreateDifferentiateModeObject() {
    return {};
}
com::ComPtr<IDispatch> CreateSmoothModeObject() {
    return {};
}
com::ComPtr<IDispatch> CreateSubSatelliteModeObject() {
    return {};
}

} // namespace viewer
