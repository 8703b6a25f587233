// The automation error check of the viewer: a failed result code of a call becomes EOleException,
// carrying the called server's own description when its error object describes this failure and
// "OleAutomation error CLSID %s, no description available" otherwise. Called directly after the
// call it tests, on the same thread.
#pragma once

#include "common/Exception.h"
#include "platform/com/Guid.h"
#include "platform/com/Types.h"

#include <string>

struct IUnknown;

namespace profile {

class EOleException : public Exception {
public:
    EOleException(const std::string& message, HRESULT errorCode, std::string source,
                  std::string helpFile, int helpContext)
        : Exception(message, helpContext), m_errorCode(errorCode), m_source(std::move(source)),
          m_helpFile(std::move(helpFile)) {}

    HRESULT ErrorCode() const { return m_errorCode; }
    const std::string& Source() const { return m_source; }
    const std::string& HelpFile() const { return m_helpFile; }

private:
    HRESULT m_errorCode;
    std::string m_source;
    std::string m_helpFile;
};

// Returns for a success code; raises EOleException for a failure. object may be null and
// identifier the null GUID: the thread's error object is then taken as describing the failure.
void OleCheckErrorInfo(HRESULT result, IUnknown* object, const GUID& identifier);

} // namespace profile
