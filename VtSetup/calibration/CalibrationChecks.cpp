#include "VtSetup/calibration/CalibrationChecks.h"

#include "VtSetup/ErrorReporting.h"
#include "common/Assert.h"
#include "common/HrCheck.h"
#include "platform/com/Error.h"

namespace vtsetup {

HRESULT testedCall(HRESULT hr, const char* callText, const char* file, int line) {
    if (SUCCEEDED(HrCheck(hr, callText, file, line)))
        return hr;
    throw com::Error(hr, common::hrFailureMessage(hr, callText, file, line),
                     common::sourceName(file));
}

} // namespace vtsetup
