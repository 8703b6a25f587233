// How the calibrations check the calls they make: a tested call whose failure is reported in the
// "HRCHECK: " box and then ends the calibration with the report as its message, whichever answer
// the operator gives (what a step would hand back after a failed call is undefined); a raising
// call whose failure carries the server's own description; and the assertion report.
#pragma once

#include "common/Assert.h"
#include "platform/com/Error.h"

namespace vtsetup {

// The report of a failed tested call, raised as com::Error after the box.
void raiseTestedCall(HRESULT hr, const char* callText, const char* file, int line);

// The assertion report of a failed condition: "%s @ %s/%d" in the "_ASSERTE: " box; Yes raises
// com::Error E_FAIL "%s failed - %s/%d", No goes on.
void assertionReport(const char* condition, const char* file, int line);

inline HRESULT testedCall(HRESULT hr, const char* callText, const char* file, int line) {
    if (FAILED(hr))
        raiseTestedCall(hr, callText, file, line);
    return hr;
}

} // namespace vtsetup

// A tested call: reports a failure and raises it.
#define VT_TESTED(call) ::vtsetup::testedCall((call), #call, __FILE__, __LINE__)
#define VT_TESTED_TEXT(call, text) ::vtsetup::testedCall((call), (text), __FILE__, __LINE__)
// A checked condition, reported with its documented text.
#define VT_ASSERT(cond, text)                                                                      \
    (static_cast<bool>(cond) ? void(0) : ::vtsetup::assertionReport((text), __FILE__, __LINE__))
// A raising call: a failure raises com::Error with the server's description.
#define VT_RAISING(call) ::com::check(call)
