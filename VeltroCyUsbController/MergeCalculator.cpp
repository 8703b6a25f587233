#include "VeltroCyUsbController/MergeCalculator.h"

#include <cmath>

namespace veltro {

TAccumulationRequest TMergeCalculator::forced(TAccumulationRequest request) {
    request.flags = uint16_t((request.flags & FlagDither) | FlagLinearisation);
    return request;
}

TMergeCalculator::TMergeCalculator(const TAccumulationRequest& request)
    : MergeScan(forced(request), true), m_request(forced(request)), m_lowest(m_npts) {}

TMergeCalculator::~TMergeCalculator() {
    Shutdown();
}

TCoefficientRow TMergeCalculator::Coefficients(int res) const {
    return m_coefficients.at(std::size_t(res));
}

HRESULT TMergeCalculator::SetDetectorConstants(int32_t res, const double* coefficients) {
    if (res < 0 || res >= ResolutionCount || !coefficients)
        return E_INVALIDARG;
    m_coefficients[std::size_t(res)] = {coefficients[0], coefficients[1], coefficients[2]};
    if (res == ReadBackResolution()) {
        const std::lock_guard lock(m_lock);
        m_buffer.clear();
        Setup(m_request);
        m_lowest = m_npts;
        m_highest = 0;
    }
    return S_OK;
}

void TMergeCalculator::MergeDataIn(double cbe, int32_t cElems, const int32_t* data) {
    if (!(cbe >= m_lowBE && cbe <= m_highBE))
        throw Exception("TMergeCalculator::MergeDataIn: be out of range");
    const int32_t k = int32_t(std::trunc((cbe - m_startCentre) / m_step + m_k0));
    if (k < m_k0 || k > m_k1)
        throw Exception("TMergeCalculator::MergeDataIn: be out of range");
    if (cElems <= 0 || !data)
        throw Exception("TMergeCalculator::MergeDataIn: no data");
    std::array<uint32_t, 128> counts{};
    const int32_t h = (128 - cElems) / 2;
    for (int32_t i = 0; i < 128; ++i) {
        const int32_t j = i - h; // the element's place counted from the top of the data
        const int32_t element = j < 0 ? cElems - 1 : j >= cElems ? 0 : cElems - 1 - j;
        if (data[element] < 0)
            throw Exception("TMergeCalculator::MergeDataIn: a count is negative");
        counts[std::size_t(i)] = uint32_t(data[element]);
    }
    const std::lock_guard lock(m_lock);
    m_records[0].counts = m_records[1].counts = counts;
    MergeCounts(k, counts, 0);
    if (!m_table.cells.empty()) {
        m_lowest = std::min(m_lowest, k + m_table.cells.front().offset);
        m_highest = std::max(m_highest, k + m_table.cells.back().offset);
    }
}

std::pair<int32_t, int32_t> TMergeCalculator::TouchedRange() {
    const std::lock_guard lock(m_lock);
    return {m_lowest, m_highest};
}

} // namespace veltro
