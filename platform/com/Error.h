// Client-side failures: a failed HRESULT with its error information turned back into an exception.
#pragma once

#include "platform/com/Guid.h"
#include "platform/com/Types.h"

#include <stdexcept>
#include <string>

namespace com {

class Error : public std::runtime_error {
public:
    Error(HRESULT hr, const std::string& description, std::string source = {}, IID iid = GUID_NULL);
    HRESULT hr() const { return m_hr; }
    const std::string& source() const { return m_source; }
    const IID& iid() const { return m_iid; }

private:
    HRESULT m_hr;
    std::string m_source;
    IID m_iid;
};

// The thread's current error information, taken (and cleared) for a failed call.
struct ErrorDetails {
    bool present = false;
    IID iid = GUID_NULL;
    std::string source;
    std::string description;
    std::string helpFile;
    DWORD helpContext = 0;
};
ErrorDetails takeErrorInfo();

// Sets the thread's error information, as a server member does before returning DISP_E_EXCEPTION.
void setErrorInfo(const IID& iid, const std::string& source, const std::string& description);

// Throws com::Error for a failed hr, with the thread's error description when there is one,
// otherwise "OleAutomation error CLSID %s, no description available" with the given class.
// Returns hr unchanged on success.
HRESULT check(HRESULT hr, const CLSID& clsid = GUID_NULL);

// The system's text for a code ("Unspecified error", "No such interface supported", ...), empty
// when there is none.
std::string systemMessage(HRESULT hr);

} // namespace com
