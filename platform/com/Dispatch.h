// Late binding served from member tables. Each dispatch interface has one table (name, DISPID,
// kind, invoker, help text) generated from its description (IdlDeclare.h); the table plays the
// part of the type library: GetIDsOfNames looks names up in it, Invoke converts the arguments to
// the member's parameter types, fills in the defaults of optional ones the caller left out, calls
// the member through the interface and returns its result. The tables of outgoing (event)
// interfaces name their events and have no invokers.
#pragma once

#include "platform/com/Apartment.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Error.h"
#include "platform/com/Object.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

#include <array>
#include <cstddef>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

namespace com {

using MemberInvoker = HRESULT (*)(void* itf, DISPPARAMS* params, VARIANT* result, UINT* argErr);

// A parameter as a late-bound caller passes it: its automation type (VT_BYREF added for one
// passed by reference) and its PARAMFLAG_ bits.
struct ParamDesc {
    VARTYPE vt;
    USHORT flags;
};

inline constexpr USHORT PARAMFLAG_NONE = 0;
inline constexpr USHORT PARAMFLAG_FIN = 0x1;
inline constexpr USHORT PARAMFLAG_FOUT = 0x2;
inline constexpr USHORT PARAMFLAG_FOPT = 0x10;

// A member as late binding sees it: the parameters a caller passes (a result parameter is the
// call's result, not one of them), how many trailing ones are optional, and the result's type
// (VT_VOID without one).
struct MemberSignature {
    std::span<const ParamDesc> params;
    SHORT optional;
    VARTYPE result;
};

struct DispMember {
    const char* name;
    DISPID id;
    WORD kind;            // DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT or ..PUTREF
    MemberInvoker invoke; // null for the events of an outgoing interface
    const char* help;
    MemberSignature (*signature)() = nullptr; // none: no type information of its own
    const char* params = "";                  // the declared parameter list, "(T a, U b)"
};

struct LibraryInfo {
    const char* name;
    GUID libid;
    int major;
    int minor;
};

struct CoclassInfo {
    const char* name;
    CLSID clsid;
    const char* help; // the coclass's documentation string
};

struct InterfaceInfo {
    const char* name;
    IID iid;
    const InterfaceInfo* base;  // the dispatch interface this one extends, none for IDispatch
    void* (*toBase)(void* itf); // this interface's pointer as the base's pointer
    std::span<const DispMember> members;
    const char* help;
};

// The member of `info` (or of an interface it extends) with this DISPID that the flags can call;
// `itf` is adjusted to the interface that declares it. Null when there is none.
const DispMember* findMember(const InterfaceInfo& info, DISPID id, WORD flags, void** itf);
// The DISPID of a member by name, compared without regard to letter case; DISPID_UNKNOWN if none.
DISPID findDispId(const InterfaceInfo& info, std::u16string_view name);

HRESULT dispGetIDsOfNames(const InterfaceInfo& info, LPOLESTR* names, UINT count, DISPID* ids);
// Calls a member; a failure of the member fills `excepInfo` (when given) from the thread's error
// information and answers DISP_E_EXCEPTION, as automation clients expect.
HRESULT dispInvoke(const InterfaceInfo& info, void* itf, DISPID id, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr);
// What IDispatch::Invoke answers for a member that failed with hr: hr itself without an
// EXCEPINFO, otherwise DISP_E_EXCEPTION with the EXCEPINFO filled from the thread's error
// information (scode = hr).
HRESULT invokeFailure(HRESULT hr, EXCEPINFO* excepInfo);
// The failure a late-bound call answered, as an exception. For DISP_E_EXCEPTION it carries the
// code and texts of the EXCEPINFO: its scode, or for a wCode n the code of error number n.
// Frees the EXCEPINFO's texts.
Error invokeError(HRESULT hr, EXCEPINFO& excepInfo);

// Whether an ASCII name equals a UTF-16 one without regard to letter case.
bool sameNameIgnoringCase(std::u16string_view a, const char* b);

// Type information objects served from the member tables (TypeInfo.cpp): the description of an
// interface (its members' names, DISPIDs, kinds, parameters and their types, the help texts), and
// of a class with its default interface and default source. The object holds a reference to
// `owner`, which keeps the tables' library loaded.
HRESULT typeInfoOf(const InterfaceInfo& info, IUnknown* owner, ITypeInfo** out);
HRESULT classInfoOf(const CoclassInfo& coclass, const InterfaceInfo& defaultInterface,
                    const InterfaceInfo* defaultSource, IUnknown* owner, ITypeInfo** out);

// Implements IDispatch of a dual interface I from its table, type information included. Debug
// builds check that Invoke runs on the thread that made the object.
template <typename I> class DispatchImpl : public I {
public:
    HRESULT GetTypeInfoCount(UINT* pctinfo) override {
        if (!pctinfo)
            return E_POINTER;
        *pctinfo = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override {
        if (!ppTInfo)
            return E_POINTER;
        *ppTInfo = nullptr;
        if (iTInfo != 0)
            return DISP_E_BADINDEX;
        return typeInfoOf(I::info(), static_cast<I*>(this), ppTInfo);
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID,
                          DISPID* rgDispId) override {
        return dispGetIDsOfNames(I::info(), rgszNames, cNames, rgDispId);
    }
    HRESULT Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
#ifndef NDEBUG
        m_apartment.check("Invoke");
#endif
        return dispInvoke(I::info(), static_cast<I*>(this), dispIdMember, wFlags, pDispParams,
                          pVarResult, pExcepInfo, puArgErr);
    }

private:
#ifndef NDEBUG
    // Only what the check reads: release builds keep no thread per object here.
    ThreadAffinity m_apartment;
#endif
};

// ---- Late-bound calls from clients -------------------------------------------------------------

// Invokes a member by DISPID with arguments in natural order; throws com::Error on failure (see
// invokeError: its number() is the error number the member raised).
Variant invoke(IDispatch* disp, DISPID id, WORD flags, std::span<const Variant> args = {});
DISPID dispIdOf(IDispatch* disp, const std::string& name); // throws DISP_E_UNKNOWNNAME
Variant getProperty(IDispatch* disp, const std::string& name, std::span<const Variant> args = {});
void putProperty(IDispatch* disp, const std::string& name, const VARIANT& value,
                 std::span<const Variant> index = {});
Variant callMethod(IDispatch* disp, const std::string& name, std::span<const Variant> args = {});

// The default of an optional parameter that has no value of its own (see COM_METHOD_OPT): a
// VARIANT arrives as missing (VT_ERROR, DISP_E_PARAMNOTFOUND), a pointer as the address of an
// empty local.
struct Missing {};
inline constexpr Missing missing{};

// ---- Argument conversion for the generated invokers --------------------------------------------

namespace disp {

template <typename T> struct IsInterfacePtr : std::false_type {};
template <typename T>
requires std::is_base_of_v<IUnknown, T>
struct IsInterfacePtr<T*> : std::true_type {
};

template <typename T> constexpr VARTYPE valueVt() {
    if constexpr (std::is_same_v<T, VARIANT_BOOL>)
        return VT_BOOL;
    else if constexpr (std::is_enum_v<T>)
        return VT_I4;
    else if constexpr (std::is_same_v<T, SHORT>)
        return VT_I2;
    else if constexpr (std::is_same_v<T, USHORT>)
        return VT_UI2;
    else if constexpr (std::is_same_v<T, LONG>)
        return VT_I4;
    else if constexpr (std::is_same_v<T, ULONG>)
        return VT_UI4;
    else if constexpr (std::is_same_v<T, LONGLONG>)
        return VT_I8;
    else if constexpr (std::is_same_v<T, BYTE>)
        return VT_UI1;
    else if constexpr (std::is_same_v<T, float>)
        return VT_R4;
    else if constexpr (std::is_same_v<T, double>)
        return VT_R8;
    else if constexpr (std::is_same_v<T, DATE>)
        return VT_DATE;
    else if constexpr (std::is_same_v<T, CY>)
        return VT_CY;
    else
        static_assert(sizeof(T) == 0, "type has no automation form");
}

// Reads a scalar of the VARIANT's own type (already converted to valueVt<T>()).
template <typename T> T scalarOf(const VARIANT& v) {
    if constexpr (std::is_same_v<T, VARIANT_BOOL>)
        return v.boolVal;
    else if constexpr (std::is_enum_v<T>)
        return static_cast<T>(v.lVal);
    else if constexpr (std::is_same_v<T, SHORT>)
        return v.iVal;
    else if constexpr (std::is_same_v<T, USHORT>)
        return v.uiVal;
    else if constexpr (std::is_same_v<T, LONG>)
        return v.lVal;
    else if constexpr (std::is_same_v<T, ULONG>)
        return v.ulVal;
    else if constexpr (std::is_same_v<T, LONGLONG>)
        return v.llVal;
    else if constexpr (std::is_same_v<T, BYTE>)
        return v.bVal;
    else if constexpr (std::is_same_v<T, float>)
        return v.fltVal;
    else if constexpr (std::is_same_v<T, double>)
        return v.dblVal;
    else if constexpr (std::is_same_v<T, DATE>)
        return DATE(v.date);
    else if constexpr (std::is_same_v<T, CY>)
        return v.cyVal;
}

template <typename T> void storeScalar(VARIANT& v, T value) {
    v.vt = valueVt<T>();
    if constexpr (std::is_same_v<T, VARIANT_BOOL>)
        v.boolVal = value;
    else if constexpr (std::is_enum_v<T>)
        v.lVal = static_cast<LONG>(value);
    else if constexpr (std::is_same_v<T, SHORT>)
        v.iVal = value;
    else if constexpr (std::is_same_v<T, USHORT>)
        v.uiVal = value;
    else if constexpr (std::is_same_v<T, LONG>)
        v.lVal = value;
    else if constexpr (std::is_same_v<T, ULONG>)
        v.ulVal = value;
    else if constexpr (std::is_same_v<T, LONGLONG>)
        v.llVal = value;
    else if constexpr (std::is_same_v<T, BYTE>)
        v.bVal = value;
    else if constexpr (std::is_same_v<T, float>)
        v.fltVal = value;
    else if constexpr (std::is_same_v<T, double>)
        v.dblVal = value;
    else if constexpr (std::is_same_v<T, DATE>)
        v.date = value.value;
    else if constexpr (std::is_same_v<T, CY>)
        v.cyVal = value;
}

// The argument as it arrived, by-reference variants resolved.
const VARIANT& deref(const VARIANT& v);
bool isMissing(const VARIANT& v); // VT_ERROR with DISP_E_PARAMNOTFOUND, or VT_EMPTY
bool isLeftOut(const VARIANT& v); // VT_ERROR with DISP_E_PARAMNOTFOUND only: a skipped argument
HRESULT toInterface(const VARIANT& v, const IID& iid, IUnknown** out);
// Stores value, converted to the referenced type, through a by-reference argument (VT_BYREF with
// a scalar, text, object or VARIANT type); what it referred to is released. DISP_E_TYPEMISMATCH
// for an argument that is not by reference or a value that does not convert.
HRESULT assignByRef(VARIANT& target, const VARIANT& value);

// In-parameter holders: `load` converts the argument, `get` yields the member's parameter.
template <typename T> struct InArg {
    T value{};
    HRESULT load(const VARIANT& v) {
        Variant c;
        const HRESULT hr = VariantChangeType(&c, &deref(v), 0, valueVt<T>());
        if (FAILED(hr))
            return hr;
        value = scalarOf<T>(c);
        return S_OK;
    }
    T get() { return value; }
};

template <> struct InArg<BSTR> {
    Variant text;
    HRESULT load(const VARIANT& v) { return VariantChangeType(&text, &deref(v), 0, VT_BSTR); }
    void loadNull() {
        text.clear();
        text.vt = VT_BSTR; // a null BSTR: the empty text
    }
    BSTR get() { return text.bstrVal; }
};

template <> struct InArg<VARIANT> {
    VARIANT value{};
    HRESULT load(const VARIANT& v) {
        value = deref(v); // a view: the caller keeps ownership, as for any by-value VARIANT
        return S_OK;
    }
    VARIANT get() { return value; }
};

template <typename I>
requires std::is_base_of_v<IUnknown, I>
struct InArg<I*> {
    ComPtr<IUnknown> held;
    HRESULT load(const VARIANT& v) {
        ComPtr<IUnknown> p;
        const HRESULT hr = toInterface(v, I::uuid, p.put());
        held = std::move(p);
        return hr;
    }
    void loadNull() { held = nullptr; }
    I* get() { return static_cast<I*>(held.get()); }
};

template <> struct InArg<SAFEARRAY*> {
    SAFEARRAY* value = nullptr;
    HRESULT load(const VARIANT& v) {
        const VARIANT& d = deref(v);
        if (!(d.vt & VT_ARRAY))
            return DISP_E_TYPEMISMATCH;
        value = (d.vt & VT_BYREF) ? *d.pparray : d.parray;
        return S_OK;
    }
    void loadNull() { value = nullptr; }
    SAFEARRAY* get() { return value; }
};

// In/out parameters (pointers that are not the result): the caller's by-reference storage when it
// passed one of the right type, otherwise a local copy of the value it passed.
template <typename T> struct OutArg {
    T local{};
    T* target = &local;
    HRESULT load(VARIANT& v) {
        if (v.vt == (VT_BYREF | valueVt<T>())) {
            target = static_cast<T*>(v.byref);
            return S_OK;
        }
        if (isMissing(v))
            return S_OK;
        InArg<T> in;
        const HRESULT hr = in.load(v);
        local = in.get();
        return hr;
    }
    void loadNull() { target = nullptr; }
    T* get() { return target; }
};

template <> struct OutArg<VARIANT> {
    VARIANT* target = nullptr;
    HRESULT load(VARIANT& v) {
        target = (v.vt == (VT_BYREF | VT_VARIANT)) ? v.pvarVal : &v;
        return S_OK;
    }
    void loadNull() { target = nullptr; }
    VARIANT* get() { return target; }
};

template <> struct OutArg<BSTR> {
    Bstr local;
    BSTR* target = nullptr;
    HRESULT load(VARIANT& v) {
        if (v.vt == (VT_BYREF | VT_BSTR)) {
            target = v.pbstrVal;
            return S_OK;
        }
        target = &local; // before the copy: Bstr's operator& frees what it holds
        if (!isMissing(v)) {
            InArg<BSTR> in;
            if (const HRESULT hr = in.load(v); FAILED(hr))
                return hr;
            local = Bstr::copyOf(in.get());
        }
        return S_OK;
    }
    void loadNull() { target = nullptr; }
    BSTR* get() { return target; }
};

template <typename I>
requires std::is_base_of_v<IUnknown, I>
struct OutArg<I*> {
    ComPtr<IUnknown> local;
    I* raw = nullptr;
    I** target = &raw;
    // A by-reference object is the caller's own; one passed by value reaches the member as a
    // copy of its own ([in, out]: the member may release it and put another), as the run time
    // passes a value to a ByRef parameter.
    HRESULT load(VARIANT& v) {
        if (v.vt == (VT_BYREF | VT_DISPATCH) || v.vt == (VT_BYREF | VT_UNKNOWN)) {
            target = reinterpret_cast<I**>(v.byref);
            return S_OK;
        }
        IUnknown* given = v.vt == VT_DISPATCH  ? v.pdispVal
                          : v.vt == VT_UNKNOWN ? v.punkVal
                                               : nullptr;
        if (given && FAILED(given->QueryInterface(I::uuid, reinterpret_cast<void**>(&raw))))
            return DISP_E_TYPEMISMATCH;
        return S_OK;
    }
    void loadNull() { target = nullptr; }
    I** get() { return target; }
    ~OutArg() {
        if (target == &raw && raw)
            raw->Release();
    }
};

template <> struct OutArg<SAFEARRAY*> {
    SAFEARRAY* local = nullptr;
    SAFEARRAY** target = &local;
    HRESULT load(VARIANT& v) {
        if ((v.vt & VT_BYREF) && (v.vt & VT_ARRAY)) {
            target = v.pparray;
            return S_OK;
        }
        if (v.vt & VT_ARRAY)
            return SafeArrayCopy(v.parray, &local);
        return S_OK;
    }
    void loadNull() { target = nullptr; }
    SAFEARRAY** get() { return target; }
    ~OutArg() {
        if (local)
            SafeArrayDestroy(local);
    }
};

// The [out, retval] parameter: filled by the member, then handed to the caller's result.
template <typename T> struct RetArg {
    T value{};
    T* get() { return &value; }
    void store(VARIANT& r) { storeScalar(r, value); }
};
template <> struct RetArg<BSTR> {
    BSTR value = nullptr;
    BSTR* get() { return &value; }
    void store(VARIANT& r) {
        r.vt = VT_BSTR;
        r.bstrVal = std::exchange(value, nullptr);
    }
    ~RetArg() { SysFreeString(value); }
};
template <> struct RetArg<VARIANT> {
    Variant value;
    VARIANT* get() { return &value; }
    void store(VARIANT& r) { r = value.detach(); }
};
template <typename I>
requires std::is_base_of_v<IUnknown, I>
struct RetArg<I*> {
    I* value = nullptr;
    I** get() { return &value; }
    void store(VARIANT& r) {
        if constexpr (std::is_base_of_v<IDispatch, I>) {
            r.vt = VT_DISPATCH;
            r.pdispVal = static_cast<IDispatch*>(std::exchange(value, nullptr));
        } else {
            r.vt = VT_UNKNOWN;
            r.punkVal = static_cast<IUnknown*>(std::exchange(value, nullptr));
        }
    }
    ~RetArg() {
        if (value)
            value->Release();
    }
};
template <> struct RetArg<SAFEARRAY*> {
    SAFEARRAY* value = nullptr;
    SAFEARRAY** get() { return &value; }
    void store(VARIANT& r) {
        VARTYPE vt = VT_VARIANT;
        if (value)
            SafeArrayGetVartype(value, &vt);
        r.vt = VARTYPE(VT_ARRAY | vt);
        r.parray = std::exchange(value, nullptr);
    }
    ~RetArg() {
        if (value)
            SafeArrayDestroy(value);
    }
};

// Which holder a parameter of the member's signature needs.
template <typename P> struct ParamKind {
    static constexpr bool isOut = false;
    using In = InArg<P>;
};
template <> struct ParamKind<BSTR> {
    static constexpr bool isOut = false;
    using In = InArg<BSTR>;
};
template <typename I>
requires std::is_base_of_v<IUnknown, I>
struct ParamKind<I*> {
    static constexpr bool isOut = false;
    using In = InArg<I*>;
};
template <> struct ParamKind<SAFEARRAY*> {
    static constexpr bool isOut = false;
    using In = InArg<SAFEARRAY*>;
};
template <typename T>
requires(!std::is_base_of_v<IUnknown, T> && !std::is_same_v<T, OLECHAR> &&
         !std::is_same_v<T, SAFEARRAY>) struct ParamKind<T*> {
    static constexpr bool isOut = true;
    using Out = OutArg<T>;
    using Ret = RetArg<T>;
};

template <typename M> struct MemberTraits;
template <typename C, typename... P> struct MemberTraits<HRESULT (C::*)(P...)> {
    using Class = C;
    using Params = std::tuple<P...>;
    static constexpr std::size_t arity = sizeof...(P);
};

template <typename P, bool IsRetval> struct HolderOf { using type = typename ParamKind<P>::In; };
template <typename P>
requires ParamKind<P>::isOut struct HolderOf<P, false> {
    using type = typename ParamKind<P>::Out;
};
template <typename P>
requires ParamKind<P>::isOut struct HolderOf<P, true> {
    using type = typename ParamKind<P>::Ret;
};

template <typename P, bool IsRetval> using Holder = typename HolderOf<P, IsRetval>::type;

// Parameters a caller may leave out without a default: variants (they arrive as "missing") and
// in/out pointers.
template <typename P> constexpr bool isOptional() {
    return std::is_same_v<P, VARIANT> || ParamKind<P>::isOut;
}

// ---- Defaults of optional parameters ---------------------------------------------------------

// The defaults of a member's trailing parameters, in parameter order, each as the VARIANT a caller
// would pass; D are the C++ types they were written with (a nullptr default passes a null pointer
// and has no VARIANT of its own).
template <typename... D> struct Defaults { std::array<Variant, sizeof...(D)> values; };

inline Variant defaultValue(Missing) {
    return Variant::error(DISP_E_PARAMNOTFOUND);
}
inline Variant defaultValue(std::nullptr_t) {
    return Variant();
}
inline Variant defaultValue(const char* text) {
    return Variant(std::string_view(text));
}
template <typename T>
requires(std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, DATE>) Variant
    defaultValue(T value) {
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, VARIANT_BOOL> ||
                  std::is_same_v<T, DATE> || std::is_same_v<T, double> ||
                  std::is_same_v<T, float> || std::is_same_v<T, SHORT>)
        return Variant(value);
    else if constexpr (std::is_floating_point_v<T>)
        return Variant(double(value));
    else
        return Variant(LONG(value));
}

template <typename... D> Defaults<std::decay_t<D>...> defaults(D&&... values) {
    return {{defaultValue(values)...}};
}

template <typename T> constexpr bool isScalar() {
    return std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, DATE> ||
           std::is_same_v<T, CY>;
}

// Whether a default written as D suits a parameter of type P.
template <typename P, typename D> constexpr bool defaultFits() {
    constexpr bool variant = std::is_same_v<P, VARIANT> || std::is_same_v<P, VARIANT*>;
    if constexpr (std::is_same_v<D, Missing>)
        return isOptional<P>();
    else if constexpr (std::is_same_v<D, std::nullptr_t>)
        return std::is_pointer_v<P>;
    else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>)
        return variant || std::is_same_v<P, BSTR> || std::is_same_v<P, BSTR*>;
    else if constexpr (isScalar<D>())
        return variant || isScalar<P>() ||
               (std::is_pointer_v<P> && isScalar<std::remove_pointer_t<P>>());
    else
        return false;
}

