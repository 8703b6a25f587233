/*
 * Serves late-bound calls on objects from static member tables, and makes such calls on other
 * objects. On the serving side a name is resolved to a DISPID through an index built once per
 * interface, then the table entry's invoker is run and a member's failure is turned into an
 * EXCEPINFO. On the calling side the helpers resolve the name, reverse the arguments into
 * DISPPARAMS and throw an Error made from whatever EXCEPINFO comes back. The functions in disp
 * convert single arguments for the generated invokers and write results back through by-reference
 * ones. The name indexes are the one piece of state shared between threads, and a mutex guards
 * them.
 */
#include "platform/com/Dispatch.h"

#include "platform/com/Error.h"
#include "platform/com/VariantArrays.h"

#include <cstring>
#include <cwctype>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace com {

namespace {

char16_t asciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool sameLetterIgnoringCase(char16_t a, unsigned char b) {
    if (a == b)
        return true;
    // Two ASCII characters that differ once ASCII letters are folded never fold alike, whatever
    // the locale: the lookup of a member by name rejects most names at their first letter.
    if (a < 0x80 && b < 0x80 && asciiLower(a) != asciiLower(b))
        return false;
    return std::towlower(wint_t(a)) == std::towlower(wint_t(b));
}

} // namespace

bool sameNameIgnoringCase(std::u16string_view a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (!sameLetterIgnoringCase(a[i], static_cast<unsigned char>(b[i])))
            return false;
    }
    // The loop stops at the end of the shorter name, so both must have ended: "Item" against
    // "Items" stops at i = 4 with b[4] = 's' and is no match.
    return i == a.size() && b[i] == 0;
}

namespace {

// A put matches only its own form: flags of DISPATCH_PROPERTYPUTREF alone do not find a
// DISPATCH_PROPERTYPUT entry, which is what putProperty's second attempt relies on. Otherwise one
// common bit is enough, so a caller passing method and get together reaches either kind.
bool kindMatches(WORD kind, WORD flags) {
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
        return (kind & flags) != 0;
    return (kind & (DISPATCH_METHOD | DISPATCH_PROPERTYGET) & flags) != 0;
}

// Overwrites the structure without freeing texts it may hold. The texts stored here are detached,
// so whoever receives the EXCEPINFO has to free them, as invokeError does.
void fillExcepInfo(EXCEPINFO* info, HRESULT hr) {
    *info = EXCEPINFO{};
    info->scode = hr;
    const ErrorDetails details = takeErrorInfo();
    std::string description = details.present ? details.description : systemMessage(hr);
    if (details.present && !details.source.empty())
        info->bstrSource = Bstr(details.source).detach();
    if (!description.empty())
        info->bstrDescription = Bstr(description).detach();
    if (details.present && !details.helpFile.empty())
        info->bstrHelpFile = Bstr(details.helpFile).detach();
    info->dwHelpContext = details.helpContext;
}

} // namespace

// The most derived interface is searched first, so its entry wins over a base entry with the same
// DISPID and a matching kind. Property get and put share a DISPID, hence the test of kind as well.
const DispMember* findMember(const InterfaceInfo& info, DISPID id, WORD flags, void** itf) {
    for (const InterfaceInfo* level = &info; level; level = level->base) {
        for (const DispMember& m : level->members) {
            if (m.id == id && kindMatches(m.kind, flags))
                return &m;
        }
        // The pointer moves up in step with the level, since a base may sit at another address in
        // the object; the invoker casts it straight to the declaring interface. After a failed
        // search it is left at the last base.
        if (level->base && itf)
            *itf = level->toBase(*itf);
    }
    return nullptr;
}

