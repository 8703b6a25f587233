#include "DataRed/DaoArrays.h"

#include "common/Exception.h"
#include "common/HrCheck.h"

#include <cstring>
#include <limits>

namespace mirl {

namespace {

// The array a VARIANT carries directly or by reference; null when it carries none.
SAFEARRAY* arrayOf(const VARIANT& v) {
    if (!(v.vt & VT_ARRAY))
        return nullptr;
    if (v.vt & VT_BYREF)
        return v.pparray ? *v.pparray : nullptr;
    return v.parray;
}

// Elements whose memory image is a pointer: packing them would store addresses.
bool holdsReferences(VARTYPE elementType) {
    return elementType == VT_BSTR || elementType == VT_VARIANT || elementType == VT_UNKNOWN ||
           elementType == VT_DISPATCH;
}

} // namespace

UINT packedElementSize(LONG vtType) {
    switch (vtType) {
    case VT_I2:
        return sizeof(SHORT);
    case VT_I4:
        return sizeof(LONG);
    case VT_R4:
        return sizeof(float);
    case VT_R8:
        return sizeof(double);
    default:
        return 0;
    }
}

HRESULT ArrayToDAO(const VARIANT* valarray, BSTR* packed) {
    if (!packed || !valarray)
        return E_POINTER;
    SAFEARRAY* psa = arrayOf(*valarray);
    if (!psa)
        return E_INVALIDARG;
    VARTYPE elementType = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(psa, &elementType)) || holdsReferences(elementType))
        return E_INVALIDARG;

    const UINT dims = SafeArrayGetDim(psa);
    const UINT elemsize = SafeArrayGetElemsize(psa);
    LONG lb = 0;
    LONG ub = -1;
    HRCHECK(SafeArrayGetLBound(psa, 1, &lb));
    HRCHECK(SafeArrayGetUBound(psa, 1, &ub));
    const long long n = static_cast<long long>(ub) - lb + 1;
    if (dims > 1 || n < 2)
        return E_INVALIDARG;
    const unsigned long long bytes = static_cast<unsigned long long>(n) * elemsize;
    if (bytes > std::numeric_limits<UINT>::max())
        return E_OUTOFMEMORY;

    // The data must stay locked while they are read; without the lock there is nothing to read.
    if (const HRESULT hr = HRCHECK(SafeArrayLock(psa)); FAILED(hr))
        return hr;
    BSTR result = SysAllocStringByteLen(static_cast<const char*>(psa->pvData), UINT(bytes));
    HRCHECK(SafeArrayUnlock(psa));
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
