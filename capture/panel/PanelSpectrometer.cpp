#include "capture/panel/PanelSpectrometer.h"

#include "platform/com/Error.h"
#include "platform/com/SafeArray.h"

namespace capture::panel {

int32_t readBool(const std::function<HRESULT(VARIANT_BOOL*)>& read) {
    VARIANT_BOOL value = VARIANT_FALSE;
    com::check(read(&value));
    return value ? 1 : 0;
}

namespace {

template <typename I, typename Get> com::ComPtr<I> accessory(Get get) {
    com::ComPtr<I> object;
    com::check(get(object.put()));
    if (!object)
        com::check(E_POINTER);
    return object;
}

// The counts of a one-dimensional array of VT_I4.
std::vector<int32_t> elementsOfArray(SAFEARRAY* array) {
    if (!array || SafeArrayGetDim(array) != 1)
        return {};
    VARTYPE vt = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(array, &vt)) || vt != VT_I4)
        return {};
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    if (upper < lower)
        return {};
    const com::SafeArrayData<int32_t> data(array);
    if (FAILED(data.result()))
        return {};
    return std::vector<int32_t>(data.data(), data.data() + (upper - lower + 1));
}

} // namespace

com::ComPtr<IDetector> detectorOf(ISpectrometerController& c) {
    return accessory<IDetector>([&](IDetector** p) { return c.GetDetector(p); });
}
com::ComPtr<IXRaySource> xraySource(ISpectrometerController& c) {
    return accessory<IXRaySource>([&](IXRaySource** p) { return c.GetXRaySource(p); });
}
com::ComPtr<IAperture> aperture(ISpectrometerController& c) {
    return accessory<IAperture>([&](IAperture** p) { return c.GetAperture(p); });
}
com::ComPtr<IChargeCompensation> chargeCompensator(ISpectrometerController& c) {
    return accessory<IChargeCompensation>(
        [&](IChargeCompensation** p) { return c.GetChargeCompensator(p); });
}
com::ComPtr<IIonGun> ionGun(ISpectrometerController& c) {
    return accessory<IIonGun>([&](IIonGun** p) { return c.GetIonGun(p); });
}

EnumAcquisitionMode acquisitionMode(ISpectrometerController& c) {
    EnumAcquisitionMode mode{};
    com::check(c.get_AcquisitionMode(&mode));
    return mode;
}

std::vector<int32_t> countsOf(const VARIANT& array) {
    if (!(array.vt & VT_ARRAY))
        return {};
    if (array.vt & VT_BYREF)
        return array.pparray ? elementsOfArray(*array.pparray) : std::vector<int32_t>();
    return elementsOfArray(array.parray);
}

std::vector<int32_t> countsOf(SAFEARRAY* array) {
    return elementsOfArray(array);
}

std::vector<int32_t> spectrumData(ISpectrometerController& c) {
    SAFEARRAY* buffer = nullptr;
    com::check(c.GetSpectrumData(&buffer));
    const com::SafeArray owned(buffer);
    return elementsOfArray(buffer);
}

} // namespace capture::panel
