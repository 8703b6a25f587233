// The seam between the interactive fit and its window. The server's core prepares what the window
// shows and writes back what the user saved; a window library installs the host that shows the
// window modally (the server library installs the Qt window when it loads). Nothing here names a
// toolkit.
#pragma once

#include "DataRed/FitInterface.h"
#include "platform/com/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mirl {

// What the fitting window shows: the display channels in ascending energy, their energy range,
// the count range of the view, the fit range within the display and the region's background.
struct TFitWindowRequest {
    std::string caption;         // the spectrum's name
    std::vector<int32_t> counts; // display channels, element 0 the lowest binding energy shown
    double start = 0;            // energy of element 0
    double span = 0;             // |step| x number of display channels
    LONG highCounts = 0;         // top of the view
    LONG lowCounts = 0;          // bottom of the view
    LONG firstFitPoint = 0;      // fit range as display elements
    LONG lastFitPoint = 0;
    std::vector<int32_t> background; // one value per fit point
};

// Fills the window's new peak list with the peaks to edit (messages: load problems to show).
using TLoadFitPeaks = std::function<void(PKFIT::TPeakList& list, TPeakVector& peaks,
                                         std::vector<std::string>& messages)>;
// Writes the saved peak list back; its result is the fit's result.
using TStoreFitPeaks = std::function<HRESULT(PKFIT::TPeakList* list)>;

enum class TFitWindowOutcome {
    Saved,     // the user saved: the store's result stands
    Cancelled, // the user closed the window without saving
    Abandoned, // the user gave up after the load problems, before the window showed
};

struct TFitWindowResult {
    TFitWindowOutcome outcome = TFitWindowOutcome::Cancelled;
    HRESULT stored = S_OK; // the store's result when saved
};

class TFitWindowHost {
public:
    virtual ~TFitWindowHost() = default;
    // Throws Exception when the window cannot be shown from this thread.
    virtual void CheckCanShow() = 0;
    // Shows the window modally over the request. `load`, when given, fills the window's peak
    // list before it shows; after "&Save" the store receives that list.
    virtual TFitWindowResult ShowModal(const TFitWindowRequest& request, const TLoadFitPeaks& load,
                                       const TStoreFitPeaks& store) = 0;
};

// Installs the host of the fitting window (none: the interactive fit is not available).
void setFitWindowHost(std::shared_ptr<TFitWindowHost> host);
std::shared_ptr<TFitWindowHost> fitWindowHost();

} // namespace mirl
