#include "profile/Oleerrorinfo.h"

#include "platform/com/ComPtr.h"
#include "platform/com/Error.h"
#include "platform/com/Unknown.h"

namespace profile {

namespace {

bool describedByErrorObject(IUnknown* object, const GUID& identifier) {
    if (!object || identifier == GUID_NULL)
        return true;
    com::ComPtr<ISupportErrorInfo> support;
    if (FAILED(object->QueryInterface(ISupportErrorInfo::uuid, support.putVoid())) || !support)
        return false;
    return support->InterfaceSupportsErrorInfo(identifier) == S_OK;
}

} // namespace

void OleCheckErrorInfo(HRESULT result, IUnknown* object, const GUID& identifier) {
    if (result >= 0)
        return;
    if (describedByErrorObject(object, identifier)) {
        const com::ErrorDetails details = com::takeErrorInfo();
        if (details.present)
            throw EOleException(details.description, result, details.source, details.helpFile,
                                static_cast<int>(details.helpContext));
    } else {
        static_cast<void>(com::takeErrorInfo()); // another call's error: not this failure's
    }
    const std::string name = com::toString(identifier);
    throw EOleException("OleAutomation error CLSID " + name + ", no description available", result,
                        name, "", 0);
}

} // namespace profile
