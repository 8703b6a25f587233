// The fitting window as the interactive fit's host: shows TFormSpectrumChild modally over a
// request of the server's core, on the application's user-interface thread, and remembers where
// the user left it.
#pragma once

#include "DataRed/FitWindowHook.h"

#include <memory>

class TFormSpectrumChild;

namespace mirl {

// Where the last fitting window was closed (left, top, width, height); all 0 until then.
struct TFitWindowRect {
    LONG Left = 0;
    LONG Top = 0;
    LONG Width = 0;
    LONG Height = 0;
};
TFitWindowRect LastFitWindowRect();
void SetLastFitWindowRect(const TFitWindowRect& rect);

class TQtFitWindowHost final : public TFitWindowHost {
public:
    void CheckCanShow() override;
    TFitWindowResult ShowModal(const TFitWindowRequest& request, const TLoadFitPeaks& load,
                               const TStoreFitPeaks& store) override;
};

// Installs the Qt fitting window as the host of the interactive fit (for the code that links the
// window library; a server that loads it on demand calls MirlInstallFitWindow).
void installQtFitWindow();

// Loads peaks into the window; false when the user abandons after the load errors.
bool LoadPeaksIntoWindow(TFormSpectrumChild& window, const TLoadFitPeaks& load);

} // namespace mirl

// The library's entry point for a server that loads it by its file name (LazyFitWindowHost.h):
// installQtFitWindow.
extern "C" void MirlInstallFitWindow() noexcept;
