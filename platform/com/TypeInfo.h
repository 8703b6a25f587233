// Type information objects: ITypeInfo with the structures it hands out, as automation defines
// them. The suite has no type libraries; the servers' member tables (Dispatch.h) describe their
// interfaces, and typeInfoOf / classInfoOf serve these objects from them. What a table does not
// hold (variables, entry points, a type library, the binding interface) is not provided.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

#include <cstdint>

namespace com {

using HREFTYPE = DWORD;

enum TYPEKIND : int32_t {
    TKIND_ENUM = 0,
    TKIND_RECORD = 1,
    TKIND_MODULE = 2,
    TKIND_INTERFACE = 3,
    TKIND_DISPATCH = 4,
    TKIND_COCLASS = 5,
    TKIND_ALIAS = 6,
    TKIND_UNION = 7,
};

enum FUNCKIND : int32_t {
    FUNC_VIRTUAL = 0,
    FUNC_PUREVIRTUAL = 1,
    FUNC_NONVIRTUAL = 2,
    FUNC_STATIC = 3,
    FUNC_DISPATCH = 4
};
enum INVOKEKIND : int32_t {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8,
};
enum CALLCONV : int32_t { CC_STDCALL = 4 };

inline constexpr MEMBERID MEMBERID_NIL = -1;
inline constexpr WORD TYPEFLAG_FCANCREATE = 0x2;
inline constexpr WORD TYPEFLAG_FDUAL = 0x40;
inline constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;
inline constexpr INT IMPLTYPEFLAG_FDEFAULT = 0x1;
inline constexpr INT IMPLTYPEFLAG_FSOURCE = 0x2;
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = HRESULT(0x8002802Bu);

struct TYPEDESC {
    void* lptdesc = nullptr; // not used: types are described by their VARTYPE alone
    VARTYPE vt = VT_EMPTY;
};

struct IDLDESC {
    uintptr_t dwReserved = 0;
    USHORT wIDLFlags = 0;
};

struct PARAMDESC {
    void* pparamdescex = nullptr;
    USHORT wParamFlags = 0;
};

struct ELEMDESC {
    TYPEDESC tdesc;
    PARAMDESC paramdesc;
};

struct TYPEATTR {
    GUID guid{};
    LCID lcid = 0;
    DWORD dwReserved = 0;
    MEMBERID memidConstructor = MEMBERID_NIL;
    MEMBERID memidDestructor = MEMBERID_NIL;
    LPOLESTR lpstrSchema = nullptr;
    ULONG cbSizeInstance = 0;
    TYPEKIND typekind = TKIND_DISPATCH;
    WORD cFuncs = 0;
    WORD cVars = 0;
    WORD cImplTypes = 0;
    WORD cbSizeVft = 0;
    WORD cbAlignment = 0;
    WORD wTypeFlags = 0;
    WORD wMajorVerNum = 0;
    WORD wMinorVerNum = 0;
    TYPEDESC tdescAlias;
    IDLDESC idldescType;
};

struct FUNCDESC {
    MEMBERID memid = MEMBERID_NIL;
    SCODE* lprgscode = nullptr;
    ELEMDESC* lprgelemdescParam = nullptr;
    FUNCKIND funckind = FUNC_DISPATCH;
    INVOKEKIND invkind = INVOKE_FUNC;
    CALLCONV callconv = CC_STDCALL;
    SHORT cParams = 0;
    SHORT cParamsOpt = 0;
    SHORT oVft = 0;
    SHORT cScodes = 0;
    ELEMDESC elemdescFunc;
    WORD wFuncFlags = 0;
};

struct VARDESC;
struct ITypeComp;
struct ITypeLib;

} // namespace com

using com::ELEMDESC;
using com::FUNCDESC;
using com::HREFTYPE;
using com::TYPEATTR;

struct ITypeInfo : IUnknown {
    static constexpr IID uuid = com::guid("00020401-0000-0000-C000-000000000046");
    static constexpr const char* name = "ITypeInfo";

    virtual HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) = 0;
    virtual HRESULT GetTypeComp(com::ITypeComp** ppTComp) = 0;
    virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) = 0;
    virtual HRESULT GetVarDesc(UINT index, com::VARDESC** ppVarDesc) = 0;
    virtual HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) = 0;
    virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) = 0;
    virtual HRESULT GetImplTypeFlags(UINT index, INT* pImplTypeFlags) = 0;
    virtual HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) = 0;
    virtual HRESULT Invoke(void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                           VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
    virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                     DWORD* pdwHelpContext, BSTR* pBstrHelpFile) = 0;
    virtual HRESULT GetDllEntry(MEMBERID memid, com::INVOKEKIND invKind, BSTR* pBstrDllName,
                                BSTR* pBstrName, WORD* pwOrdinal) = 0;
    virtual HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT AddressOfMember(MEMBERID memid, com::INVOKEKIND invKind, void** ppv) = 0;
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) = 0;
    virtual HRESULT GetMops(MEMBERID memid, BSTR* pBstrMops) = 0;
    virtual HRESULT GetContainingTypeLib(com::ITypeLib** ppTLib, UINT* pIndex) = 0;
    virtual void ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;
    virtual void ReleaseFuncDesc(FUNCDESC* pFuncDesc) = 0;
    virtual void ReleaseVarDesc(com::VARDESC* pVarDesc) = 0;

    template <typename Self> static bool queryFrom(Self* self, REFIID riid, void** ppv) {
        if (riid == uuid) {
            *ppv = static_cast<ITypeInfo*>(self);
            return true;
        }
        return IUnknown::queryFrom(static_cast<ITypeInfo*>(self), riid, ppv);
    }

protected:
    ~ITypeInfo() = default;
};
