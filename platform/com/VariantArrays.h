// The arrays that VARIANTs carry: the size of one element of each array type (the table behind
// SafeArrayCreate, by-reference copies and by-reference results), and the one-dimensional array
// that a member taking an array argument reads.
#pragma once

#include "platform/com/SafeArray.h"

#include <cstddef>
#include <optional>

namespace com {

// The bytes of one element of type vt: 1 to 8 for the numbers, dates, currency, Booleans and
// error codes, a pointer's size for strings and interface references, a VARIANT's for
// VT_VARIANT; 0 for a code no array holds (VT_EMPTY, VT_NULL, flags, unknown codes).
ULONG elementSize(VARTYPE vt);

// The array a VARIANT carries directly or by reference; null when it carries none.
SAFEARRAY* arrayOf(const VARIANT& v);

// A one-dimensional array as a VARIANT carries it.
struct ArrayVector {
    SAFEARRAY* array = nullptr;
    VARTYPE type = VT_EMPTY; // the element type the VARIANT names (vt without its flags)
    LONG lowerBound = 0;
    std::size_t count = 0;
};

// The array v carries (directly or by reference) when it has exactly one dimension; none when v
// carries no array or one of another number of dimensions.
std::optional<ArrayVector> vectorOf(const VARIANT& v);

} // namespace com