template <typename T> struct DefaultsOf;
template <typename... D> struct DefaultsOf<Defaults<D...>> {
    static constexpr std::size_t count = sizeof...(D);
    template <std::size_t K> using type = std::tuple_element_t<K, std::tuple<D...>>;
};

// A member without defaults.
inline const Defaults<>& noDefaults() {
    static const Defaults<> none{};
    return none;
}

template <auto Member, bool HasRetval, auto DefaultsFn, std::size_t... Is>
HRESULT invokeWith(void* itf, DISPPARAMS* params, VARIANT* result, UINT* argErr,
                   std::index_sequence<Is...>) {
    using Traits = MemberTraits<decltype(Member)>;
    using Params = typename Traits::Params;
    using DefaultList = DefaultsOf<std::decay_t<decltype(DefaultsFn())>>;
    constexpr std::size_t arity = Traits::arity;
    constexpr std::size_t inCount = HasRetval ? arity - 1 : arity;
    static_assert(DefaultList::count <= inCount, "more defaults than parameters");
    constexpr std::size_t firstDefault = inCount - DefaultList::count;

    [[maybe_unused]] const UINT given = params ? params->cArgs : 0;
    if (given > inCount)
        return DISP_E_BADPARAMCOUNT;

    std::tuple<Holder<std::tuple_element_t<Is, Params>, HasRetval && Is == arity - 1>...> holders;
    [[maybe_unused]] std::array<Variant, DefaultList::count> defaulted; // this call's copies
    [[maybe_unused]] VARIANT missing{};
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;

    HRESULT hr = S_OK;
    // Loads the default of parameter I when the caller left it out; false when it did not.
    [[maybe_unused]] auto loadDefault = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
        if constexpr (I >= firstDefault && I < inCount) {
            using P = std::tuple_element_t<I, Params>;
            using D = typename DefaultList::template type<I - firstDefault>;
            static_assert(defaultFits<P, D>(), "the default does not suit the parameter's type");
            if (I < given && !isLeftOut(params->rgvarg[given - 1 - I]))
                return false;
            if constexpr (std::is_same_v<D, std::nullptr_t>) {
                std::get<I>(holders).loadNull();
            } else {
                Variant& value = defaulted[I - firstDefault];
                value = DefaultsFn().values[I - firstDefault];
                hr = std::get<I>(holders).load(value);
            }
            return true;
        } else {
            return false;
        }
    };
    [[maybe_unused]] auto loadOne = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
        if (FAILED(hr))
            return;
        if constexpr (!(HasRetval && I == arity - 1)) {
            using P = std::tuple_element_t<I, Params>;
            if (loadDefault(std::integral_constant<std::size_t, I>{}))
                return;
            if (I < given) {
                VARIANT& arg = params->rgvarg[given - 1 - I];
                hr = std::get<I>(holders).load(arg);
                if (FAILED(hr) && argErr)
                    *argErr = UINT(given - 1 - I);
            } else if constexpr (isOptional<P>()) {
                hr = std::get<I>(holders).load(missing);
            } else {
                hr = DISP_E_PARAMNOTOPTIONAL;
            }
        }
    };
    (loadOne(std::integral_constant<std::size_t, Is>{}), ...);
    if (FAILED(hr))
        return hr;

    auto* self = static_cast<typename Traits::Class*>(itf);
    hr = (self->*Member)(std::get<Is>(holders).get()...);
    if constexpr (HasRetval) {
        if (SUCCEEDED(hr) && result) {
            VariantClear(result);
            std::get<arity - 1>(holders).store(*result);
        }
    }
    return hr;
}

