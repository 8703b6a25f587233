// Failures as exceptions: a failed HRESULT with its error information, on the client side turned
// back from a failed call, on the server side raised by a member for its boundary to report. The
// error numbers of Visual Basic components and their HRESULTs map onto each other, so that a
// number raised inside a member reaches its caller as the same number.
#pragma once

#include "platform/com/Guid.h"
#include "platform/com/Types.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace com {

// The HRESULT a Visual Basic component answers for an error number: a plain number (1 to 65535)
// becomes the FACILITY_CONTROL code 0x800A0000 | number; a number that already has the form of an
// HRESULT (negative, as the vbObjectError-based ones) stands for itself. 0 and numbers above
// 65535 cannot be raised: they answer the code of error 5, "Invalid procedure call or argument".
HRESULT hresultFromNumber(int32_t number);
// The error number a Visual Basic caller reads for an HRESULT: the low word of a FACILITY_CONTROL
// failure, otherwise the HRESULT itself.
int32_t numberFromHresult(HRESULT hr);

class Error : public std::runtime_error {
public:
    Error(HRESULT hr, const std::string& description, std::string source = {}, IID iid = GUID_NULL);
    HRESULT hr() const { return m_hr; }
    int32_t number() const { return numberFromHresult(m_hr); }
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
// otherwise "OleAutomation error CLSID %s, no description available" with the given class; its
// number() is the error number a member raised. Returns hr unchanged on success.
HRESULT check(HRESULT hr, const CLSID& clsid = GUID_NULL);

// The system's text for a code ("Unspecified error", "No such interface supported", ...), empty
// when there is none.
std::string systemMessage(HRESULT hr);

} // namespace com
