// The merge engine of the MergeCalculator object: a scanned accumulation that never runs and
// never reaches the electronics, into which a client merges reads it already has, centred where
// it says, with coefficients of its own (a private copy of the coefficient table).
#pragma once

#include "VeltroCyUsbController/MergeScan.h"

#include <utility>

namespace veltro {

class TMergeCalculator : public MergeScan {
public:
    // The request's flags become linearisation on and signature off (dither kept).
    explicit TMergeCalculator(const TAccumulationRequest& request);
    ~TMergeCalculator() override;

    // Into the private table; for the calculator's own resolution the spectrum starts again with
    // the new merge table. E_INVALIDARG for a resolution outside 0 to 4 or no coefficients.
    HRESULT SetDetectorConstants(int32_t res, const double* coefficients) override;
    TCoefficientRow Coefficients(int res) const override;

    // Merges one raw read of cElems elements (in sample-address order, the reverse of the
    // channel counts) centred at cbe. Raises "TMergeCalculator::MergeDataIn: be out of range"
    // for a centre outside the window; the spectrum is unchanged then.
    void MergeDataIn(double cbe, int32_t cElems, const int32_t* data);
    // The lowest and highest spectrum sums merged into so far (npts and 0 before any merge).
    std::pair<int32_t, int32_t> TouchedRange();
    int32_t Resolution() { return ReadBackResolution(); }

protected:
    void Run() override {}

private:
    static TAccumulationRequest forced(TAccumulationRequest request);

    TCoefficientTable m_coefficients = CoefficientTable();
    TAccumulationRequest m_request;
    int32_t m_lowest = 0;
    int32_t m_highest = 0;
};

} // namespace veltro