// The invoker of a member; DefaultsFn answers the Defaults of its trailing parameters.
template <auto Member, bool HasRetval, auto DefaultsFn = &noDefaults>
HRESULT invokeMember(void* itf, DISPPARAMS* params, VARIANT* result, UINT* argErr) {
    using Traits = MemberTraits<decltype(Member)>;
    static_assert(!HasRetval || Traits::arity > 0, "a result needs an out-parameter");
    return invokeWith<Member, HasRetval, DefaultsFn>(itf, params, result, argErr,
                                                     std::make_index_sequence<Traits::arity>{});
}

// ---- Signatures for the type information ------------------------------------------------------

// Whether a class names an interface: one only declared here is taken for one (a description
// file names the interfaces of other libraries by declaration alone).
template <typename C> constexpr bool namesInterface() {
    if constexpr (!std::is_class_v<C>)
        return false;
    else if constexpr (!requires { sizeof(C); })
        return true;
    else
        return std::is_base_of_v<IUnknown, C>;
}

template <typename C> constexpr VARTYPE interfaceVt() {
    if constexpr (!requires { sizeof(C); })
        return VT_DISPATCH; // the description files declare automation interfaces only
    else if constexpr (std::is_base_of_v<IDispatch, C>)
        return VT_DISPATCH;
    else
        return VT_UNKNOWN;
}

