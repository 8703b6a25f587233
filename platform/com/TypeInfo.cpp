#include "platform/com/TypeInfo.h"

#include "platform/com/Dispatch.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace com {

namespace {

ModuleLock& typeInfoLock() {
    static ModuleLock lock;
    return lock;
}

// The names of a declared parameter list "(T a, U* b)": the last identifier of each part.
std::vector<std::string> parameterNames(std::string_view list) {
    std::vector<std::string> names;
    if (list.size() < 2 || list.front() != '(' || list.back() != ')')
        return names;
    list = list.substr(1, list.size() - 2);
    int depth = 0;
    std::size_t start = 0;
    const auto take = [&](std::string_view part) {
        std::size_t end = part.size();
        while (end > 0 &&
               !(std::isalnum(static_cast<unsigned char>(part[end - 1])) || part[end - 1] == '_'))
            --end;
        std::size_t begin = end;
        while (begin > 0 && (std::isalnum(static_cast<unsigned char>(part[begin - 1])) ||
                             part[begin - 1] == '_'))
            --begin;
        if (begin < end)
            names.emplace_back(part.substr(begin, end - begin));
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == '(' || list[i] == '<')
            ++depth;
        else if (list[i] == ')' || list[i] == '>')
            --depth;
        else if (list[i] == ',' && depth == 0) {
            take(list.substr(start, i - start));
            start = i + 1;
        }
    }
    take(list.substr(start));
    return names;
}

BSTR textOf(const char* utf8) {
    return Bstr(std::string_view(utf8 ? utf8 : "")).detach();
}

// One ITypeInfo: an interface (TKIND_DISPATCH), or a class (TKIND_COCLASS) with its default
// interface and default source as its implemented types 0 and 1.
class TypeInfoObject : public ObjectRoot, public ITypeInfo {
public:
    using Interfaces = InterfaceList<ITypeInfo>;
    static ModuleLock& moduleLock() { return typeInfoLock(); }

    TypeInfoObject(const InterfaceInfo& info, IUnknown* owner)
        : m_interface(&info), m_owner(owner) {
        for (const InterfaceInfo* level = &info; level; level = level->base)
            m_levels.insert(m_levels.begin(), level);
        for (const InterfaceInfo* level : m_levels)
            for (const DispMember& member : level->members)
                m_members.push_back(&member);
    }
    TypeInfoObject(const CoclassInfo& coclass, const InterfaceInfo& defaultInterface,
                   const InterfaceInfo* source, IUnknown* owner)
        : m_coclass(&coclass), m_owner(owner) {
        m_implemented.push_back(&defaultInterface);
        if (source)
            m_implemented.push_back(source);
    }

    HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) override {
        if (!ppTypeAttr)
            return E_POINTER;
        auto attr = std::make_unique<TYPEATTR>();
        if (m_coclass) {
            attr->guid = m_coclass->clsid;
            attr->typekind = TKIND_COCLASS;
            attr->cImplTypes = WORD(m_implemented.size());
            attr->wTypeFlags = TYPEFLAG_FCANCREATE;
        } else {
            attr->guid = m_interface->iid;
            attr->typekind = TKIND_DISPATCH;
            attr->cFuncs = WORD(m_members.size());
            attr->cImplTypes = m_interface->base ? 1 : 0;
            attr->cbSizeVft =
                WORD(7 * sizeof(void*)); // the IDispatch table, as for any dispatch type
            attr->cbAlignment = WORD(alignof(void*));
            attr->wTypeFlags = TYPEFLAG_FDISPATCHABLE | (outgoing() ? 0 : TYPEFLAG_FDUAL);
        }
        *ppTypeAttr = attr.release();
        return S_OK;
    }
    void ReleaseTypeAttr(TYPEATTR* pTypeAttr) override { delete pTypeAttr; }

    HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) override {
        if (!ppFuncDesc)
            return E_POINTER;
        *ppFuncDesc = nullptr;
        if (index >= m_members.size())
            return TYPE_E_ELEMENTNOTFOUND;
        const DispMember& member = *m_members[index];
        auto desc = std::make_unique<FUNCDESC>();
        desc->memid = member.id;
        desc->funckind = FUNC_DISPATCH;
        desc->invkind = INVOKEKIND(member.kind);
        desc->callconv = CC_STDCALL;
        desc->elemdescFunc.tdesc.vt = VT_VOID;
        if (member.signature) {
            const MemberSignature signature = member.signature();
            desc->cParams = SHORT(signature.params.size());
            desc->cParamsOpt = signature.optional;
            desc->elemdescFunc.tdesc.vt = signature.result;
            if (!signature.params.empty()) {
                desc->lprgelemdescParam = new ELEMDESC[signature.params.size()];
                for (std::size_t i = 0; i < signature.params.size(); ++i) {
                    desc->lprgelemdescParam[i].tdesc.vt = signature.params[i].vt;
                    desc->lprgelemdescParam[i].paramdesc.wParamFlags = signature.params[i].flags;
                }
            }
        }
        *ppFuncDesc = desc.release();
        return S_OK;
    }
    void ReleaseFuncDesc(FUNCDESC* pFuncDesc) override {
        if (!pFuncDesc)
            return;
        delete[] pFuncDesc->lprgelemdescParam;
        delete pFuncDesc;
    }

    // The member's name, then the names of the parameters a caller passes (a property put's value
    // has none, as in a type library).
    HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) override {
        if (!rgBstrNames || !pcNames)
            return E_POINTER;
        *pcNames = 0;
        const DispMember* member = find(memid);
        if (!member)
            return TYPE_E_ELEMENTNOTFOUND;
        const std::vector<std::string> names = namesOf(*member);
        for (const std::string& text : names) {
            if (*pcNames >= cMaxNames)
                break;
            rgBstrNames[(*pcNames)++] = textOf(text.c_str());
        }
        return S_OK;
    }

    HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override {
        if (!rgszNames || !pMemId)
            return E_POINTER;
        if (cNames == 0)
            return E_INVALIDARG;
        HRESULT hr = S_OK;
        const DispMember* member = nullptr;
        for (const DispMember* candidate : m_members)
            if (rgszNames[0] && sameNameIgnoringCase(rgszNames[0], candidate->name)) {
                member = candidate;
                break;
            }
        pMemId[0] = member ? member->id : DISPID_UNKNOWN;
        if (!member)
            hr = DISP_E_UNKNOWNNAME;
        const std::vector<std::string> names =
            member ? namesOf(*member) : std::vector<std::string>{};
        for (UINT i = 1; i < cNames; ++i) {
            pMemId[i] = DISPID_UNKNOWN;
            for (std::size_t k = 1; k < names.size(); ++k)
                if (rgszNames[i] && sameNameIgnoringCase(rgszNames[i], names[k].c_str()))
                    pMemId[i] = MEMBERID(k - 1);
            if (pMemId[i] == DISPID_UNKNOWN)
                hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }

    HRESULT Invoke(void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
        if (m_coclass)
            return TYPE_E_ELEMENTNOTFOUND;
        if (!pvInstance)
            return E_INVALIDARG;
        return dispInvoke(*m_interface, pvInstance, memid, wFlags, pDispParams, pVarResult,
                          pExcepInfo, puArgErr);
    }

    HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                             DWORD* pdwHelpContext, BSTR* pBstrHelpFile) override {
        const char* title = nullptr;
        const char* help = nullptr;
        if (memid == MEMBERID_NIL) {
            title = m_coclass ? m_coclass->name : m_interface->name;
            help = m_coclass ? m_coclass->help : m_interface->help;
        } else if (const DispMember* member = find(memid)) {
            title = member->name;
            help = member->help;
        } else {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        if (pBstrName)
            *pBstrName = textOf(title);
        if (pBstrDocString)
            *pBstrDocString = textOf(help);
        if (pdwHelpContext)
            *pdwHelpContext = 0;
        if (pBstrHelpFile)
            *pBstrHelpFile = nullptr;
        return S_OK;
    }

    HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) override {
        if (!pRefType)
            return E_POINTER;
        if (index >= implementedCount())
            return TYPE_E_ELEMENTNOTFOUND;
        *pRefType = HREFTYPE(index);
        return S_OK;
    }
    HRESULT GetImplTypeFlags(UINT index, INT* pImplTypeFlags) override {
        if (!pImplTypeFlags)
            return E_POINTER;
        if (index >= implementedCount())
            return TYPE_E_ELEMENTNOTFOUND;
        *pImplTypeFlags = m_coclass ? (index == 0 ? IMPLTYPEFLAG_FDEFAULT
                                                  : IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)
                                    : 0;
        return S_OK;
    }
    HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) override {
        if (!ppTInfo)
            return E_POINTER;
        *ppTInfo = nullptr;
        if (hRefType >= implementedCount())
            return TYPE_E_ELEMENTNOTFOUND;
        const InterfaceInfo& target = m_coclass ? *m_implemented[hRefType] : *m_interface->base;
        return typeInfoOf(target, m_owner.get(), ppTInfo);
    }

    HRESULT GetTypeComp(ITypeComp** ppTComp) override { return notProvided(ppTComp); }
    HRESULT GetVarDesc(UINT, VARDESC** ppVarDesc) override {
        if (ppVarDesc)
            *ppVarDesc = nullptr;
        return TYPE_E_ELEMENTNOTFOUND; // the tables describe no variables
    }
    void ReleaseVarDesc(VARDESC*) override {}
    HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT AddressOfMember(MEMBERID, INVOKEKIND, void** ppv) override { return notProvided(ppv); }
    HRESULT CreateInstance(IUnknown*, REFIID, void** ppvObj) override {
        return notProvided(ppvObj);
    }
    HRESULT GetMops(MEMBERID, BSTR* pBstrMops) override {
        if (!pBstrMops)
            return E_POINTER;
        *pBstrMops = nullptr;
        return S_OK;
    }
    HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override {
        if (pIndex)
            *pIndex = 0;
        return notProvided(ppTLib);
    }