namespace {

// The members of an interface and of those it extends, in lookup order, by their names with
// ASCII letters folded. Only a member whose folded name is the asked one's can match an ASCII
// name (see sameLetterIgnoringCase); names that are not ASCII are looked up one by one.
struct MemberNames {
    bool ascii = true; // every member name is ASCII
    // Each list keeps lookup order, derived interfaces first, because one name can stand for
    // several entries, such as a property's get and put.
    std::unordered_map<std::string, std::vector<const DispMember*>> byFolded;
};

template <typename Text> std::optional<std::string> foldedAscii(const Text& name) {
    std::string folded;
    folded.reserve(name.size());
    for (const auto c : name) {
        // A negative char becomes a huge unsigned value here, so bytes from 0x80 up are refused
        // whether char is signed or not.
        if (static_cast<unsigned>(c) >= 0x80)
            return std::nullopt;
        folded.push_back(char(asciiLower(char16_t(c))));
    }
    return folded;
}

const MemberNames& memberNames(const InterfaceInfo& info) {
    // The member tables are static: each is indexed once for the process.
    static std::mutex mutex;
    static std::unordered_map<const InterfaceInfo*, std::unique_ptr<MemberNames>> indexes;
    const std::lock_guard lock(mutex);
    // Keyed by the table's address. The index sits behind a unique_ptr, so the reference returned
    // stays valid when the map grows, and it can be read after the lock is released because a
    // finished index is not changed again.
    auto& index = indexes[&info];
    if (!index) {
        index = std::make_unique<MemberNames>();
        for (const InterfaceInfo* level = &info; level; level = level->base)
            for (const DispMember& m : level->members) {
                const auto folded = foldedAscii(std::string_view(m.name));
                if (!folded)
                    index->ascii = false;
                else
                    index->byFolded[*folded].push_back(&m);
            }
    }
    return *index;
}

} // namespace

DISPID findDispId(const InterfaceInfo& info, std::u16string_view name) {
    const MemberNames& names = memberNames(info);
    // Both sides must be ASCII for the index to be conclusive: a non-ASCII letter may fold to an
    // ASCII one in some locales, and a non-ASCII member name is absent from the index. In those
    // cases every member is compared in turn.
    if (const auto folded = foldedAscii(name); folded && names.ascii) {
        const auto found = names.byFolded.find(*folded);
        if (found != names.byFolded.end())
            for (const DispMember* m : found->second)
                if (sameNameIgnoringCase(name, m->name))
                    return m->id;
        return DISPID_UNKNOWN;
    }
    for (const InterfaceInfo* level = &info; level; level = level->base)
        for (const DispMember& m : level->members)
            if (sameNameIgnoringCase(name, m.name))
                return m.id;
    return DISPID_UNKNOWN;
}

