#include "Viewer/toolkit/SpectrumToolPref.h"

#include <stdexcept>

namespace viewer {

void SpectrumToolPref::uploadFromRegistry(const std::string&) {
    throw std::logic_error("SpectrumToolPref::uploadFromRegistry");
}
void SpectrumToolPref::updateRegistry(const std::string&) {
    throw std::logic_error("SpectrumToolPref::updateRegistry");
}
HRESULT SpectrumToolPref::get_OldNameP(SHORT*) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::put_OldNameP(SHORT) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::get_OldNameS(SHORT*) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::put_OldNameS(SHORT) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::get_OldNameC(SHORT*) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::put_OldNameC(SHORT) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::get_RemoveSec(SHORT*) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::put_RemoveSec(SHORT) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::get_RemovePri(SHORT*) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::put_RemovePri(SHORT) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::get_RemoveCur(SHORT*) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::put_RemoveCur(SHORT) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::get_RegionName(BSTR*) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::put_RegionName(BSTR) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::get_TranNear(double*) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::put_TranNear(double) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::get_TranFar(double*) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::put_TranFar(double) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::get_UseCapturePram(SHORT*) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::put_UseCapturePram(SHORT) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::get_FilterOn(SHORT*) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::put_FilterOn(SHORT) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::get_SmoothMode(SHORT*) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::put_SmoothMode(SHORT) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::get_NbrPoints(LONG*) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::put_NbrPoints(LONG) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::UpdateRegistry(BSTR*, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
HRESULT SpectrumToolPref::UploadFromRegistry(BSTR*, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
com::ComPtr<IDispatch> CreateSpectrumToolPrefObject() {
    return com::ComObject<SpectrumToolPref>::create();
}

} // namespace viewer
