#include "platform/vb/Compare.h"

#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <algorithm>
#include <cwctype>

namespace vb {

namespace {

bool isText(const VARIANT& value) {
    return value.vt == VT_BSTR;
}

} // namespace

bool HoldsNumber(const VARIANT& value) {
    switch (value.vt) {
    case VT_EMPTY:
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BOOL:
    case VT_DECIMAL:
        return true;
    default:
        return false;
    }
}

namespace {

OLECHAR folded(OLECHAR c) {
    return static_cast<OLECHAR>(std::towlower(static_cast<wint_t>(c)));
}

std::strong_ordering compareTexts(BSTR a, BSTR b, CompareMethod method) {
    const UINT la = a ? SysStringLen(a) : 0;
    const UINT lb = b ? SysStringLen(b) : 0;
    if (method == CompareMethod::Binary)
        return std::lexicographical_compare_three_way(a, a + la, b, b + lb);
    return std::lexicographical_compare_three_way(
        a, a + la, b, b + lb, [](OLECHAR x, OLECHAR y) { return folded(x) <=> folded(y); });
}

} // namespace

std::partial_ordering Compare(const VARIANT& a, const VARIANT& b, CompareMethod method) {
    const bool textA = isText(a) || (a.vt == VT_EMPTY && isText(b));
    const bool textB = isText(b) || (b.vt == VT_EMPTY && isText(a));
    if (!(textA || HoldsNumber(a)) || !(textB || HoldsNumber(b)))
        throw Error(errTypeMismatch);
    if (textA && textB)
        return compareTexts(isText(a) ? a.bstrVal : nullptr, isText(b) ? b.bstrVal : nullptr,
                            method);
    if (textA != textB)
        return textA ? std::partial_ordering::greater : std::partial_ordering::less;
    return CDbl(a) <=> CDbl(b);
}

} // namespace vb
