#include "Viewer/modes/SubBkgrndMode.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "Viewer/graph/GraphObjects.h"

namespace viewer {

SubBkgrndMode::SubBkgrndMode() : SubtractionModeObject(BackgroundSubtraction) {}

HRESULT SubBkgrndMode::SetSubBkgrnd(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = toVariantBool(trapped("SetSubBkgrnd()", [&] { return enter(); }));
    return S_OK;
}

HRESULT SubBkgrndMode::UnSetSubBkgrnd() {
    trapped("UnSetSubBkgrnd()", [&] { return leave(); });
    return S_OK;
}

// Nothing without a current dataset. The tool kit subtracts along the mode's link.
bool SubBkgrndMode::enter() {
    SubtractionMode& mode = m_mode;
    if (!mode.hasCurrentDataset())
        return false;
    mode.makeToolKit();
    mode.SetPeak();
    mode.linkToolKit();
    mode.zoom(false);
    return true;
}

// The shared link lives on, reset; the mode forgets it with the selection and the tool kit.
bool SubBkgrndMode::leave() {
    SubtractionMode& mode = m_mode;
    mode.UnSetPeak();
    SubtractionMode::unloadList();
    mode.zoom(true);
    mode.dropMarks();
    mode.releaseToolKit();
    return true;
}

com::ComPtr<IDispatch> CreateSubBkgrndModeObject() {
    return com::ComObject<SubBkgrndMode>::create();
}

} // namespace viewer
