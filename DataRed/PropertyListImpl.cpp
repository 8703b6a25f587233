#include "DataRed/PropertyListImpl.h"

#include "DataRed/MemberHelpers.h"
#include "platform/com/Bstr.h"
#include "platform/com/EnumVariant.h"

#include <algorithm>
#include <cwctype>

namespace mirl {

namespace {

char16_t fold(char16_t c) {
    return char16_t(std::towlower(wint_t(c)));
}

std::u16string wideName(BSTR b) {
    return std::u16string(com::view(b));
}

bool isPosition(const VARIANT& v) {
    return v.vt == VT_I4 || v.vt == VT_I2;
}
LONG positionOf(const VARIANT& v) {
    return v.vt == VT_I4 ? v.lVal : v.iVal;
}

} // namespace

bool WStrInsensitiveLess::operator()(const std::u16string& a, const std::u16string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char16_t x, char16_t y) { return fold(x) < fold(y); });
}

PropertyListCollType::iterator TPropertyListImpl::at(LONG position) {
    auto it = m_properties.begin();
    for (LONG n = position; n - 1 > 0 && it != m_properties.end(); --n)
        ++it;
    return it;
}

HRESULT TPropertyListImpl::get_Count(LONG* pVal) {
    return getValue(pVal, LONG(m_properties.size()));
}

HRESULT TPropertyListImpl::get_Item(VARIANT Index, VARIANT* pVal) {
    return guarded([&]() -> HRESULT {
        if (isPosition(Index)) {
            if (!pVal)
                return E_POINTER;
            const auto it = at(positionOf(Index));
            if (it == m_properties.end())
                return E_FAIL;
            VariantClear(pVal);
            pVal->vt = VT_BSTR;
            pVal->bstrVal = SysAllocStringLen(it->first.data(), UINT(it->first.size()));
            return S_OK;
        }
        if (!pVal)
            return E_POINTER;
        VariantClear(pVal);
        if (Index.vt != VT_BSTR)
            return E_INVALIDARG;
        const auto it = m_properties.find(wideName(Index.bstrVal));
        if (it == m_properties.end())
            return E_INVALIDARG;
        return VariantCopy(pVal, &it->second);
    });
}

HRESULT TPropertyListImpl::put_Item(VARIANT Index, VARIANT newVal) {
    return guarded([&]() -> HRESULT {
        PropertyListCollType::iterator it;
        if (isPosition(Index))
            it = at(positionOf(Index));
        else if (Index.vt == VT_BSTR)
            it = m_properties.find(wideName(Index.bstrVal));
        else
            return E_INVALIDARG;
        if (it == m_properties.end())
            return E_INVALIDARG;
        return VariantCopyInd(&it->second, &newVal);
    });
}

HRESULT TPropertyListImpl::get__NewEnum(IUnknown** pVal) {
    return guarded([&]() -> HRESULT {
        if (!pVal)
            return E_POINTER;
        *pVal = nullptr;
        std::vector<com::Variant> names;
        try {
            names.reserve(m_properties.size());
            for (const auto& [name, value] : m_properties)
                names.emplace_back(com::Bstr(std::u16string_view(name)));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return com::createEnumVariant(moduleLock(), std::move(names), pVal);
    });
}

HRESULT TPropertyListImpl::Add(BSTR Name, VARIANT Value) {
    return guarded([&]() -> HRESULT {
        if (SysStringLen(Name) == 0)
            return E_INVALIDARG; // a property needs a name
        com::Variant copy;
        if (const HRESULT hr = VariantCopyInd(&copy, &Value); FAILED(hr))
            return hr;
        const auto [it, inserted] = m_properties.emplace(wideName(Name), std::move(copy));
        if (!inserted)
            return error("PropertyList Add Error: Property already exists?");
        return S_OK;
    });
}

HRESULT TPropertyListImpl::Remove(VARIANT Item) {
    return guarded([&]() -> HRESULT {
        com::Variant name;
        if (FAILED(VariantChangeType(&name, &Item, 0, VT_BSTR)))
            return E_INVALIDARG;
        const auto it = m_properties.find(wideName(name.bstrVal));
        if (it == m_properties.end())
            return E_INVALIDARG;
        m_properties.erase(it);
        return S_OK;
    });
}

} // namespace mirl
