// The interactive fit of a spectrum's region: the body of the dataset's EditPeakFit and
// PerformPeakFit. It checks the arguments, computes the region's background, hands the display
// range of the spectrum to the fitting window (FitWindowHook.h), optionally with a group's peaks,
// and, when the user saves, writes the window's peaks back into a composition group with the fit
// drivers' write-back.
#pragma once

#include "DataRed/FitInterface.h"
#include "DataRed/interfaces/MirlReduce.h"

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

// E_POINTER: Value null, or (Edit) holding no group, or (Perform) already holding one.
// E_INVALIDARG: a region or display out of order or outside the spectrum (with error information
// for a display range that does not hold the region inside the spectrum). No window host, or not
// on its thread: Exception. After "&Save": the result of StoreFitResults, or Exception
// "PerformPeakFit: No peaks". Cancelled: Edit returns S_FALSE and leaves *Value as it was;
// Perform returns S_OK with *Value null.
HRESULT RunInteractiveFit(TSpectrumDatasetImpl& dataset, TInteractiveFitKind kind,
                          const TFitRecord& record, const TDisplayRange& display,
                          ICompositionGroup** Value);

} // namespace mirl
