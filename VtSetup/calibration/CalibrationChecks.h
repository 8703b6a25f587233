// The tested calls of the calibrations' steps: a failure is reported in the "HRCHECK: " box and
// then ends the calibration with the report as its message whichever answer the operator gives,
// since what a step would hand back after a failed call is undefined.
#pragma once

#include "platform/com/Types.h"

namespace vtsetup {

HRESULT testedCall(HRESULT hr, const char* callText, const char* file, int line);

} // namespace vtsetup

#define VT_TESTED(call) ::vtsetup::testedCall((call), #call, __FILE__, __LINE__)
#define VT_TESTED_TEXT(call, text) ::vtsetup::testedCall((call), (text), __FILE__, __LINE__)
