#include "DataRed/DaoArrays.h"

#include "common/Exception.h"
#include "common/HrCheck.h"
#include "platform/com/VariantArrays.h"

#include <cstring>
#include <limits>
#include <optional>

namespace mirl {

namespace {

// Elements whose memory image is a pointer: packing them would store addresses.
bool holdsReferences(VARTYPE elementType) {
    return elementType == VT_BSTR || elementType == VT_VARIANT || elementType == VT_UNKNOWN ||
           elementType == VT_DISPATCH;
}

} // namespace

UINT packedElementSize(LONG vtType) {
    switch (vtType) {
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
        return com::elementSize(VARTYPE(vtType));
    default:
        return 0;
    }
}

HRESULT ArrayToDAO(const VARIANT* valarray, BSTR* packed) {
    if (!packed || !valarray)
        return E_POINTER;
    const std::optional<com::ArrayVector> vector = com::vectorOf(*valarray);
    if (!vector || vector->count < 2)
        return E_INVALIDARG;
    SAFEARRAY* psa = vector->array;
    VARTYPE elementType = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(psa, &elementType)) || holdsReferences(elementType))
        return E_INVALIDARG;
    const unsigned long long bytes =
        static_cast<unsigned long long>(vector->count) * SafeArrayGetElemsize(psa);
    if (bytes > std::numeric_limits<UINT>::max())
        return E_OUTOFMEMORY;

    // The data must stay locked while they are read; without the lock there is nothing to read.
    if (const HRESULT hr = HRCHECK(SafeArrayLock(psa)); FAILED(hr))
        return hr;
    BSTR result = SysAllocStringByteLen(static_cast<const char*>(psa->pvData), UINT(bytes));
    common::ignoreFailure(HRCHECK(SafeArrayUnlock(psa))); // reported; the bytes are copied
    if (!result)
        return E_OUTOFMEMORY;
    *packed = result;
    return S_OK;
}

HRESULT DAOToArray(BSTR packed, LONG vtType, SAFEARRAY** value) {
    if (!value || !packed)
        return E_POINTER;
    const UINT size = packedElementSize(vtType);
    if (size == 0)
        throw Exception("DAOToArray: element type not supported");
    const UINT n = SysStringByteLen(packed) / size;
    if (n == 0)
        return S_OK;
    com::SafeArray array(SafeArrayCreateVector(VARTYPE(vtType), 0, n));
    if (!array.get())
        return E_OUTOFMEMORY;
    {
        com::SafeArrayData<char> data(array.get());
        if (FAILED(data.result()))
            return data.result();
        std::memcpy(data.data(), packed, std::size_t(n) * size);
    }
    *value = array.detach();
    return S_OK;
}

} // namespace mirl
