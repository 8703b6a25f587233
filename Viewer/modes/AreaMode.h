// Area mode ("A"): marks the energy range of an area on the current spectrum and selects the
// areas measured before; the element list, bound with the kind "Area", measures the marked range.
// The dispatcher (ViewModeLogic) owns one for the view's life, enters it with SetArea and leaves
// it with UnSetArea. The rules are MarkingMode's.
#pragma once

#include "Viewer/modes/MarkingMode.h"

namespace viewer {

class AreaMode : public MarkingModeObject<_AreaMode, COCLASS_AreaMode> {
public:
    AreaMode();

    // _AreaMode (the protocol members are MarkingModeObject's)
    HRESULT get_MarkerCol(IDispatch** pVal) override;
    HRESULT putref_MarkerCol(IDispatch* newVal) override;
    HRESULT SetArea() override;
    HRESULT UnSetArea() override;

private:
    void enter();
    void leave();
    void removeMarkers();
    void stopPeakMarkers();

    com::ComPtr<IDispatch> m_MarkerCol; // Marker lines of the mode; nothing adds to it
};

} // namespace viewer