HRESULT dispGetIDsOfNames(const InterfaceInfo& info, LPOLESTR* names, UINT count, DISPID* ids) {
    if (!names || !ids)
        return E_POINTER;
    if (count == 0)
        return S_OK;
    // Parameter names are not published: only the member name resolves.
    ids[0] = names[0] ? findDispId(info, std::u16string_view(names[0])) : DISPID_UNKNOWN;
    for (UINT i = 1; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    // With more than one name the answer is a failure even when ids[0] was resolved, since the
    // parameter names after it stay unknown.
    return (ids[0] == DISPID_UNKNOWN || count > 1) ? DISP_E_UNKNOWNNAME : S_OK;
}

HRESULT dispInvoke(const InterfaceInfo& info, void* itf, DISPID id, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
    DISPPARAMS none{};
    if (!params)
        params = &none;
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    // The one named argument accepted is the DISPID_PROPERTYPUT that marks the new value of a put;
    // it needs no further handling because that value already stands first in rgvarg.
    if (params->cNamedArgs > 1 ||
        (params->cNamedArgs == 1 && (!put || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)))
        return DISP_E_NONAMEDARGS;

    void* target = itf;
    const DispMember* member = findMember(info, id, flags, &target);
    if (!member || !member->invoke)
        return DISP_E_MEMBERNOTFOUND;

    // Takes the result of a caller that wants none, and frees it on return.
    Variant ignored;
    const HRESULT hr = member->invoke(target, params, result ? result : &ignored, argErr);
    // Success codes pass through unchanged, S_FALSE included. The listed failures describe the
    // arguments rather than an error raised by the member, so they are answered directly and leave
    // the EXCEPINFO alone.
    if (SUCCEEDED(hr) || hr == DISP_E_BADPARAMCOUNT || hr == DISP_E_TYPEMISMATCH ||
        hr == DISP_E_PARAMNOTOPTIONAL || hr == DISP_E_OVERFLOW)
        return hr;
    return invokeFailure(hr, excepInfo);
}

HRESULT invokeFailure(HRESULT hr, EXCEPINFO* excepInfo) {
    if (!excepInfo)
        return hr;
    fillExcepInfo(excepInfo, hr);
    return DISP_E_EXCEPTION;
}

Error invokeError(HRESULT hr, EXCEPINFO& excep) {
    // A server may fill the EXCEPINFO on demand; when that fails, what it holds already stands.
    if (hr == DISP_E_EXCEPTION && excep.pfnDeferredFillIn)
        static_cast<void>(excep.pfnDeferredFillIn(&excep));
    // Ownership is taken before the first return, so the texts are freed on every path, and the
    // nulled fields keep the caller from freeing them again.
    Bstr source = Bstr::attach(std::exchange(excep.bstrSource, nullptr));
    Bstr description = Bstr::attach(std::exchange(excep.bstrDescription, nullptr));
    Bstr helpFile = Bstr::attach(std::exchange(excep.bstrHelpFile, nullptr));
    if (hr != DISP_E_EXCEPTION)
        return Error(hr, systemMessage(hr));
    // scode takes precedence over wCode; with both zero the error keeps DISP_E_EXCEPTION itself.
    HRESULT code = hr;
    if (excep.scode)
        code = excep.scode;
    else if (excep.wCode)
        code = hresultFromNumber(excep.wCode);
    return Error(code, description.isNull() ? systemMessage(code) : description.str(),
                 source.str());
}

// ---- Late-bound calls ---------------------------------------------------------------------------

Variant invoke(IDispatch* disp, DISPID id, WORD flags, std::span<const Variant> args) {
    if (!disp)
        throw Error(E_POINTER, systemMessage(E_POINTER));
    // DISPPARAMS lists arguments last to first: (a, b, c) is passed as rgvarg = {c, b, a}.
    std::vector<VARIANT> reversed; // views: the caller keeps ownership
    reversed.reserve(args.size());
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        reversed.push_back(*it);
    DISPPARAMS params{reversed.data(), nullptr, UINT(reversed.size()), 0};
    // Must outlive the Invoke call, which reads it by pointer. It names rgvarg[0], so the caller
    // of a put passes the new value as the last of args.
    DISPID putId = DISPID_PROPERTYPUT;
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    Variant result;
    EXCEPINFO excep{};
    UINT argErr = 0;
    const HRESULT hr =
        disp->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, &excep, &argErr);
    if (SUCCEEDED(hr))
        return result;
    throw invokeError(hr, excep);
}

DISPID dispIdOf(IDispatch* disp, const std::string& name) {
    if (!disp)
        throw Error(E_POINTER, systemMessage(E_POINTER));
    Bstr wide(name);
    LPOLESTR names[] = {wide.get()};
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = disp->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr))
        throw Error(hr, systemMessage(hr) + " (" + name + ")");
    return id;
}

Variant getProperty(IDispatch* disp, const std::string& name, std::span<const Variant> args) {
    return invoke(disp, dispIdOf(disp, name), DISPATCH_PROPERTYGET | DISPATCH_METHOD, args);
}

void putProperty(IDispatch* disp, const std::string& name, const VARIANT& value,
                 std::span<const Variant> index) {
    // The value goes after the indexes: indexes (1, 2) and value v become rgvarg = {v, 2, 1},
    // which puts v where the named argument points.
    std::vector<Variant> args(index.begin(), index.end());
    args.emplace_back(value);
    const WORD kind = (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) ? DISPATCH_PROPERTYPUTREF
                                                                          : DISPATCH_PROPERTYPUT;
    const DISPID id = dispIdOf(disp, name);
    try {
        invoke(disp, id, kind, args);
    } catch (const Error& e) {
        // Only an object without a by-reference setter gets the second attempt, as a plain put;
        // other errors are passed on.
        if (kind != DISPATCH_PROPERTYPUTREF || e.hr() != DISP_E_MEMBERNOTFOUND)
            throw;
        invoke(disp, id, DISPATCH_PROPERTYPUT, args);
    }
}

