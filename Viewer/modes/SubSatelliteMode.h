// Satellite subtraction mode ("ST"): the tool kit subtracts the X-ray satellites of the current
// dataset's source from a copy of it, with the "Tool Parameters" form's transmission values, at
// once or on each "&Do It" or F10. The pointer rules are SubtractionMode's; the marks they draw
// are not used by the tool.
#pragma once

#include "Viewer/modes/SubtractionMode.h"

namespace viewer {

class SubSatelliteMode : public SubtractionModeObject<_SubSatelliteMode, COCLASS_SubSatelliteMode> {
public:
    SubSatelliteMode() : SubtractionModeObject(SatelliteSubtraction) {}

    // _SubSatelliteMode (the shared members are SubtractionModeObject's)
    HRESULT SetSubSatellite(SHORT* ShoFrm, VARIANT_BOOL* Newsetup, VARIANT_BOOL* pVal) override {
        return EnterToolMode(m_mode, ShoFrm, Newsetup, pVal);
    }
    HRESULT UnSetSubSatellite() override { return LeaveToolMode(m_mode); }
};

} // namespace viewer
