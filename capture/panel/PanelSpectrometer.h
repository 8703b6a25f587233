// What the control panel's room asks of the spectrometer controller, as calls that raise
// com::Error when they fail: the accessory objects (each lent to one holder at a time, so a
// caller keeps one only for its call), the acquisition mode, the counts of an array argument or
// of the running spectrum; and the step of a routine whose failure is skipped.
#pragma once

#include "VeltroCyUsbController/interfaces/VeltroController.h"
#include "platform/com/ComPtr.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace capture::panel {

// 1 when the read gives True, else 0 (a check box's value).
int32_t readBool(const std::function<HRESULT(VARIANT_BOOL*)>& read);

com::ComPtr<IDetector> detectorOf(ISpectrometerController& controller);
com::ComPtr<IXRaySource> xraySource(ISpectrometerController& controller);
com::ComPtr<IAperture> aperture(ISpectrometerController& controller);
com::ComPtr<IChargeCompensation> chargeCompensator(ISpectrometerController& controller);
com::ComPtr<IIonGun> ionGun(ISpectrometerController& controller);

EnumAcquisitionMode acquisitionMode(ISpectrometerController& controller);

// The elements of a one-dimensional array of 32-bit counts (passed by value or by reference),
// from its first element on; empty for anything else.
std::vector<int32_t> countsOf(const VARIANT& array);
std::vector<int32_t> countsOf(SAFEARRAY* array);
// GetSpectrumData: the running spectrum's counts.
std::vector<int32_t> spectrumData(ISpectrometerController& controller);

} // namespace capture::panel
