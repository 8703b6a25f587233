// What every automation class of MirlViewer shares: the library's lock count, the member boundary
// (exceptions become error information of the class's default interface, with the class's
// registered ProgID as source) and the ISupportErrorInfo answer for that interface.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/com/Object.h"

#include <utility>

namespace viewer {

// The lock count of the viewer library: raised by every live object, read by the module's
// DllCanUnloadNow.
com::ModuleLock& mirlViewerLock();

// Default: the class's default interface; Coclass: its coclass.
template <typename Default, const com::CoclassInfo& Coclass>
class TServerObject : public com::AutomationClass<Default, Coclass, &mirlViewerLock> {
protected:
    // Runs a member body at the boundary, reporting errors under the default interface.
    template <typename F> static HRESULT guarded(F&& body) {
        return com::guard(Default::uuid, Coclass.clsid, std::forward<F>(body));
    }
};

} // namespace viewer
