#include "DataRed/XRaySatelliteImpl.h"

#include "DataRed/MemberHelpers.h"
#include "platform/com/Bstr.h"

namespace mirl {

HRESULT TXRaySatelliteImpl::get_Name(BSTR* pVal) {
    return guarded([&] { return getText(pVal, com::Bstr(m_Satellite.name)); });
}

HRESULT TXRaySatelliteImpl::get_Separation(double* pVal) {
    return getValue(pVal, m_Satellite.separation);
}

HRESULT TXRaySatelliteImpl::get_IntensityPct(double* pVal) {
    return getValue(pVal, m_Satellite.intensity * 100);
}

com::ComPtr<IXraySatellite> createXRaySatellite(const TSatellite& satellite) {
    auto object = com::ComObject<TXRaySatelliteImpl>::create(satellite);
    return com::ComPtr<IXraySatellite>(object.get());
}

} // namespace mirl
