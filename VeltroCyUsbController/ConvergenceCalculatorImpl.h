// ConvergenceCalculator (VeltroController.ConvergenceCalculator): collects the values of merged
// spectra by binding energy in its convergence map and scores them by the sum of their
// variances, for tuning the detector coefficients.
#pragma once

#include "VeltroCyUsbController/ServerObject.h"
#include "VeltroCyUsbController/SpectrumConvergenceMap.h"

namespace veltro {

class TConvergenceCalculatorImpl
    : public TServerObject<IConvergenceCalculator, COCLASS_ConvergenceCalculator> {
public:
    HRESULT get_Lowbe(double* pVal) override;
    HRESULT put_Lowbe(double newVal) override;
    HRESULT get_Stepsize(double* pVal) override;
    HRESULT put_Stepsize(double newVal) override;
    HRESULT AddBePoint(double be, LONG Value, LONG Index) override;
    HRESULT get_Count(LONG* pVal) override;
    HRESULT CalculateScore(double* pVal) override;
    HRESULT GetScatterAtBe(double be, SAFEARRAY** Values) override;
    HRESULT GetScatterAtIndex(LONG Index, double* be, SAFEARRAY** Values) override;

private:
    TSpectrumConvergenceMap m_map;
};

} // namespace veltro
