// What the automation classes of VeltroController share: the library's lock count, IDispatch
// from the type library's tables, the ISupportErrorInfo answer for the class's default interface
// and the member boundary, which reports every failure of the work as error information (source:
// the class's registered ProgID, interface: the default one) and DISP_E_EXCEPTION.
#pragma once

#include "VeltroCyUsbController/interfaces/VeltroController.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Object.h"

#include <utility>

namespace veltro {

// The lock count of the library: raised by every live object, read by DllCanUnloadNow.
com::ModuleLock& veltroControllerLock();

template <typename Default, const com::CoclassInfo& Coclass>
class TServerObject : public com::AutomationClass<Default, Coclass, &veltroControllerLock> {
protected:
    template <typename F> static HRESULT guarded(F&& body) {
        return com::guard(Default::uuid, Coclass.clsid, std::forward<F>(body));
    }
};

} // namespace veltro
