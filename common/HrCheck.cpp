#include "common/HrCheck.h"

#include "common/Assert.h"
#include "platform/com/Error.h"

#include <cstdio>

namespace common {

std::string hrFailureMessage(HRESULT hr, const char* callText, const char* file, int line) {
    const std::string call = callText ? callText : "";
    const std::string where = " @ " + sourceName(file) + "/" + std::to_string(line);
    const std::string text = com::systemMessage(hr);
    if (!text.empty())
        return "'" + call + "': " + text + where;
    char code[48];
    std::snprintf(code, sizeof(code), "%lX (%ld)", static_cast<unsigned long>(uint32_t(hr)),
                  static_cast<long>(hr));
    return "(" + call + ") Error: " + code + where;
}

HRESULT hrCheck(HRESULT hr, const char* callText, const char* file, int line) {
    if (SUCCEEDED(hr))
        return hr;
    const std::string message = hrFailureMessage(hr, callText, file, line);
    reportAssertion("HRCHECK: ", message, message);
    return hr;
}

HRESULT hrCheckOrRaise(HRESULT hr, const char* callText, const char* file, int line,
                       const std::string& source) {
    if (SUCCEEDED(hr))
        return hr;
    static_cast<void>(com::takeErrorInfo());
    const std::string message = hrFailureMessage(hr, callText, file, line);
    if (askToTerminate("HRCHECK: ", message))
        throw com::Error(hr, message, source);
    return hr;
}

void ignoreFailure(HRESULT hr) {
    if (FAILED(hr))
        static_cast<void>(com::takeErrorInfo());
}

} // namespace common
