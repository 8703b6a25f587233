// Number formats as cells carry them ("0.00", "##########.000", "#########0.0##"): "#" and "0"
// digit places before and after one ".", "," for thousands, "%", literal text around the digits
// (quoted or after "\"). An empty format and "General" show the number as GeneralText does.
// At most 30 decimals are shown, however many places the format has.
// The decimal separator is always ".".
#pragma once

#include <string>
#include <string_view>

namespace sheet {

std::string FormatNumber(double number, std::string_view format);

} // namespace sheet
