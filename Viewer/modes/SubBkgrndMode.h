// Background subtraction mode ("SB"): the user marks a range of the current dataset with the
// shared drag link or selects a peak, and F10 has the tool kit subtract the background between
// the link's ends from the dataset in place. The dispatcher owns one and routes keys and
// CurrentPeak to it under "SB", but never enters it; SetSubBkgrnd and UnSetSubBkgrnd work when
// called. The pointer rules are SubtractionMode's.
#pragma once

#include "Viewer/modes/SubtractionMode.h"

namespace viewer {

class SubBkgrndMode : public SubtractionModeObject<_SubBkgrndMode, COCLASS_SubBkgrndMode> {
public:
    SubBkgrndMode();

    // _SubBkgrndMode (the shared members are SubtractionModeObject's)
    HRESULT SetSubBkgrnd(VARIANT_BOOL* pVal) override;
    HRESULT UnSetSubBkgrnd() override;

private:
    bool enter();
    bool leave();
};

} // namespace viewer
