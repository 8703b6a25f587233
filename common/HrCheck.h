// The servers' check of tested calls: HRCHECK(call) passes a success code through silently and
// reports a failure code in the assertion box captioned "HRCHECK: ". The code is returned
// unchanged either way (unless the user terminates). Its friends raise the failure after the
// report, or drop a code the caller deliberately ignores.
#pragma once

#include "platform/com/Error.h"
#include "platform/com/Types.h"

#include <string>

namespace common {

// The report of a failed code: "'%s': %s @ %s/%d" with the system's text for the code, or
// "(%s) Error: %lX (%ld) @ %s/%d" when the system has none.
std::string hrFailureMessage(HRESULT hr, const char* callText, const char* file, int line);

HRESULT hrCheck(HRESULT hr, const char* callText, const char* file, int line);

// The check of callers that go on after a failed call (the chart preference server's chart
// calls): a failure code shows the "HRCHECK: " box with the report; Yes raises the report as
// com::Error with the failed code and the source, No and Cancel return the code so that the
// caller goes on with what the call left. The failed call's own error information is dropped
// either way: the report is the system's text for the code.
HRESULT hrCheckOrRaise(HRESULT hr, const char* callText, const char* file, int line,
                       const std::string& source);

// Drops the code of a call whose failure the caller deliberately ignores (say why beside the
// call). A failure's error information is forgotten, so that it cannot be reported with a later
// failure that leaves none of its own.
void ignoreFailure(HRESULT hr);

} // namespace common

#define HRCHECK(call) ::common::hrCheck((call), #call, __FILE__, __LINE__)

// HRCHECK with the reported call text given explicitly, for reports that must read as
// documented whatever the formatting of the code.
#define HRCHECK_TEXT(call, text) ::common::hrCheck((call), (text), __FILE__, __LINE__)

// A tested call whose failure is reported as HRCHECK does and then raised as com::Error
// (com::check); the success code is the value.
#define HRCHECK_THROW(call) ::com::check(HRCHECK(call))
#define HRCHECK_THROW_TEXT(call, text) ::com::check(HRCHECK_TEXT(call, text))
