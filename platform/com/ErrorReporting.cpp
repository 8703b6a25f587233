/*
 * Turns failures into a failing HRESULT plus the thread's error information, naming the source by
 * the class's ProgID when an error names none itself.
 */
#include "platform/com/Activation.h"
#include "platform/com/Error.h"
#include "platform/com/Object.h"

namespace com {

std::string errorSourceFor(const CLSID& clsid) {
    // Without a class there is no ProgID to look up, so the source stays empty.
    if (clsid == GUID_NULL)
        return {};
    return progIdFromClsid(clsid);
}

HRESULT reportError(const IID& iid, const CLSID& clsid, const std::string& description) {
    setErrorInfo(iid, errorSourceFor(clsid), description);
    return DISP_E_EXCEPTION;
}

HRESULT reportError(const IID& iid, const CLSID& clsid, const Error& error) {
    setErrorInfo(iid, error.source().empty() ? errorSourceFor(clsid) : error.source(),
                 error.what());
    return FAILED(error.hr()) ? error.hr() : DISP_E_EXCEPTION; // an exception is never a success
}

} // namespace com
