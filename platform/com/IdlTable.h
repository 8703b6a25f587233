// Generates the dispatch tables of a description file (see IdlDeclare.h), the event tables of its
// dispinterfaces among them. Include it once, in one source file of the library, after the
// library's header, with COM_IDL_FILE defined.
// Deliberately without include guard.

#include "platform/com/Dispatch.h"

#define COM_LIBRARY(Name, Libid, Major, Minor)
#define COM_COCLASS(Name, Clsid, ...)
#define COM_INTERFACE(Name, Base, Iid, ...)                                                        \
    const com::InterfaceInfo& Name::info() {                                                       \
        using Self = Name;                                                                         \
        static const com::DispMember members[] = {
#define COM_END                                                                                    \
    { nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr }                                          \
    }                                                                                              \
    ;                                                                                              \
    static const com::InterfaceInfo table{Self::name,                                              \
                                          Self::uuid,                                              \
                                          com::disp::baseInfo<Self::BaseInterface>(),              \
                                          &com::disp::castToBase<Self>,                            \
                                          {members, std::size(members) - 1},                       \
                                          Self::help};                                             \
    return table;                                                                                  \
    }
#define COM_IDL_ENTRY(Id, Name, Kind, Fn, Ret, Params, ...)                                        \
    {#Name,          Id,                                                                           \
     Kind,           &com::disp::invokeMember<&Self::Fn, Ret>,                                     \
     "" __VA_ARGS__, &com::disp::memberSignature<&Self::Fn, Ret>,                                  \
     Params},
#define COM_IDL_ENTRY_OPT(Id, Name, Ret, Params, ...)                                              \
    {#Name,           Id,                                                                          \
     DISPATCH_METHOD, &com::disp::invokeMember<&Self::Name, Ret, &Self::defaults_##Name>,          \
     "" __VA_ARGS__,  &com::disp::memberSignature<&Self::Name, Ret, &Self::defaults_##Name>,       \
     Params},
#define COM_PROPGET(Id, Name, Type, ...)                                                           \
    COM_IDL_ENTRY(Id, Name, DISPATCH_PROPERTYGET, get_##Name, true, "", __VA_ARGS__)
#define COM_PROPPUT(Id, Name, Type, ...)                                                           \
    COM_IDL_ENTRY(Id, Name, DISPATCH_PROPERTYPUT, put_##Name, false, "", __VA_ARGS__)
#define COM_PROPPUTREF(Id, Name, Type, ...)                                                        \
    COM_IDL_ENTRY(Id, Name, DISPATCH_PROPERTYPUTREF, putref_##Name, false, "", __VA_ARGS__)
#define COM_PROP(Id, Name, Type, ...)                                                              \
    COM_PROPGET(Id, Name, Type, __VA_ARGS__)                                                       \
    COM_PROPPUT(Id, Name, Type, __VA_ARGS__)
#define COM_PROPGET_ARGS(Id, Name, Params, ...)                                                    \
    COM_IDL_ENTRY(Id, Name, DISPATCH_PROPERTYGET, get_##Name, true, #Params, __VA_ARGS__)
#define COM_PROPPUT_ARGS(Id, Name, Params, ...)                                                    \
    COM_IDL_ENTRY(Id, Name, DISPATCH_PROPERTYPUT, put_##Name, false, #Params, __VA_ARGS__)
#define COM_PROPPUTREF_ARGS(Id, Name, Params, ...)                                                 \
    COM_IDL_ENTRY(Id, Name, DISPATCH_PROPERTYPUTREF, putref_##Name, false, #Params, __VA_ARGS__)
#define COM_METHOD(Id, Name, Params, ...)                                                          \
    COM_IDL_ENTRY(Id, Name, DISPATCH_METHOD, Name, false, #Params, __VA_ARGS__)
#define COM_METHOD_RET(Id, Name, Params, ...)                                                      \
    COM_IDL_ENTRY(Id, Name, DISPATCH_METHOD, Name, true, #Params, __VA_ARGS__)
#define COM_METHOD_OPT(Id, Name, Params, Defaults, ...)                                            \
    COM_IDL_ENTRY_OPT(Id, Name, false, #Params, __VA_ARGS__)
#define COM_METHOD_RET_OPT(Id, Name, Params, Defaults, ...)                                        \
    COM_IDL_ENTRY_OPT(Id, Name, true, #Params, __VA_ARGS__)
#define COM_DISPINTERFACE(Name, Iid, ...) COM_INTERFACE(Name, IDispatch, Iid, __VA_ARGS__)
#define COM_EVENT(Id, Name, Params, ...)                                                           \
    {                                                                                              \
        #Name,           Id,                                                                       \
        DISPATCH_METHOD, nullptr,                                                                  \
        "" __VA_ARGS__,  &com::disp::eventSignature<void Params>,                                  \
        #Params},
#include COM_IDL_FILE
#include "platform/com/IdlMacros.h"
#undef COM_IDL_ENTRY
#undef COM_IDL_ENTRY_OPT
