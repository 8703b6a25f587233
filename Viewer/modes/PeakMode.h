// Peak mode ("P"): marks a region of the current spectrum and selects its peaks as area mode does
// with areas; the element list, bound with the kind "Peak", fits peaks over the marked region and
// offers only a linear or Shirley background. The dispatcher owns one for the view's life, enters
// it with SetPeak and leaves it with UnSetPeak. The rules are MarkingMode's.
#pragma once

#include "Viewer/modes/MarkingMode.h"

namespace viewer {

class PeakMode : public MarkingModeObject<_PeakMode, COCLASS_PeakMode> {
public:
    PeakMode();

    // _PeakMode (the protocol members are MarkingModeObject's)
    HRESULT UnSetPeak() override;
    HRESULT SetPeak() override;

    static constexpr const char* PopUpBand = "mnuPeakPopUp";

private:
    void enter();
    void leave();
};

} // namespace viewer
