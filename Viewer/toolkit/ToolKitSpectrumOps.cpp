#include "Viewer/toolkit/ToolKit.h"

// clang-format off
#include "platform/com/Error.h"
// clang-format on
#include "Viewer/modes/ToolParameters.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/com/Rounding.h"
#include "platform/ui/MessageBox.h"

namespace viewer {

bool ToolKit::IntegrateDifferentiateSpectrum(const std::string& code) {
    return Trapped("IntegrateDifferentiateSpectrum", false, [&] {
        const auto current = currentSpectrum();
        if (!current)
            return false;
        const Placement placement = readPlacement(code);
        com::ComPtr<ISpectrumDataset> result;
        if (com::equalsNoCase(code, "DS"))
            com::check(current->Differentiate(result.put()));
        else
            com::check(current->Integrate(result.put()));
        // Only "IS" and "DS" have a suffix; another code named by its source gets no name.
        const bool suffixed = code == "IS" || code == "DS";
        const std::string name =
            placement.oldName && !suffixed ? std::string() : resultName(placement);
        return placeResult(result.get(), current.get(), placement, name);
    });
}

bool ToolKit::SmoothSpectrum() {
    return Trapped("SmoothSpectrum", false, [&] {
        const auto current = currentSpectrum();
        if (!current)
            return false;
        const Placement placement = readPlacement("S");
        ToolParameters& form = toolParameters();
        auto halfWidth = static_cast<LONG>(com::roundHalfEven(form.SmoothPoints() / 2.0));
        if (halfWidth <= 1) {
            form.txtSmoothPts.Text = "2";
            form.changed();
            halfWidth = 1;
        }
        const int16_t style = form.SmoothStyle();
        if (style != 0 && halfWidth < 4) {
            MessageBox("Smoothing points must be at least 8 for Savitsky-Golay", "Message",
                       MB_OK | MB_ICONINFORMATION);
            form.txtSmoothPts.Text = "8";
            form.focus = "txtSmoothPts";
            form.changed();
            return false;
        }
        com::ComPtr<ISpectrumDataset> result;
        com::check(
            current->Smooth(style != 0 ? SmthSavitskyGolay : SmthNormal, halfWidth, result.put()));
        return placeResult(result.get(), current.get(), placement, resultName(placement));
    });
}

} // namespace viewer