template <typename T> constexpr VARTYPE automationVt() {
    if constexpr (std::is_same_v<T, BSTR>)
        return VT_BSTR;
    else if constexpr (std::is_same_v<T, VARIANT>)
        return VT_VARIANT;
    else if constexpr (std::is_same_v<T, SAFEARRAY*>)
        return VT_SAFEARRAY;
    else if constexpr (std::is_pointer_v<T> && namesInterface<std::remove_pointer_t<T>>())
        return interfaceVt<std::remove_pointer_t<T>>();
    else if constexpr (std::is_pointer_v<T>)
        return VT_BYREF | automationVt<std::remove_pointer_t<T>>();
    else
        return valueVt<T>();
}

template <typename Params, bool HasRetval, std::size_t Optional, std::size_t... Is>
constexpr auto paramDescs(std::index_sequence<Is...>) {
    constexpr std::size_t count = sizeof...(Is);
    return std::array<ParamDesc, count>{
        ParamDesc{automationVt<std::tuple_element_t<Is, Params>>(),
                  USHORT((std::is_pointer_v<std::tuple_element_t<Is, Params>> &&
                                  automationVt<std::tuple_element_t<Is, Params>>() & VT_BYREF
                              ? PARAMFLAG_FIN | PARAMFLAG_FOUT
                              : PARAMFLAG_FIN) |
                         (Is + Optional >= count ? PARAMFLAG_FOPT : PARAMFLAG_NONE))}...};
}

