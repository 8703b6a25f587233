// Values the chart's tests share.
#pragma once

#include "platform/com/Variant.h"

namespace chart::testing {

// A value of the same type as the given one, different from it: integers of any width (colours
// among them) grow by 7.
inline com::Variant changed(const com::Variant& v) {
    switch (v.type()) {
    case VT_BOOL:
        return com::Variant(!v.toBool());
    case VT_R8:
        return com::Variant(v.toDouble() + 0.5);
    case VT_BSTR:
        return com::Variant(v.toString() + "x");
    default:
        return com::Variant(LONG(v.toLong() + 7));
    }
}

} // namespace chart::testing
