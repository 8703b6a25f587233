// printf and scanf in the "C" numeric locale, whatever locale the process runs under: command
// languages of the instruments and the settings in the registry always use "." as the decimal
// separator (a Qt program takes the user's locale, where it may be ",").
#pragma once

#include <string>

namespace common {

std::string cformat(const char* format, ...) __attribute__((format(printf, 1, 2)));
int cscanf(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));

} // namespace common
