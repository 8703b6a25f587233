#include "VeltroCyUsbController/MergeCalculatorImpl.h"

#include "common/Exception.h"
#include "platform/com/SafeArray.h"

#include <vector>

namespace veltro {

namespace {

// A one-dimensional array with elements of the size.
bool vectorOfSize(SAFEARRAY* array, UINT elementSize, LONG& lower, LONG& count) {
    LONG upper = 0;
    if (SafeArrayGetDim(array) != 1 || SafeArrayGetElemsize(array) != elementSize ||
        FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper)))
        return false;
    count = upper - lower + 1;
    return true;
}

} // namespace

template <typename F> HRESULT TMergeCalculatorImpl::withEngine(F&& body) {
    return guarded([&] {
        if (!m_engine)
            throw Exception("MergeCalculator: not properly initialized");
        return body(*m_engine);
    });
}

HRESULT TMergeCalculatorImpl::get_Lowbe(double* pVal) {
    if (!pVal)
        return E_POINTER;
    return withEngine([&](TMergeCalculator& engine) {
        *pVal = engine.GetLowBE();
        return S_OK;
    });
}

HRESULT TMergeCalculatorImpl::get_WindowWidth(double* pVal) {
    if (!pVal)
        return E_POINTER;
    return withEngine([&](TMergeCalculator& engine) {
        *pVal = engine.Width();
        return S_OK;
    });
}

HRESULT TMergeCalculatorImpl::get_PointsInSpectrum(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    return withEngine([&](TMergeCalculator& engine) {
        *pVal = engine.Points();
        return S_OK;
    });
}

HRESULT TMergeCalculatorImpl::get_Stepsize(double* pVal) {
    if (!pVal)
        return E_POINTER;
    return withEngine([&](TMergeCalculator& engine) {
        *pVal = engine.Step();
        return S_OK;
    });
}

HRESULT TMergeCalculatorImpl::GetSpectrumData(SAFEARRAY** Buffer, LONG* StartValidIndex,
                                              LONG* FirstInvalidIndex) {
    if (!Buffer || !StartValidIndex || !FirstInvalidIndex)
        return E_POINTER;
    return withEngine([&](TMergeCalculator& engine) {
        const int32_t npts = engine.Points();
        com::SafeArray array(SafeArrayCreateVector(VT_I4, 0, ULONG(npts)));
        if (!array.get())
            throw Exception("GetSpectrumData: Memory allocation error");
        {
            const com::SafeArrayData<int32_t> data(array.get());
            if (FAILED(data.result()))
                throw Exception("GetSpectrumData: Memory access error");
            engine.GetSpectrumData(data.data(), npts);
        }
        const auto [lowest, highest] = engine.TouchedRange();
        *StartValidIndex = std::max(npts - highest - 1, 0);
        *FirstInvalidIndex = std::min(npts - lowest, npts);
        if (*Buffer) // replaced, as a by-reference array is
            SafeArrayDestroy(*Buffer);
        *Buffer = array.detach();
        return S_OK;
    });
}

HRESULT TMergeCalculatorImpl::get_resolution(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    return withEngine([&](TMergeCalculator& engine) {
        *pVal = engine.Resolution();
        return S_OK;
    });
}

HRESULT TMergeCalculatorImpl::Initialize(SAFEARRAY* detCoeffs, LONG resolution, double Lowbe,
                                         double WindowWidth) {
    if (!detCoeffs)
        return E_POINTER;
    return guarded([&] {
        LONG lower = 0, count = 0;
        if (!vectorOfSize(detCoeffs, 8, lower, count))
            throw Exception("TMergeCalculatorImpl::Initialize -- invalid detector coefficient "
                            "array");
        if (!(WindowWidth > 0) || resolution < 0 || resolution > 4 || count != 3)
            return E_INVALIDARG;
        double coefficients[3]{};
        {
            const com::SafeArrayData<double> data(detCoeffs);
            if (FAILED(data.result()))
                throw Exception("TMergeCalculatorImpl::Initialize -- invalid detector "
                                "coefficient array");
            std::copy(data.data(), data.data() + 3, coefficients);
        }
        m_engine.reset();
        TAccumulationRequest request;
        request.flags = FlagLinearisation;
        request.count = 500;
        request.points = 128;
        request.lowBE = Lowbe;
        request.width = WindowWidth;
        request.resolution = int16_t(resolution);
        request.centreBE = Lowbe + WindowWidth / 2;
        auto engine = std::make_unique<TMergeCalculator>(request);
        if (const HRESULT hr = engine->SetDetectorConstants(resolution, coefficients); FAILED(hr))
            return hr;
        m_engine = std::move(engine);
        return S_OK;
    });
}

HRESULT TMergeCalculatorImpl::MergeData(double cbe, LONG cElems, SAFEARRAY* data) {
    if (!data)
        return E_POINTER;
    return withEngine([&](TMergeCalculator& engine) {
        LONG lower = 0, count = 0;
        if (!vectorOfSize(data, 4, lower, count))
            throw Exception("MergeCalculator::MergeData -- invalid data array");
        if (count != cElems)
            return E_INVALIDARG;
        std::vector<int32_t> elements(std::size_t(std::max(count, LONG(0))));
        {
            const com::SafeArrayData<int32_t> access(data);
            if (FAILED(access.result()))
                throw Exception("MergeCalculator::MergeData -- invalid data array");
            std::copy(access.data(), access.data() + elements.size(), elements.begin());
        }
        engine.MergeDataIn(cbe, cElems, elements.data());
        return S_OK;
    });
}

} // namespace veltro
