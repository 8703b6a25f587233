// MergeCalculator (VeltroController.MergeCalculator): merges raw detector reads that a client
// already has into a spectrum, with coefficients it chooses, by the same merge as the scanned
// accumulations. Initialize makes the merge engine; every other member needs it.
#pragma once

#include "VeltroCyUsbController/MergeCalculator.h"
#include "VeltroCyUsbController/ServerObject.h"

#include <memory>

namespace veltro {

class TMergeCalculatorImpl : public TServerObject<IMergeCalculator, COCLASS_MergeCalculator> {
public:
    HRESULT get_Lowbe(double* pVal) override;
    HRESULT get_WindowWidth(double* pVal) override;
    HRESULT get_PointsInSpectrum(LONG* pVal) override;
    HRESULT get_Stepsize(double* pVal) override;
    HRESULT GetSpectrumData(SAFEARRAY** Buffer, LONG* StartValidIndex,
                            LONG* FirstInvalidIndex) override;
    HRESULT get_resolution(LONG* pVal) override;
    HRESULT Initialize(SAFEARRAY* detCoeffs, LONG resolution, double Lowbe,
                       double WindowWidth) override;
    HRESULT MergeData(double cbe, LONG cElems, SAFEARRAY* data) override;

private:
    // Runs the body with the engine; "MergeCalculator: not properly initialized" without one.
    template <typename F> HRESULT withEngine(F&& body);

    std::unique_ptr<TMergeCalculator> m_engine;
};

} // namespace veltro
