#include "VeltroCyUsbController/CollectionImpl.h"

#include "common/Exception.h"
#include "platform/com/Bstr.h"
#include "platform/com/EnumVariant.h"

#include <cstring>

namespace veltro {

bool SameEntryValue(const VARIANT& a, const VARIANT& b) {
    if ((a.vt & (VT_BYREF | VT_ARRAY)) || (b.vt & (VT_BYREF | VT_ARRAY)) || a.vt != b.vt)
        return false;
    switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    case VT_I2:
        return a.iVal == b.iVal;
    case VT_I4:
        return a.lVal == b.lVal;
    case VT_R4:
        return double(a.fltVal) == double(b.fltVal);
    case VT_R8:
        return a.dblVal == b.dblVal;
    case VT_CY:
        return a.cyVal.int64 == b.cyVal.int64;
    case VT_DATE:
        return a.date == b.date;
    case VT_BSTR: {
        if (!a.bstrVal || !b.bstrVal)
            return a.bstrVal == b.bstrVal;
        const UINT length = SysStringLen(a.bstrVal);
        return length == SysStringLen(b.bstrVal) &&
               std::memcmp(a.bstrVal, b.bstrVal, length * sizeof(OLECHAR)) == 0;
    }
    case VT_BOOL:
        return (a.boolVal != 0) == (b.boolVal != 0);
    default:
        return false;
    }
}

void TCollectionImpl::Append(const VARIANT& value) {
    m_items.emplace_back(value);
}

void TCollectionImpl::Clear() {
    m_items.clear();
}

HRESULT TCollectionImpl::get_Count(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = LONG(m_items.size());
    return S_OK;
}

HRESULT TCollectionImpl::get__NewEnum(IUnknown** pVal) {
    if (!pVal)
        return E_POINTER;
    return guarded([&] { return com::createEnumVariant(moduleLock(), m_items, pVal); });
}

HRESULT TCollectionImpl::get_Item(LONG Index, VARIANT* pVal) {
    if (!pVal)
        return E_POINTER;
    if (Index < 1 || std::size_t(Index) > m_items.size())
        return E_INVALIDARG;
    return VariantCopy(pVal, &m_items[std::size_t(Index - 1)]);
}

HRESULT TCollectionImpl::put_Item(LONG Index, VARIANT newVal) {
    return guarded([&] {
        if (m_readOnly)
            throw Exception("Collection is read only");
        if (Index < 1 || std::size_t(Index) > m_items.size())
            return E_INVALIDARG;
        com::Variant copy;
        if (const HRESULT hr = VariantCopy(&copy, &newVal); FAILED(hr))
            return hr;
        m_items[std::size_t(Index - 1)] = std::move(copy);
        if (m_notify)
            m_notify();
        return S_OK;
    });
}

HRESULT TCollectionImpl::IndexByValue(VARIANT* Value, LONG* Index) {
    if (!Value || !Index)
        return E_POINTER;
    return guarded([&] {
        com::Variant working;
        const HRESULT hr =
            (Value->vt & VT_BYREF) ? VariantCopyInd(&working, Value) : VariantCopy(&working, Value);
        if (FAILED(hr))
            throw Exception("Failure converting by reference argument");
        *Index = -1;
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (SameEntryValue(working, m_items[i])) {
                *Index = LONG(i + 1);
                break;
            }
        }
        return S_OK;
    });
}

} // namespace veltro
