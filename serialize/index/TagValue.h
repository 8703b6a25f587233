// The Tag of an index object: free for clients. Reading gives the stored object reference when an
// object is stored, otherwise a copy of the stored value; assigning stores a copy of the value or
// the reference.
#pragma once

#include "platform/com/Variant.h"

#include <utility>

namespace serialize::index {

class TagValue {
public:
    HRESULT get(VARIANT* pVal) const {
        if (!pVal)
            return E_POINTER;
        VariantInit(pVal);
        return VariantCopy(pVal, &m_value);
    }
    HRESULT put(const VARIANT& value) {
        com::Variant copy;
        if (const HRESULT hr = VariantCopyInd(&copy, &value); FAILED(hr))
            return hr;
        m_value = std::move(copy);
        return S_OK;
    }
    const VARIANT& value() const { return m_value; }

private:
    com::Variant m_value;
};

} // namespace serialize::index
