// What every class of MirlSerialize shares: the library's lock count, the member boundary
// (exceptions become error information of the class's default interface, with the class's
// registered ProgID as source unless the error names its own) and the ISupportErrorInfo answer
// for that interface.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/com/Object.h"

#include <string>
#include <utility>

namespace serialize {

// The lock count of the serialization library: raised by every live object, read by the
// module's DllCanUnloadNow.
com::ModuleLock& mirlSerializeLock();

// Default: the class's default interface; Coclass: its coclass.
template <typename Default, const com::CoclassInfo& Coclass>
class TServerObject : public com::ObjectRoot {
public:
    static com::ModuleLock& moduleLock() { return mirlSerializeLock(); }
    static constexpr const CLSID& clsid() { return Coclass.clsid; }

protected:
    // Runs a member body at the boundary, reporting errors under the default interface.
    template <typename F> static HRESULT guarded(F&& body) {
        return com::guard(Default::uuid, Coclass.clsid, std::forward<F>(body));
    }
    // Reports a failure the member detected itself.
    static HRESULT error(const std::string& message) {
        return com::reportError(Default::uuid, Coclass.clsid, message);
    }
};

} // namespace serialize
