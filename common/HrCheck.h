// The servers' check of tested calls: HRCHECK(call) passes a success code through silently and
// reports a failure code in the assertion box captioned "HRCHECK: ". The code is returned
// unchanged either way (unless the user terminates).
#pragma once

#include "platform/com/Types.h"

#include <string>

namespace common {

// The report of a failed code: "'%s': %s @ %s/%d" with the system's text for the code, or
// "(%s) Error: %lX (%ld) @ %s/%d" when the system has none.
std::string hrFailureMessage(HRESULT hr, const char* callText, const char* file, int line);

HRESULT hrCheck(HRESULT hr, const char* callText, const char* file, int line);

} // namespace common

#define HRCHECK(call) ::common::hrCheck((call), #call, __FILE__, __LINE__)