Variant callMethod(IDispatch* disp, const std::string& name, std::span<const Variant> args) {
    // Both kinds are asked for because the call alone does not tell a method from a property with
    // arguments.
    return invoke(disp, dispIdOf(disp, name), DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
}

// ---- Argument conversion ----------------------------------------------------------------------

namespace disp {

// Resolves one level, and only a reference to a VARIANT; a typed reference such as VT_BYREF |
// VT_I4 comes back as it is.
const VARIANT& deref(const VARIANT& v) {
    if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal)
        return *v.pvarVal;
    return v;
}

bool isMissing(const VARIANT& v) {
    return v.vt == VT_EMPTY || (v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND);
}

// Unlike isMissing, an empty VARIANT counts here as a value the caller passed, so it does not
// bring in a parameter's default.
bool isLeftOut(const VARIANT& arg) {
    const VARIANT& v = deref(arg);
    return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND;
}

HRESULT assignByRef(VARIANT& target, const VARIANT& value) {
    if (!(target.vt & VT_BYREF) || !target.byref)
        return DISP_E_TYPEMISMATCH;
    const VARTYPE vt = VARTYPE(target.vt & ~VT_BYREF);
    if (vt == VT_VARIANT)
        return VariantCopyInd(target.pvarVal, &value);
    // Converting into a temporary first leaves the caller's storage untouched when the conversion
    // fails.
    Variant converted;
    if (const HRESULT hr = VariantChangeType(&converted, &deref(value), 0, vt); FAILED(hr))
        return hr;
    // From here v owns the string or object, which is moved into the target rather than copied; a
    // path that does not store it must clear it.
    VARIANT v = converted.detach();
    switch (vt) {
    case VT_BSTR:
        SysFreeString(std::exchange(*target.pbstrVal, v.bstrVal));
        return S_OK;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        // One branch serves both types, as an IDispatch pointer is also an IUnknown pointer and
        // the union members share their storage. The new pointer is in place before the old object
        // is released, so code run by that release does not find the old one there.
        if (IUnknown* old = std::exchange(*target.ppunkVal, v.punkVal))
            old->Release();
        return S_OK;
    default:
        break;
    }
    const std::size_t size = elementSize(vt); // strings, objects and variants are done above
    if (size == 0) {
        VariantClear(&v);
        return DISP_E_TYPEMISMATCH;
    }
    // Copies only the scalar's own width, since the caller's variable may be no larger than that.
    std::memcpy(target.byref, &v.llVal, size); // every member of the union starts at its start
    return S_OK;
}

// Empty, null and left-out arguments, and null object pointers, succeed with a null result. A
// non-null result carries a reference that the caller must release.
HRESULT toInterface(const VARIANT& arg, const IID& iid, IUnknown** out) {
    *out = nullptr;
    const VARIANT& v = deref(arg);
    IUnknown* p = nullptr;
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return S_OK;
    case VT_ERROR:
        return v.scode == DISP_E_PARAMNOTFOUND ? S_OK : DISP_E_TYPEMISMATCH;
    case VT_DISPATCH:
        p = v.pdispVal;
        break;
    case VT_UNKNOWN:
        p = v.punkVal;
        break;
    case VT_BYREF | VT_DISPATCH:
        p = v.ppdispVal ? *v.ppdispVal : nullptr;
        break;
    case VT_BYREF | VT_UNKNOWN:
        p = v.ppunkVal ? *v.ppunkVal : nullptr;
        break;
    default:
        return DISP_E_TYPEMISMATCH;
    }
    if (!p)
        return S_OK;
    // QueryInterface returns the pointer for iid; it is only typed as IUnknown on the way out, and
    // InArg casts it back to the interface it asked for.
    void* q = nullptr;
    if (FAILED(p->QueryInterface(iid, &q)))
        return DISP_E_TYPEMISMATCH;
    *out = static_cast<IUnknown*>(q);
    return S_OK;
}

} // namespace disp
} // namespace com
