#include "Viewer/toolkit/pdSpecSettings.h"

#include <stdexcept>

namespace viewer {

void pdSpecSettings::bindToSpectrum(ISpectrumDataset*) {
    throw std::logic_error("pdSpecSettings::bindToSpectrum");
}
void pdSpecSettings::restoreToSpectrum(ISpectrumDataset*) const {
    throw std::logic_error("pdSpecSettings::restoreToSpectrum");
}
HRESULT pdSpecSettings::BindToSpectrum(IDispatch**) {
    return E_NOTIMPL;
}
HRESULT pdSpecSettings::RestoreToSpectrum(IDispatch**) {
    return E_NOTIMPL;
}
SpecSettingsPtr NewSpecSettings() {
    return com::ComObject<pdSpecSettings>::create();
}

} // namespace viewer
