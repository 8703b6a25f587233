// The saved display settings of one spectrum (colour, visibility, the temporary flag as its
// negation, and the display transform), parked in the spectrum's property list under
// "tempSettings" while the add or subtract tool is current.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "Viewer/ServerObject.h"
#include "Viewer/interfaces/MirlViewer.h"
#include "platform/com/Object.h"

#include <cstdint>

namespace viewer {

class pdSpecSettings : public TServerObject<_pdSpecSettings, COCLASS_pdSpecSettings> {
public:
    static constexpr const char* PropertyKey = "tempSettings";

    void bindToSpectrum(ISpectrumDataset* sp);
    void restoreToSpectrum(ISpectrumDataset* sp) const;

    // _pdSpecSettings
    HRESULT BindToSpectrum(IDispatch** sp) override;
    HRESULT RestoreToSpectrum(IDispatch** sp) override;

private:
    int32_t m_Color = 0;
    bool m_Visible = false;
    bool m_Persistent = false;
    double m_XShift = 0;
    double m_YOffset = 0;
    double m_YScale = 1;
};

using SpecSettingsPtr = com::ComPtr<com::ComObject<pdSpecSettings>>;
SpecSettingsPtr NewSpecSettings();

} // namespace viewer