private:
    template <typename T> static HRESULT notProvided(T** out) {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }

    // An outgoing interface's table has events, none of them with an invoker.
    bool outgoing() const {
        for (const DispMember* member : m_members)
            if (member->invoke)
                return false;
        return !m_members.empty();
    }

    UINT implementedCount() const {
        return m_coclass ? UINT(m_implemented.size()) : (m_interface->base ? 1u : 0u);
    }

    const DispMember* find(MEMBERID memid) const {
        for (const DispMember* member : m_members)
            if (member->id == memid)
                return member;
        return nullptr;
    }

    static std::vector<std::string> namesOf(const DispMember& member) {
        std::vector<std::string> names{member.name};
        std::vector<std::string> params = parameterNames(member.params ? member.params : "");
        const std::size_t passed =
            member.signature ? member.signature().params.size() : params.size();
        // The declared list ends with the result parameter of a member that has one.
        params.resize(std::min(params.size(), passed));
        if (member.kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
            params.resize(params.empty() ? 0 : params.size() - 1);
        names.insert(names.end(), params.begin(), params.end());
        return names;
    }

    const InterfaceInfo* m_interface = nullptr;
    const CoclassInfo* m_coclass = nullptr;
    std::vector<const InterfaceInfo*> m_levels;
    std::vector<const DispMember*> m_members;
    std::vector<const InterfaceInfo*> m_implemented;
    ComPtr<IUnknown> m_owner; // keeps the library of the tables loaded
};

} // namespace

HRESULT typeInfoOf(const InterfaceInfo& info, IUnknown* owner, ITypeInfo** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComObject<TypeInfoObject>* object = nullptr;
    if (const HRESULT hr = ComObject<TypeInfoObject>::CreateInstance(&object, info, owner);
        FAILED(hr))
        return hr;
    object->AddRef();
    *out = object;
    return S_OK;
}

HRESULT classInfoOf(const CoclassInfo& coclass, const InterfaceInfo& defaultInterface,
                    const InterfaceInfo* defaultSource, IUnknown* owner, ITypeInfo** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComObject<TypeInfoObject>* object = nullptr;
    if (const HRESULT hr = ComObject<TypeInfoObject>::CreateInstance(
            &object, coclass, defaultInterface, defaultSource, owner);
        FAILED(hr))
        return hr;
    object->AddRef();
    *out = object;
    return S_OK;
}

} // namespace com
