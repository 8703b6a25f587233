// One satellite line of an X-ray source as clients see it: read-only name, separation and
// intensity. Satellite groups hand out independent copies through Item and AdjustedItem.
#pragma once

#include "DataRed/ServerObject.h"
#include "DataRed/interfaces/MirlReduce.h"
#include "DataRed/numeric/SatelliteGroup.h"
#include "platform/com/ComPtr.h"

namespace mirl {

class TXRaySatelliteImpl : public TServerObject<IXraySatellite, COCLASS_XRaySatellite>,
                           public com::DispatchImpl<IXraySatellite> {
public:
    using Interfaces = com::InterfaceList<IXraySatellite>;

    TXRaySatelliteImpl() = default; // empty name, separation 0, intensity 0
    explicit TXRaySatelliteImpl(TSatellite satellite) : m_Satellite(std::move(satellite)) {}

    HRESULT get_Name(BSTR* pVal) override;
    HRESULT get_Separation(double* pVal) override;
    HRESULT get_IntensityPct(double* pVal) override;

private:
    TSatellite m_Satellite;
};

// A new XRaySatellite holding a copy of `satellite`; throws com::Error when it cannot be made.
com::ComPtr<IXraySatellite> createXRaySatellite(const TSatellite& satellite);

} // namespace mirl
