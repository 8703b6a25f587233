// Bodies of the plain property members shared by the server's classes: a get/put pair of a
// stored field is one call each, and a put that checks first (locking, ranges) ends in one.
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

// get whose missing output is E_INVALIDARG rather than E_POINTER.
template <typename T> HRESULT getValueOrInvalid(T* out, const T& value) {
    if (!out)
        return E_INVALIDARG;
    *out = value;
    return S_OK;
}

// put: stores the value as given.
template <typename T> HRESULT putValue(T& field, const T& value) {
    field = value;
    return S_OK;
}

// get of a flag kept as bool: VARIANT_TRUE or VARIANT_FALSE.
inline HRESULT getFlag(VARIANT_BOOL* out, bool value) {
    return getValue(out, toVariantBool(value));
}

// put of a flag kept as bool: any value but VARIANT_FALSE sets it.
inline HRESULT putFlag(bool& field, VARIANT_BOOL value) {
    return putValue(field, value != VARIANT_FALSE);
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

// put of an object reference: the field holds its own counted reference to the object, or null.
template <typename I> HRESULT putObject(com::ComPtr<I>& field, I* value) {
    field = value;
    return S_OK;
}

} // namespace mirl
