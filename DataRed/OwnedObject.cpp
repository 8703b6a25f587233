#include "DataRed/OwnedObject.h"

#include "platform/com/SafeArray.h"
#include "platform/com/VariantArrays.h"

#include <cmath>
#include <optional>

namespace mirl {

namespace {

template <typename E>
void convertElements(SAFEARRAY* psa, std::size_t n, std::vector<LONG>& array) {
    com::SafeArrayData<E> data(psa);
    if (FAILED(data.result()))
        throw Exception("SafeArrayAccessData failed");
    std::vector<LONG> converted(n);
    for (std::size_t i = 0; i < n; ++i) {
        if constexpr (std::is_floating_point_v<E>) {
            const double whole = std::trunc(double(data[i]));
            if (!(whole >= -2147483648.0 && whole <= 2147483647.0))
                throw Exception("Array element out of the range of a 32-bit integer");
            converted[i] = LONG(whole);
        } else
            converted[i] = LONG(data[i]);
    }
    array = std::move(converted);
}

} // namespace

HRESULT UnloadSafeArrayLongsInVariant(const VARIANT& value, std::vector<LONG>& array) {
    const std::optional<com::ArrayVector> vector = com::vectorOf(value);
    if (!vector || vector->count < 2)
        return E_INVALIDARG;
    SAFEARRAY* psa = vector->array;
    const std::size_t n = vector->count;
    const UINT elemsize = SafeArrayGetElemsize(psa);

    switch (vector->type) {
    case VT_I2:
        MIRL_ASSERTE_TEXT(size_t(elemsize) == sizeof(short), "size_t(elemsize) == sizeof(short)");
        if (size_t(elemsize) != sizeof(SHORT))
            return E_INVALIDARG;
        convertElements<SHORT>(psa, n, array);
        return S_OK;
    case VT_R4:
        MIRL_ASSERTE_TEXT(size_t(elemsize) == sizeof(float), "size_t(elemsize) == sizeof(float)");
        if (size_t(elemsize) != sizeof(float))
            return E_INVALIDARG;
        convertElements<float>(psa, n, array);
        return S_OK;
    case VT_R8:
        MIRL_ASSERTE_TEXT(size_t(elemsize) == sizeof(double), "size_t(elemsize) == sizeof(double)");
        if (size_t(elemsize) != sizeof(double))
            return E_INVALIDARG;
        convertElements<double>(psa, n, array);
        return S_OK;
    case VT_I4:
        MIRL_ASSERTE_TEXT(size_t(elemsize) == sizeof(LONG), "size_t(elemsize) == sizeof(long)");
        if (size_t(elemsize) != sizeof(LONG))
            return E_INVALIDARG;
        convertElements<LONG>(psa, n, array);
        return S_OK;
    default:
        return S_OK;
    }
}

} // namespace mirl
