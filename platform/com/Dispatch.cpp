#include "platform/com/Dispatch.h"

#include "platform/com/Error.h"

#include <cwctype>
#include <vector>

namespace com {

namespace {

bool sameNameIgnoringCase(std::u16string_view a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (std::towlower(wint_t(a[i])) != std::towlower(wint_t(static_cast<unsigned char>(b[i]))))
            return false;
    }
    return i == a.size() && b[i] == 0;
}

bool kindMatches(WORD kind, WORD flags) {
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
        return (kind & flags) != 0;
    return (kind & (DISPATCH_METHOD | DISPATCH_PROPERTYGET) & flags) != 0;
}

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

const DispMember* findMember(const InterfaceInfo& info, DISPID id, WORD flags, void** itf) {
    for (const InterfaceInfo* level = &info; level; level = level->base) {
        for (const DispMember& m : level->members) {
            if (m.id == id && kindMatches(m.kind, flags))
                return &m;
        }
        if (level->base && itf)
            *itf = level->toBase(*itf);
    }
    return nullptr;
}

DISPID findDispId(const InterfaceInfo& info, std::u16string_view name) {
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
    return (ids[0] == DISPID_UNKNOWN || count > 1) ? DISP_E_UNKNOWNNAME : S_OK;
}

HRESULT dispInvoke(const InterfaceInfo& info, void* itf, DISPID id, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
    DISPPARAMS none{};
    if (!params)
        params = &none;
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (params->cNamedArgs > 1 ||
        (params->cNamedArgs == 1 && (!put || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)))
        return DISP_E_NONAMEDARGS;

    void* target = itf;
    const DispMember* member = findMember(info, id, flags, &target);
    if (!member)
        return DISP_E_MEMBERNOTFOUND;

    Variant ignored;
    const HRESULT hr = member->invoke(target, params, result ? result : &ignored, argErr);
    if (SUCCEEDED(hr) || hr == DISP_E_BADPARAMCOUNT || hr == DISP_E_TYPEMISMATCH ||
        hr == DISP_E_PARAMNOTOPTIONAL || hr == DISP_E_OVERFLOW)
        return hr;
    if (!excepInfo)
        return hr;
    fillExcepInfo(excepInfo, hr);
    return DISP_E_EXCEPTION;
}

// ---- Late-bound calls ---------------------------------------------------------------------------

Variant invoke(IDispatch* disp, DISPID id, WORD flags, std::span<const Variant> args) {
    if (!disp)
        throw Error(E_POINTER, systemMessage(E_POINTER));
    std::vector<VARIANT> reversed; // views: the caller keeps ownership
    reversed.reserve(args.size());
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        reversed.push_back(*it);
    DISPPARAMS params{reversed.data(), nullptr, UINT(reversed.size()), 0};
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
    Bstr source = Bstr::attach(excep.bstrSource);
    Bstr description = Bstr::attach(excep.bstrDescription);
    Bstr helpFile = Bstr::attach(excep.bstrHelpFile);
    if (hr == DISP_E_EXCEPTION) {
        const HRESULT code = excep.scode ? excep.scode : hr;
        throw Error(code, description.isNull() ? systemMessage(code) : description.str(),
                    source.str());
    }
    throw Error(hr, systemMessage(hr));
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
    std::vector<Variant> args(index.begin(), index.end());
    args.emplace_back(value);
    const WORD kind = (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) ? DISPATCH_PROPERTYPUTREF
                                                                          : DISPATCH_PROPERTYPUT;
    const DISPID id = dispIdOf(disp, name);
    try {
        invoke(disp, id, kind, args);
    } catch (const Error& e) {
        if (kind != DISPATCH_PROPERTYPUTREF || e.hr() != DISP_E_MEMBERNOTFOUND)
            throw;
        invoke(disp, id, DISPATCH_PROPERTYPUT, args);
    }
}

Variant callMethod(IDispatch* disp, const std::string& name, std::span<const Variant> args) {
    return invoke(disp, dispIdOf(disp, name), DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
}

// ---- Argument conversion ----------------------------------------------------------------------

namespace disp {

const VARIANT& deref(const VARIANT& v) {
    if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal)
        return *v.pvarVal;
    return v;
}

bool isMissing(const VARIANT& v) {
    return v.vt == VT_EMPTY || (v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND);
}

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
    void* q = nullptr;
    if (FAILED(p->QueryInterface(iid, &q)))
        return DISP_E_TYPEMISMATCH;
    *out = static_cast<IUnknown*>(q);
    return S_OK;
}

} // namespace disp
} // namespace com
