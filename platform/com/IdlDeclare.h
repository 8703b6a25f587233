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
//   COM_END
//
// Every member macro takes an optional help text as its last argument. The same file, included
// through IdlTable.h in one source file of the library, yields the dispatch tables.

#include "platform/com/Dispatch.h"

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
#include COM_IDL_FILE
#include "platform/com/IdlMacros.h"
