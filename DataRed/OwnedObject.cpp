#include "DataRed/OwnedObject.h"

#include "common/HrCheck.h"
#include "platform/com/SafeArray.h"

#include <cmath>

namespace mirl {

TOwnedBase* implOf(IUnknown* p) {
    if (!p)
        return nullptr;
    void* impl = nullptr;
    if (FAILED(p->QueryInterface(IID_OwnedImplementation, &impl)))
        return nullptr;
    return static_cast<TOwnedBase*>(impl);
}

void AcceptChild(TOwnedBase* parent, TOwnedBase* obj, LONG childRefCount) {
    MIRL_ASSERTE_TEXT(obj != nullptr && childRefCount > 0, "obj!=NULL && childRefCount>0");
    if (obj->m_Owner)
        throw Exception("Accept child: object with parent attempt to accept parent");
    IUnknown* owner = parent->GetControllingUnknown();
    for (LONG i = 1; i < childRefCount; ++i)
        owner->AddRef();
    obj->m_Owner = owner;
}

void DetachChild(TOwnedBase* This, TOwnedBase* child, LONG childRefCount) {
    IUnknown* owner = This->GetControllingUnknown();
    if (child->m_Owner != owner)
        throw Exception("DetachChild: attempt to DetachChild who is not a child");
    child->m_Owner = nullptr;
    MIRL_ASSERTE_TEXT(This->m_dwRef > childRefCount, "This->m_dwRef > childRefCount");
    for (LONG i = 1; i < childRefCount; ++i)
        owner->Release();
}

namespace {

template <typename E> void convertElements(SAFEARRAY* psa, LONG n, std::vector<LONG>& array) {
    com::SafeArrayData<E> data(psa);
    if (FAILED(data.result()))
        throw Exception("SafeArrayAccessData failed");
    std::vector<LONG> converted(static_cast<std::size_t>(n));
    for (LONG i = 0; i < n; ++i) {
        if constexpr (std::is_floating_point_v<E>) {
            const double whole = std::trunc(double(data[std::size_t(i)]));
            if (!(whole >= -2147483648.0 && whole <= 2147483647.0))
                throw Exception("Array element out of the range of a 32-bit integer");
            converted[std::size_t(i)] = LONG(whole);
        } else
            converted[std::size_t(i)] = LONG(data[std::size_t(i)]);
    }
    array = std::move(converted);
}

} // namespace

HRESULT UnloadSafeArrayLongsInVariant(const VARIANT& value, std::vector<LONG>& array) {
    if (!(value.vt & VT_ARRAY))
        return E_INVALIDARG;
    SAFEARRAY* psa =
        (value.vt & VT_BYREF) ? (value.pparray ? *value.pparray : nullptr) : value.parray;
    if (!psa)
        return E_INVALIDARG;
    const UINT dims = SafeArrayGetDim(psa);
    const UINT elemsize = SafeArrayGetElemsize(psa);
    LONG lb = 0;
    LONG ub = -1;
    HRCHECK(SafeArrayGetLBound(psa, 1, &lb));
    HRCHECK(SafeArrayGetUBound(psa, 1, &ub));
    const LONG n = ub - lb + 1;
    if (dims > 1 || n < 2)
        return E_INVALIDARG;

    switch (VARTYPE(value.vt & VT_TYPEMASK)) {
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
