// The framework's text conversions (header values of the DOS-era files, registry texts): a whole
// text read as a 32-bit integer or as a real, with a decimal point whatever the locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace common {

// The text, blanks around it allowed, as one decimal 32-bit integer with an optional sign.
// Throws Exception "'%s' is not a valid integer value" for any other text, the empty one too.
int32_t StrToInt(std::string_view text);

// The text, blanks around it allowed, as a finite decimal real ("12", "-1.5", "2.5e3"); none for
// any other text (the empty one, "inf", "nan", hexadecimal forms, values beyond a double).
std::optional<double> TryStrToFloat(std::string_view text);

// The same, raising the framework's conversion error for a text that is none. Throws
// Exception "'%s' is not a valid floating point value" for any other text (the empty one,
// "inf", "nan" and hexadecimal forms too) and for a value beyond the range of a double.
double StrToFloat(std::string_view text);

} // namespace common
