// Small value functions of the document store, the graph classes and the dialogs, on the variant
// values that database fields and late-bound properties deliver.
#pragma once

#include "platform/com/Variant.h"

#include <string>

namespace basDeclares {

// The value rounded to two decimals, halves towards plus infinity; Null gives the integer 0, a
// value that is no number gives Empty. Never raises.
com::Variant RoundTo2(const VARIANT& value);

// The integer part of the value (rounded down) plus one, in the value's numeric type; Null gives
// 0. A value that is no number raises "Type mismatch" (13).
com::Variant IntPlusOne(const VARIANT& value);

// The fallback when the value is Null, else the value as it came.
com::Variant NullDefault(const VARIANT& value, const VARIANT& fallback);

// The first when it is strictly greater than the second, else the second (so a comparison with
// Null gives the second). Raises only where the two cannot be compared at all.
com::Variant MaxOf(const VARIANT& first, const VARIANT& second);

// The number a text starts with, after leading blanks and tabs (an optional "+" or "-", digits,
// a decimal point, an exponent); 0 when it starts with none (Val).
double Val(const std::string& text);

} // namespace basDeclares
