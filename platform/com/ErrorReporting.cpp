#include "platform/com/Activation.h"
#include "platform/com/Error.h"
#include "platform/com/Object.h"

namespace com {

std::string errorSourceFor(const CLSID& clsid) {
    if (clsid == GUID_NULL)
        return {};
    return progIdFromClsid(clsid);
}

HRESULT reportError(const IID& iid, const CLSID& clsid, const std::string& description) {
    setErrorInfo(iid, errorSourceFor(clsid), description);
    return DISP_E_EXCEPTION;
}

} // namespace com
