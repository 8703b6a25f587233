// The base interfaces of the object model: IUnknown, IDispatch, IEnumVARIANT, ISupportErrorInfo,
// IErrorInfo, ICreateErrorInfo and IClassFactory (the connection point interfaces are in
// Events.h). Interfaces are abstract classes whose members return HRESULT with out-parameters;
// every interface names its identifier as `uuid`.
#pragma once

#include "platform/com/Guid.h"
#include "platform/com/Types.h"
#include "platform/com/Variant.h"

struct IUnknown {
    static constexpr IID uuid = com::guid("00000000-0000-0000-C000-000000000046");
    static constexpr const char* name = "IUnknown";

    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    // Answers the interfaces of this level for the generated QueryInterface tables.
    template <typename Self> static bool queryFrom(Self* self, REFIID riid, void** ppv) {
        if (riid != uuid)
            return false;
        *ppv = static_cast<IUnknown*>(self);
        return true;
    }

protected:
    ~IUnknown() = default;
};

template <typename I> constexpr const IID& uuidof() {
    return I::uuid;
}

using WORD = uint16_t;
inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_NEWENUM = -4;

struct DISPPARAMS {
    VARIANTARG* rgvarg = nullptr; // arguments in reverse order: rgvarg[cArgs - 1] is the first
    DISPID* rgdispidNamedArgs = nullptr;
    UINT cArgs = 0;
    UINT cNamedArgs = 0;
};

struct EXCEPINFO {
    WORD wCode = 0;
    WORD wReserved = 0;
    BSTR bstrSource = nullptr;
    BSTR bstrDescription = nullptr;
    BSTR bstrHelpFile = nullptr;
    DWORD dwHelpContext = 0;
    void* pvReserved = nullptr;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*) = nullptr;
    SCODE scode = 0;
};

struct ITypeInfo; // TypeInfo.h; the objects are served from the member tables (Dispatch.h)

struct IDispatch : IUnknown {
    static constexpr IID uuid = com::guid("00020400-0000-0000-C000-000000000046");
    static constexpr const char* name = "IDispatch";

    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                  DISPID* rgDispId) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                           DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                           UINT* puArgErr) = 0;

    template <typename Self> static bool queryFrom(Self* self, REFIID riid, void** ppv) {
        if (riid == uuid) {
            *ppv = static_cast<IDispatch*>(self);
            return true;
        }
        return IUnknown::queryFrom(static_cast<IDispatch*>(self), riid, ppv);
    }

protected:
    ~IDispatch() = default;
};

struct IEnumVARIANT : IUnknown {
    static constexpr IID uuid = com::guid("00020404-0000-0000-C000-000000000046");
    static constexpr const char* name = "IEnumVARIANT";

    virtual HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** ppEnum) = 0;

    template <typename Self> static bool queryFrom(Self* self, REFIID riid, void** ppv) {
        if (riid == uuid) {
            *ppv = static_cast<IEnumVARIANT*>(self);
            return true;
        }
        return IUnknown::queryFrom(static_cast<IEnumVARIANT*>(self), riid, ppv);
    }

protected:
    ~IEnumVARIANT() = default;
};

struct ISupportErrorInfo : IUnknown {
    static constexpr IID uuid = com::guid("DF0B3D60-548F-101B-8E65-08002B2BD119");
    static constexpr const char* name = "ISupportErrorInfo";

    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;

    template <typename Self> static bool queryFrom(Self* self, REFIID riid, void** ppv) {
        if (riid != uuid)
            return false;
        *ppv = static_cast<ISupportErrorInfo*>(self);
        return true;
    }

protected:
    ~ISupportErrorInfo() = default;
};

// What a source class says of itself: its type information (its class with its default and
// source interfaces) and, through IProvideClassInfo2, the identifier of its default outgoing
// interface.
inline constexpr DWORD GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

struct IProvideClassInfo : IUnknown {
    static constexpr IID uuid = com::guid("B196B283-BAB4-101A-B69C-00AA00341D07");
    static constexpr const char* name = "IProvideClassInfo";

    virtual HRESULT GetClassInfo(ITypeInfo** ppTI) = 0;

protected:
    ~IProvideClassInfo() = default;
};

struct IProvideClassInfo2 : IProvideClassInfo {
    static constexpr IID uuid = com::guid("A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851");
    static constexpr const char* name = "IProvideClassInfo2";

    virtual HRESULT GetGUID(DWORD dwGuidKind, GUID* pGUID) = 0;

    template <typename Self> static bool queryFrom(Self* self, REFIID riid, void** ppv) {
        if (riid != uuid && riid != IProvideClassInfo::uuid)
            return false;
        *ppv = static_cast<IProvideClassInfo2*>(self);
        return true;
    }

protected:
    ~IProvideClassInfo2() = default;
};

struct IErrorInfo : IUnknown {
    static constexpr IID uuid = com::guid("1CF2B120-547D-101B-8E65-08002B2BD119");
    static constexpr const char* name = "IErrorInfo";

    virtual HRESULT GetGUID(GUID* pGUID) = 0;
    virtual HRESULT GetSource(BSTR* pBstrSource) = 0;
    virtual HRESULT GetDescription(BSTR* pBstrDescription) = 0;
    virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;

protected:
    ~IErrorInfo() = default;
};

struct ICreateErrorInfo : IUnknown {
    static constexpr IID uuid = com::guid("22F03340-547D-101B-8E65-08002B2BD119");
    static constexpr const char* name = "ICreateErrorInfo";

    virtual HRESULT SetGUID(REFGUID rguid) = 0;
    virtual HRESULT SetSource(LPOLESTR szSource) = 0;
    virtual HRESULT SetDescription(LPOLESTR szDescription) = 0;
    virtual HRESULT SetHelpFile(LPOLESTR szHelpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD dwHelpContext) = 0;

protected:
    ~ICreateErrorInfo() = default;
};

struct IClassFactory : IUnknown {
    static constexpr IID uuid = com::guid("00000001-0000-0000-C000-000000000046");
    static constexpr const char* name = "IClassFactory";

    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(int fLock) = 0;

    template <typename Self> static bool queryFrom(Self* self, REFIID riid, void** ppv) {
        if (riid == uuid) {
            *ppv = static_cast<IClassFactory*>(self);
            return true;
        }
        return IUnknown::queryFrom(static_cast<IClassFactory*>(self), riid, ppv);
    }

protected:
    ~IClassFactory() = default;
};

inline constexpr const IID& IID_IUnknown = IUnknown::uuid;
inline constexpr const IID& IID_IDispatch = IDispatch::uuid;
inline constexpr const IID& IID_IEnumVARIANT = IEnumVARIANT::uuid;
inline constexpr const IID& IID_ISupportErrorInfo = ISupportErrorInfo::uuid;
inline constexpr const IID& IID_IErrorInfo = IErrorInfo::uuid;
inline constexpr const IID& IID_IClassFactory = IClassFactory::uuid;

// The thread's current error object (SetErrorInfo / GetErrorInfo, thread-local; GetErrorInfo hands
// the object over and clears it). CreateErrorInfo makes a new, empty one.
HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);
HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
