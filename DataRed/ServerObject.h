// What every class of the reduction server shares: the server's lock count, the member boundary
// (exceptions become error information of the class's default interface with the class's
// registered ProgID as source) and the ISupportErrorInfo answer for that interface.
#pragma once

#include "common/Exception.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Object.h"

#include <string>

namespace mirl {

// The lock count of the reduction server library: raised by every live object, read by the
// module's DllCanUnloadNow.
com::ModuleLock& mirlReduceLock();

// Default: the class's default interface; Coclass: its coclass; Root: the object root (owned
// classes use TOwnedBase).
template <typename Default, const com::CoclassInfo& Coclass, typename Root = com::ObjectRoot>
class TServerObject : public Root {
public:
    static com::ModuleLock& moduleLock() { return mirlReduceLock(); }
    static constexpr const CLSID& clsid() { return Coclass.clsid; }

protected:
    // Runs a member body at the boundary, reporting errors under the default interface.
    template <typename F> static HRESULT guarded(F&& body) {
        return com::guard(Default::uuid, Coclass.clsid, std::forward<F>(body));
    }
    // The same for members of another interface of the class.
    template <typename I, typename F> static HRESULT guardedAs(F&& body) {
        return com::guard(I::uuid, Coclass.clsid, std::forward<F>(body));
    }
    // Reports a failure the member detected itself.
    static HRESULT error(const std::string& message) {
        return com::reportError(Default::uuid, Coclass.clsid, message);
    }
};

} // namespace mirl
