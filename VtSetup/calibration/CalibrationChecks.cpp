#include "VtSetup/calibration/CalibrationChecks.h"

#include "common/HrCheck.h"

namespace vtsetup {

void raiseTestedCall(HRESULT hr, const char* callText, const char* file, int line) {
    static_cast<void>(com::takeErrorInfo());
    const std::string message = common::hrFailureMessage(hr, callText, file, line);
    static_cast<void>(common::askToTerminate("HRCHECK: ", message));
    throw com::Error(hr, message, common::sourceName(file));
}

void assertionReport(const char* condition, const char* file, int line) {
    const std::string where = common::sourceName(file) + "/" + std::to_string(line);
    if (common::askToTerminate("_ASSERTE: ", std::string(condition) + " @ " + where))
        throw com::Error(E_FAIL, std::string(condition) + " failed - " + where,
                         common::sourceName(file));
}

} // namespace vtsetup
