// What every class of MirlMdbEditor shares: the library's lock count and the member boundary
// (exceptions become error information of the class's default interface).
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/com/Object.h"

#include <string>
#include <utility>

namespace dbeditor {

// The lock count of the editor library: raised by every live object, read by the module's
// DllCanUnloadNow.
com::ModuleLock& mirlMdbEditorLock();

// Default: the class's default interface; Coclass: its coclass.
template <typename Default, const com::CoclassInfo& Coclass>
class TServerObject : public com::ObjectRoot {
public:
    static com::ModuleLock& moduleLock() { return mirlMdbEditorLock(); }
    static constexpr const CLSID& clsid() { return Coclass.clsid; }

protected:
    template <typename F> static HRESULT guarded(F&& body) {
        return com::guard(Default::uuid, Coclass.clsid, std::forward<F>(body));
    }
};

} // namespace dbeditor
