// Time texts of recipes and runs: whole seconds from "S", "M:S" or "H:M:S" texts and back to the
// "H:MM:SS" form of the recipe grid's Scan Time cells and the run-time boxes (TimeConvFunc), and
// the main window's conversions of the durations an operator types (Time_Sec_Convert) and of
// seconds into the time-of-day value an etch step takes (SecondsToDate).
#pragma once

#include "platform/com/Types.h"

#include <cstdint>
#include <string>

namespace TimeConvFunc {

// Split at ":": no part (the empty text) and four or more parts give 0; one part is the number
// itself, M:S gives 60 M + S, H:M:S 3600 H + 60 M + S. Each part is rounded to a whole number
// (halves to even) before the 32-bit sum. A part that is no number (an empty part too) raises
// Type mismatch (13), a result beyond 32 bits Overflow (6).
int32_t TimeToSeconds(const std::string& text);

// "H:MM:SS": whole hours rounded down (so -1 gives "-1:59:59"), minutes and seconds of two
// digits; hours are not folded into days.
std::string SecondsToTime(int32_t seconds);

} // namespace TimeConvFunc

namespace capture {

inline constexpr const char* TimeNotConvertedMessage =
    "Time format can not be converted to seconds.  Please correct input and try again.";
inline constexpr const char* TimeExtraCharactersMessage =
    " The time input has extra characters.  Please correct and try again.";

// The seconds of a duration text: a number as a whole is seconds (with its fraction); otherwise
// the text must hold colons, is completed with zeros where a part is missing (":30" becomes
// "0:30", "5:" "5:0", "5::" "5:0:0", "5::7" "5:0:7", "1:2:" "1:2:0"; the text is rewritten so)
// and read as M:S or H:M:S, each part one or two characters of a number. On success error is
// false and message empty; otherwise error is true, the result 0 and message says why.
double Time_Sec_Convert(std::string& time, bool& error, std::string& message);

// Seconds as a date-time duration from the zero date: hours, minutes and the seconds rounded to
// a whole number (halves to even); 24 hours or more carry into the date part.
DATE SecondsToDate(double secs);

// Whether a text reads as a number as a whole: blanks around, an optional sign, digits with an
// optional decimal point, an optional exponent.
bool IsNumberText(const std::string& text);

} // namespace capture
