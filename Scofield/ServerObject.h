// What every automation class of MirlCrossSections shares: the library's lock count, IDispatch
// from the type library's tables, the ISupportErrorInfo answer for the class's default interface
// and the member boundary. At the boundary every failure of the work is reported with its text as
// error information (source: the class's registered ProgID) and DISP_E_EXCEPTION; a failure that
// carries a code of its own is reported the same way, its code not returned.
#pragma once

#include "Scofield/interfaces/MirlCrossSections.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Object.h"

#include <exception>
#include <new>
#include <utility>

namespace scofield {

// The lock count of the library: raised by every live object, read by DllCanUnloadNow.
com::ModuleLock& mirlCrossSectionsLock();

// Default: the class's default interface; Coclass: its coclass.
template <typename Default, const com::CoclassInfo& Coclass>
class TServerObject : public com::AutomationClass<Default, Coclass, &mirlCrossSectionsLock> {
protected:
    template <typename F> static HRESULT guarded(F&& body) {
        try {
            return std::forward<F>(body)();
        } catch (const std::bad_alloc&) {
            return com::reportError(Default::uuid, Coclass.clsid, "Out of memory");
        } catch (const std::exception& e) {
            return com::reportError(Default::uuid, Coclass.clsid, e.what());
        }
    }
};

} // namespace scofield