// The signature of a member taking Params (a tuple), the last of them its result when HasRetval,
// the last Optional of the others optional.
// Made afresh at each call from the one read-only table of the parameters, so that no binary holds
// a copy of its own of anything that could differ.
template <typename Params, bool HasRetval, std::size_t Optional> MemberSignature signatureOf() {
    constexpr std::size_t arity = std::tuple_size_v<Params>;
    constexpr std::size_t passed = HasRetval ? arity - 1 : arity;
    static constexpr auto params =
        paramDescs<Params, HasRetval, Optional>(std::make_index_sequence<passed>{});
    constexpr VARTYPE result = [] {
        if constexpr (HasRetval)
            return VARTYPE(automationVt<std::tuple_element_t<arity - 1, Params>>() & ~VT_BYREF);
        else
            return VARTYPE(VT_VOID);
    }();
    return MemberSignature{params, SHORT(Optional), result};
}

template <auto Member, bool HasRetval, auto DefaultsFn = &noDefaults>
MemberSignature memberSignature() {
    return signatureOf<typename MemberTraits<decltype(Member)>::Params, HasRetval,
                       DefaultsOf<std::decay_t<decltype(DefaultsFn())>>::count>();
}

template <typename F> struct FunctionParams;
template <typename R, typename... P> struct FunctionParams<R(P...)> {
    using type = std::tuple<P...>;
};

// An event's signature from its declared parameters (F is `void Params`).
template <typename F> MemberSignature eventSignature() {
    return signatureOf<typename FunctionParams<F>::type, false, 0>();
}

template <typename I> void* castToBase(void* itf) {
    return static_cast<typename I::BaseInterface*>(static_cast<I*>(itf));
}
template <typename B> const InterfaceInfo* baseInfo() {
    if constexpr (std::is_same_v<B, IDispatch>)
        return nullptr;
    else
        return &B::info();
}

} // namespace disp

// The frame an automation class of a server library shares: the library's lock count, the
// class's identifier, IDispatch from the default interface's table and ISupportErrorInfo for that
// interface. The server adds its own member boundary.
template <typename Default, const CoclassInfo& Coclass, ModuleLock& (*Lock)()>
class AutomationClass : public ObjectRoot,
                        public DispatchImpl<Default>,
                        public SupportErrorInfoImpl<Default> {
public:
    using Interfaces = InterfaceList<Default, ISupportErrorInfo>;
    static ModuleLock& moduleLock() { return Lock(); }
    static constexpr const CLSID& clsid() { return Coclass.clsid; }
};

} // namespace com
