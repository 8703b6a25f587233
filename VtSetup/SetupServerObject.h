// What the automation classes of VeltroSetup share: the library's lock count, IDispatch from the
// type library's tables, ISupportErrorInfo for the class's default interface, and the member
// boundary that reports a failure as error information (source: the class's ProgID, interface:
// its default one) and DISP_E_EXCEPTION.
#pragma once

#include "VtSetup/interfaces/VeltroSetup.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Object.h"

#include <utility>

namespace vtsetup {

// The lock count of the library: raised by every live object, read by DllCanUnloadNow.
com::ModuleLock& veltroSetupLock();

template <typename Default, const com::CoclassInfo& Coclass>
class TSetupServerObject : public com::AutomationClass<Default, Coclass, &veltroSetupLock> {
protected:
    template <typename F> static HRESULT guarded(F&& body) {
        return com::guard(Default::uuid, Coclass.clsid, std::forward<F>(body));
    }
};

} // namespace vtsetup
