// Time texts of recipes and runs: whole seconds from "S", "M:S" or "H:M:S" texts and back to the
// "H:MM:SS" form of the recipe grid's Scan Time cells and the run-time boxes, and the main
// window's lenient conversion (Time_Sec_Convert) that the template editors and the grid's change
// handling use.
#pragma once

#include <cstdint>
#include <string>

namespace TimeConvFunc {

// Split at ":": one part is the number itself, M:S gives 60 M + S, H:M:S 3600 H + 60 M + S, more
// than three parts 0; rounded to a whole second, halves to even. A part that is no number raises
// Type mismatch (13), a result beyond 32 bits Overflow (6).
int32_t TimeToSeconds(const std::string& text);

// "H:MM:SS": hours without a leading zero, minutes and seconds of two digits; 0 gives "0:00:00".
std::string SecondsToTime(int32_t seconds);

} // namespace TimeConvFunc

namespace capture {

inline constexpr const char* TimeNotConvertedMessage =
    "Time format can not be converted to seconds.  Please correct input and try again.";

// The seconds of a time text: a plain number is seconds, "M:SS" and "H:MM:SS" are converted; a
// leading or trailing colon is completed with 0 (the text is rewritten so). An empty or
// unconvertible text sets error and message (TimeNotConvertedMessage) and gives 0.
double Time_Sec_Convert(std::string& time, bool& error, std::string& message);

} // namespace capture
