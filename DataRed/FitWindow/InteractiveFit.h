// The interactive fit of a spectrum's region: the body of the dataset's EditPeakFit and
// PerformPeakFit. It computes the region's background, opens the modal fitting window on a
// display range of the spectrum, optionally loads a group's peaks into it and, when the user
// saves, writes the window's peaks back into a composition group with the fit drivers'
// write-back.
#pragma once

#include "DataRed/FitInterface.h"
#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/ComPtr.h"

class TFormSpectrumChild;

namespace mirl {

class TSpectrumDatasetImpl;

// The channels and count range the window shows.
struct TDisplayRange {
    LONG DisplayLowbeIndex = 0;
    LONG DisplayHighbeIndex = 0;
    LONG DisplayLowCounts = 0;
    LONG DisplayHighCounts = 0;
};

// EditPeakFit starts from the group in *Value; PerformPeakFit starts empty.
enum class TInteractiveFitKind { Edit, Perform };

// Where the last fitting window was closed (left, top, width, height); all 0 until then.
struct TFitWindowRect {
    LONG Left = 0;
    LONG Top = 0;
    LONG Width = 0;
    LONG Height = 0;
};
TFitWindowRect LastFitWindowRect();
void SetLastFitWindowRect(const TFitWindowRect& rect);

// E_POINTER: Value null, or (Edit) holding no group, or (Perform) already holding one.
// E_INVALIDARG: a region or display out of order or outside the spectrum (with error information
// for a display range that does not hold the region inside the spectrum). After "&Save": the
// result of StoreFitResults, or Exception "PerformPeakFit: No peaks". Cancelled: Edit returns
// S_FALSE and leaves *Value as it was; Perform returns S_OK with *Value null.
HRESULT RunInteractiveFit(TSpectrumDatasetImpl& dataset, TInteractiveFitKind kind,
                          const TFitRecord& record, const TDisplayRange& display,
                          ICompositionGroup** Value);

// Loads the group's peaks into the window; false when the user abandons after the load errors.
bool LoadGroupIntoWindow(TFormSpectrumChild& window, const com::ComPtr<ICompositionGroup>& group);

} // namespace mirl
