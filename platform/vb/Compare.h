// The run time's comparison of two variants: numbers by value, texts by character code (binary
// mode) or without regard to letter case (text mode), Empty as 0 beside a number and as the empty
// text beside a text, and a number below any text. Null and values that are neither number nor
// text cannot be compared: "Type mismatch" (13).
#pragma once

#include "platform/com/Variant.h"

#include <compare>

namespace vb {

enum class CompareMethod { Binary, Text };

// Whether the variant holds a number of any width, a date, a Boolean or Empty.
bool HoldsNumber(const VARIANT& value);

std::partial_ordering Compare(const VARIANT& a, const VARIANT& b,
                              CompareMethod method = CompareMethod::Binary);

} // namespace vb
