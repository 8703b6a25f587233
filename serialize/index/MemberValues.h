// How the members of the index objects hand out what they hold: a value, a text or a new
// reference to an object (none stays none).
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/Types.h"

#include <string_view>

namespace serialize::index {

template <typename T> HRESULT valueOut(T held, T* out) {
    if (!out)
        return E_POINTER;
    *out = held;
    return S_OK;
}

inline HRESULT textOut(std::string_view held, BSTR* out) {
    if (!out)
        return E_POINTER;
    *out = com::Bstr(held).detach();
    return S_OK;
}

template <typename I> HRESULT objectOut(I* held, I** out) {
    if (!out)
        return E_POINTER;
    if (held)
        held->AddRef();
    *out = held;
    return S_OK;
}

} // namespace serialize::index
