#include "platform/com/VariantArrays.h"

namespace com {

ULONG elementSize(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
        return 8;
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return sizeof(void*);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

SAFEARRAY* arrayOf(const VARIANT& v) {
    if (!(v.vt & VT_ARRAY))
        return nullptr;
    if (v.vt & VT_BYREF)
        return v.pparray ? *v.pparray : nullptr;
    return v.parray;
}

std::optional<ArrayVector> vectorOf(const VARIANT& v) {
    SAFEARRAY* psa = arrayOf(v);
    if (!psa || SafeArrayGetDim(psa) != 1)
        return std::nullopt;
    LONG lower = 0;
    LONG upper = -1;
    if (FAILED(SafeArrayGetLBound(psa, 1, &lower)) || FAILED(SafeArrayGetUBound(psa, 1, &upper)))
        return std::nullopt;
    const long long count = static_cast<long long>(upper) - lower + 1;
    return ArrayVector{psa, VARTYPE(v.vt & VT_TYPEMASK), lower,
                       count > 0 ? std::size_t(count) : std::size_t(0)};
}

} // namespace com
