// What the automation classes of VeltroMotorControlLib share: the library's lock count, IDispatch
// from the type library's tables and the member boundary, which reports a failure with its text as
// error information (source: the class's ProgID; interface: the member's declaring interface) and
// DISP_E_EXCEPTION.
#pragma once

#include "MotorControlIP/interfaces/VeltroMotorControlLib.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Object.h"

#include <exception>
#include <new>
#include <utility>

namespace vmc {

com::ModuleLock& motorServerLock();

template <typename Default, const com::CoclassInfo& Coclass>
class TMotorServerObject : public com::AutomationClass<Default, Coclass, &motorServerLock> {
protected:
    template <typename F> static HRESULT guarded(const IID& declaring, F&& body) {
        try {
            return std::forward<F>(body)();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (const std::exception& e) {
            return com::reportError(declaring, Coclass.clsid, e.what());
        }
    }
};

} // namespace vmc
