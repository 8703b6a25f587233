#include "DataRed/PeakSearchParamsImpl.h"

#include <cmath>
#include <limits>

namespace mirl {

namespace {

HRESULT getCoefficient(double* out, float value) {
    if (!out)
        return E_POINTER;
    *out = double(value);
    return S_OK;
}

// Rounds to single precision; a finite value beyond its range becomes an infinity.
HRESULT putCoefficient(float& field, double value) {
    constexpr double highest = std::numeric_limits<float>::max();
    if (value > highest && std::isfinite(value))
        field = std::numeric_limits<float>::infinity();
    else if (value < -highest && std::isfinite(value))
        field = -std::numeric_limits<float>::infinity();
    else
        field = float(value);
    return S_OK;
}

} // namespace

PeakSearchCoefficients& peakSearchCoefficients() {
    static PeakSearchCoefficients coefficients;
    return coefficients;
}

HRESULT TPeakSearchParamsImpl::get_IncCoeff(double* pVal) {
    return getCoefficient(pVal, peakSearchCoefficients().IncCoeff);
}
HRESULT TPeakSearchParamsImpl::put_IncCoeff(double newVal) {
    return putCoefficient(peakSearchCoefficients().IncCoeff, newVal);
}
HRESULT TPeakSearchParamsImpl::get_EdgeCoeff(double* pVal) {
    return getCoefficient(pVal, peakSearchCoefficients().EdgeCoeff);
}
HRESULT TPeakSearchParamsImpl::put_EdgeCoeff(double newVal) {
    return putCoefficient(peakSearchCoefficients().EdgeCoeff, newVal);
}
HRESULT TPeakSearchParamsImpl::get_MultipletDeltaChCoeff(double* pVal) {
    return getCoefficient(pVal, peakSearchCoefficients().MultipletDeltaChCoeff);
}
HRESULT TPeakSearchParamsImpl::put_MultipletDeltaChCoeff(double newVal) {
    return putCoefficient(peakSearchCoefficients().MultipletDeltaChCoeff, newVal);
}
HRESULT TPeakSearchParamsImpl::get_SdCoeff(double* pVal) {
    return getCoefficient(pVal, peakSearchCoefficients().SdCoeff);
}
HRESULT TPeakSearchParamsImpl::put_SdCoeff(double newVal) {
    return putCoefficient(peakSearchCoefficients().SdCoeff, newVal);
}

HRESULT TPeakSearchParamsImpl::RestoreDefaults() {
    peakSearchCoefficients() = PeakSearchCoefficients{};
    return S_OK;
}

} // namespace mirl
