// The four coefficients of the peak search, shared by the whole process: every PeakSearchParams
// object reads and writes the same values, and every peak search uses them. Nothing is stored;
// the defaults return when the server is loaded again or RestoreDefaults is called.
#pragma once

#include "DataRed/ServerObject.h"
#include "DataRed/interfaces/MirlReduce.h"
#include "DataRed/numeric/PeakSearch.h"

namespace mirl {

// The process-wide coefficients (used by one apartment at a time, as the search is).
PeakSearchCoefficients& peakSearchCoefficients();

class TPeakSearchParamsImpl : public TServerObject<IPeakSearchParams, COCLASS_PeakSearchParams>,
                              public com::DispatchImpl<IPeakSearchParams> {
public:
    using Interfaces = com::InterfaceList<IPeakSearchParams>;

    HRESULT get_IncCoeff(double* pVal) override;
    HRESULT put_IncCoeff(double newVal) override;
    HRESULT get_EdgeCoeff(double* pVal) override;
    HRESULT put_EdgeCoeff(double newVal) override;
    HRESULT get_MultipletDeltaChCoeff(double* pVal) override;
    HRESULT put_MultipletDeltaChCoeff(double newVal) override;
    HRESULT get_SdCoeff(double* pVal) override;
    HRESULT put_SdCoeff(double newVal) override;
    HRESULT RestoreDefaults() override;
};

} // namespace mirl
