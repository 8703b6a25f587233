// Bodies of the plain property members shared by the server's classes.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"

namespace mirl {

// get: the stored value; E_POINTER for a null output.
template <typename T> HRESULT getValue(T* out, const T& value) {
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}

// get of a text: a copy of the stored text with its full length.
inline HRESULT getText(BSTR* out, const com::Bstr& value) {
    if (!out)
        return E_POINTER;
    *out = value.copy();
    return S_OK;
}

// put of a text: stores a copy of the given text with its full length.
inline HRESULT putText(com::Bstr& field, BSTR value) {
    field = com::Bstr::copyOf(value);
    return S_OK;
}

// get of a VARIANT: the output is cleared and receives a copy.
inline HRESULT getVariant(VARIANT* out, const VARIANT& value) {
    if (!out)
        return E_POINTER;
    VariantClear(out);
    return VariantCopy(out, &value);
}

// put of a VARIANT: the stored value is replaced by a copy.
inline HRESULT putVariant(com::Variant& field, const VARIANT& value) {
    return VariantCopyInd(&field, &value);
}

// get of an object reference: a counted copy, or null; E_POINTER for a null output or one that
// already holds an object.
template <typename I> HRESULT getObject(I** out, const com::ComPtr<I>& value) {
    if (!out || *out)
        return E_POINTER;
    *out = value.copy();
    return S_OK;
}

} // namespace mirl
