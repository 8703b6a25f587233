// Turns an interface description file into C++ declarations, the way a type library compiler
// turns IDL into a header. Define COM_IDL_FILE as the description's path, then include this file
// (deliberately without include guard). A description file holds, in type-library order:
//
//   COM_LIBRARY(MirlReduce, "E64D77E0-...", 1, 0)
//   COM_COCLASS(Annotation, "4FBD1A9E-...", "help text")
//   COM_INTERFACE(IAnnotation, IDispatch, "4FBD1A9D-...", "help text")
//     COM_PROP(1, BeCoord, double)                        get_BeCoord(double*), put_BeCoord(double)
//     COM_PROPGET(6, Parent, IDispatch*)                  get_Parent(IDispatch**)
//     COM_PROPPUT(4, FontSize, LONG)                      put_FontSize(LONG)
//     COM_PROPPUTREF(12, ObjectRef, IDispatch*)           putref_ObjectRef(IDispatch*)
//     COM_PROPGET_ARGS(0, Item, (VARIANT Index, VARIANT* pVal))   last parameter is the result
//     COM_PROPPUT_ARGS(0, Item, (VARIANT Index, VARIANT newVal))
//     COM_METHOD(8, ReadRS, (IUnknown* pRS, LONG* RecID))         no result
//     COM_METHOD_RET(2, Clone, (ISpectrumDataset** ppNew))        last parameter is the result
//     COM_METHOD_OPT(9, Delete, (BSTR prj, VARIANT_BOOL Fail), (false))     optional trailing ones
//     COM_METHOD_RET_OPT(3, Save, (BSTR prj, LONG* GroupID, LONG* pVal), (nullptr))
//   COM_END
//   COM_DISPINTERFACE(__ESerializer, "8C1E...", "help text")     an outgoing (event) interface
//     COM_EVENT(1, OnUpdate, (IDispatch* db, BSTR msg, VARIANT_BOOL* abort))
//   COM_END
//
// Every member macro takes an optional help text as its last argument. The same file, included
// through IdlTable.h in one source file of the library, yields the dispatch tables.
//
// Optional parameters: the _OPT forms list the defaults of the last in-parameters (the result
// does not count), which a late-bound caller may leave out or skip (VT_ERROR with
// DISP_E_PARAMNOTFOUND); the member then receives the default as if the caller had passed it as a
// VARIANT, converted like any argument. A default is a number or Boolean (for scalars, pointers to
// them and VARIANTs), a string literal (for BSTR, BSTR* and VARIANTs), com::missing (for VARIANTs
// and pointers: missing as without a default) or nullptr (for any pointer: the member receives a
// null pointer, so it can tell an argument left out). A default that does not suit its parameter
// fails to compile. Early-bound callers pass every argument.
//
// A dispinterface yields `struct Name` (an IDispatch with Name::uuid, Name::info() naming its
// events, no invokers) and `Name::Raiser` (Events.h), whose member per event takes the event's
// arguments and raises it at every sink of a connection point: scalars, texts, objects and VARIANTs
// by value, pointers to them by reference, so that handlers can answer through them.

#include "platform/com/Dispatch.h"
#include "platform/com/Events.h"

// Pass 1: forward declarations, so that interfaces may name each other in any order.
#define COM_LIBRARY(Name, Libid, Major, Minor)
#define COM_COCLASS(Name, Clsid, ...)
#define COM_INTERFACE(Name, Base, Iid, ...) struct Name;
#define COM_END
#define COM_PROP(...)
#define COM_PROPGET(...)
#define COM_PROPPUT(...)
#define COM_PROPPUTREF(...)
#define COM_PROPGET_ARGS(...)
#define COM_PROPPUT_ARGS(...)
#define COM_PROPPUTREF_ARGS(...)
#define COM_METHOD(...)
#define COM_METHOD_RET(...)
#define COM_METHOD_OPT(...)
#define COM_METHOD_RET_OPT(...)
#define COM_DISPINTERFACE(Name, Iid, ...) struct Name;
#define COM_EVENT(...)
#include COM_IDL_FILE
#include "platform/com/IdlMacros.h"

