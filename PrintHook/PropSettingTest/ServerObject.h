// What every class of MirlChartPrefs shares: the library's lock count, the class's error report
// (error information with the class's default interface as its GUID and the class's registered
// ProgID as its source) and the member boundary that turns an exception raised inside a member
// into that report.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/com/Object.h"

#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace PH_PropSettings {

// The lock count of the chart preference server: raised by every live object, read by the
// module's DllCanUnloadNow.
inline com::ModuleLock& mirlChartPrefsLock() {
    static com::ModuleLock lock;
    return lock;
}

// The pattern with each "%s" replaced by the next of the values, in order.
inline std::string fillIn(std::string_view pattern,
                          std::initializer_list<std::string_view> values) {
    std::string text;
    auto value = values.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.compare(i, 2, "%s") == 0 && value != values.end()) {
            text += *value++;
            ++i;
        } else
            text += pattern[i];
    }
    return text;
}

// The description of an error raised inside a member, by default its own message.
struct MessageAlone {
    std::string operator()(const std::string& message) const { return message; }
};

// Default: the class's default interface; Coclass: its coclass; Root: the object root (owned
// classes use common::TOwnedBase).
template <typename Default, const com::CoclassInfo& Coclass, typename Root = com::ObjectRoot>
class TServerObject : public Root {
public:
    static com::ModuleLock& moduleLock() { return mirlChartPrefsLock(); }
    static constexpr const CLSID& clsid() { return Coclass.clsid; }

protected:
    // The class's error report: sets the thread's error information and answers hr
    // (DISP_E_EXCEPTION when it is 0).
    static HRESULT error(const std::string& description, HRESULT hr = DISP_E_EXCEPTION) {
        com::reportError(Default::uuid, Coclass.clsid, description);
        return hr ? hr : DISP_E_EXCEPTION;
    }

    // Hands out a copy of a text property.
    static HRESULT textOut(const std::string& text, BSTR* out) {
        if (!out)
            return E_POINTER;
        return guarded([&] {
            *out = com::Bstr(text).detach();
            return S_OK;
        });
    }

    // Runs a member body. An error raised in it becomes the error report of describe(message):
    // DISP_E_TYPEMISMATCH for a value that does not convert to its property, DISP_E_EXCEPTION for
    // everything else; an allocation failure gives E_OUTOFMEMORY.
    template <typename F, typename Describe = MessageAlone>
    static HRESULT guarded(F&& body, Describe describe = {}) {
        try {
            return body();
        } catch (const com::Error& e) {
            const HRESULT hr =
                e.hr() == DISP_E_TYPEMISMATCH ? DISP_E_TYPEMISMATCH : DISP_E_EXCEPTION;
            return error(describe(e.what()), hr);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (const std::exception& e) {
            return error(describe(e.what()));
        }
    }
};

} // namespace PH_PropSettings
