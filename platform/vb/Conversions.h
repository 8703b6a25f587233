// The Visual Basic conversion rules that the suite's code relies on, so that code written after
// VB statements behaves as they did: CInt and CLng round halves to even and fail with Overflow
// (6), text that is no number fails with Type mismatch (13), a Null fails with Invalid use of
// Null (94), True is -1, CStr writes numbers and dates as the run time does (en-US), Format
// writes a number through a digit pattern such as "#.#", and Split of the empty text gives no
// parts. Failures are vb::Error.
#pragma once

#include "platform/com/Rounding.h"
#include "platform/com/Variant.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vb {

// VB's Boolean values as integers.
inline constexpr int16_t True = -1;
inline constexpr int16_t False = 0;

bool IsNull(const VARIANT& value);
bool IsEmpty(const VARIANT& value);

// Conversions of a Variant: Empty converts as 0 (or the empty text), Null fails with 94.
int16_t CInt(const VARIANT& value);
int32_t CLng(const VARIANT& value);
double CDbl(const VARIANT& value);
bool CBool(const VARIANT& value);
// A number converts as a date serial (days since 30 December 1899); text as a date or time.
DATE CDate(const VARIANT& value);
std::string CStr(const VARIANT& value);

// The same conversions of a real.
int16_t CInt(double value);
int32_t CLng(double value);
std::string CStr(double value);

// Rounds to the nearest whole number, halves to the even one: 2.5 gives 2, 3.5 gives 4 (the
// OLE coercions' rule, which CInt and CLng follow).
using com::roundHalfEven;

// Round(value, decimals): to that many decimals (0 to 22), halves to the even digit, as VB's Round
// does on the scaled value: Round(2.345, 2) gives 2.34, Round(30.25, 1) gives 30.2.
double Round(double value, int decimals);

// Format(value, pattern) for numeric patterns of the digit placeholders "#" (a digit, none when
// not significant) and "0" (a digit, always written), an optional "." (always written) and ","
// (thousands grouping); text before and after the placeholders is copied. The last decimal
// place is rounded half away from zero. "#.#" gives "285." for 285, ".5" for 0.5.
std::string Format(double value, std::string_view pattern);

// Split(text, delimiter): the parts between the delimiters, empty parts included; the empty
// text gives no parts at all, an empty delimiter the whole text as one part.
std::vector<std::string> Split(std::string_view text, std::string_view delimiter);

// Trim(text): the text without its leading and trailing spaces. Only spaces go, as with VB's Trim:
// tabs and line breaks stay.
std::string Trim(std::string_view text);

} // namespace vb