// Pass 2: identifiers and abstract classes.
#define COM_LIBRARY(Name, Libid, Major, Minor)                                                     \
    inline constexpr com::LibraryInfo LIBINFO_##Name{#Name, com::guid(Libid), Major, Minor};       \
    inline constexpr const GUID& LIBID_##Name = LIBINFO_##Name.libid;
#define COM_COCLASS(Name, Clsid, ...)                                                              \
    inline constexpr com::CoclassInfo COCLASS_##Name{#Name, com::guid(Clsid), "" __VA_ARGS__};     \
    inline constexpr const CLSID& CLSID_##Name = COCLASS_##Name.clsid;
#define COM_INTERFACE(Name, Base, Iid, ...)                                                        \
    struct Name : Base {                                                                           \
        using BaseInterface = Base;                                                                \
        static constexpr IID uuid = com::guid(Iid);                                                \
        static constexpr const char* name = #Name;                                                 \
        static constexpr const char* help = "" __VA_ARGS__;                                        \
        static const com::InterfaceInfo& info();                                                   \
        template <typename Self> static bool queryFrom(Self* self, REFIID riid, void** ppv) {      \
            if (riid == uuid) {                                                                    \
                *ppv = static_cast<Name*>(self);                                                   \
                return true;                                                                       \
            }                                                                                      \
            return Base::queryFrom(static_cast<Name*>(self), riid, ppv);                           \
        }
#define COM_END                                                                                    \
    }                                                                                              \
    ;
#define COM_PROPGET(Id, Name, Type, ...) virtual HRESULT get_##Name(Type* pVal) = 0;
#define COM_PROPPUT(Id, Name, Type, ...) virtual HRESULT put_##Name(Type newVal) = 0;
#define COM_PROPPUTREF(Id, Name, Type, ...) virtual HRESULT putref_##Name(Type newVal) = 0;
#define COM_PROP(Id, Name, Type, ...)                                                              \
    COM_PROPGET(Id, Name, Type)                                                                    \
    COM_PROPPUT(Id, Name, Type)
#define COM_PROPGET_ARGS(Id, Name, Params, ...) virtual HRESULT get_##Name Params = 0;
#define COM_PROPPUT_ARGS(Id, Name, Params, ...) virtual HRESULT put_##Name Params = 0;
#define COM_PROPPUTREF_ARGS(Id, Name, Params, ...) virtual HRESULT putref_##Name Params = 0;
#define COM_METHOD(Id, Name, Params, ...) virtual HRESULT Name Params = 0;
#define COM_METHOD_RET(Id, Name, Params, ...) virtual HRESULT Name Params = 0;
#define COM_METHOD_OPT(Id, Name, Params, Defaults, ...)                                            \
    virtual HRESULT Name Params = 0;                                                               \
    static const auto& defaults_##Name() {                                                         \
        static const auto values = com::disp::defaults Defaults;                                   \
        return values;                                                                             \
    }
#define COM_METHOD_RET_OPT(Id, Name, Params, Defaults, ...)                                        \
    COM_METHOD_OPT(Id, Name, Params, Defaults)
#define COM_DISPINTERFACE(Name, Iid, ...)                                                          \
    struct Name : IDispatch {                                                                      \
        using BaseInterface = IDispatch;                                                           \
        static constexpr IID uuid = com::guid(Iid);                                                \
        static constexpr const char* name = #Name;                                                 \
        static constexpr const char* help = "" __VA_ARGS__;                                        \
        static const com::InterfaceInfo& info();                                                   \
        template <typename Self> static bool queryFrom(Self* self, REFIID riid, void** ppv) {      \
            if (riid == uuid) {                                                                    \
                *ppv = static_cast<IDispatch*>(self);                                              \
                return true;                                                                       \
            }                                                                                      \
            return IDispatch::queryFrom(self, riid, ppv);                                          \
        }                                                                                          \
        class Raiser;                                                                              \
    };                                                                                             \
    class Name::Raiser : public com::EventRaiser {                                                 \
    public:                                                                                        \
        using com::EventRaiser::EventRaiser;
#define COM_EVENT(Id, Name, Params, ...)                                                           \
    template <typename... A> HRESULT Name(A&&... args) const {                                     \
        return raiseEvent<void Params>(Id, std::forward<A>(args)...);                              \
    }
#include COM_IDL_FILE
#include "platform/com/IdlMacros.h"
