#include "Viewer/ViewerState.h"

#include "platform/vb/Error.h"

namespace viewer {

ViewerState& viewerState() {
    static ViewerState state;
    return state;
}

void ResetViewerState() {
    viewerState() = ViewerState{};
}

com::ComPtr<IDispatch> NewGraphObject(const std::string& className) {
    const auto& maker = viewerState().newGraphObject;
    com::ComPtr<IDispatch> object = maker ? maker(className) : com::ComPtr<IDispatch>();
    if (!object)
        throw vb::Error(429, "ActiveX component can't create object");
    return object;
}

} // namespace viewer
