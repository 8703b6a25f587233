// A late-bound object for the viewer's tests: it answers the members it was given by name
// (without regard to case) and nothing else, so a missing member is the DISP_E_UNKNOWNNAME a
// caller must trap. Properties keep what was put into them; methods answer through a handler,
// and what a handler leaves in an argument passed by reference goes back to the caller. Every
// call is logged as "put spec", "get spec" or "call DataUpdate", in order, so tests see what a
// routine did to the object and in which order. It can be held weakly, as the view control and
// the graph objects are. Stands in for them until those exist.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"
#include "platform/com/WeakRef.h"
#include "platform/forms/FormObject.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace viewertest {

class FakeDispatch final : public IDispatch {
public:
    // A method's handler gets the arguments in their order and gives the result; it may change
    // the arguments passed by reference.
    using Method = std::function<com::Variant(std::vector<com::Variant>&)>;

    // The object with these properties, each Empty until put.
    static com::ComPtr<FakeDispatch> create(std::initializer_list<const char*> properties = {}) {
        auto object = com::ComPtr<FakeDispatch>::attach(new FakeDispatch);
        for (const char* name : properties)
            object->addProperty(name);
        return object;
    }

    void addProperty(const std::string& memberName, com::Variant value = {}) {
        m_members[key(memberName)] = Member{memberName, false, std::move(value), {}};
    }
    void addMethod(const std::string& memberName, Method handler = {}) {
        m_members[key(memberName)] = Member{memberName, true, {}, std::move(handler)};
    }

    // A member that fails whenever it is read, written or called, as a member whose work fails.
    void addFailing(const std::string& memberName) {
        addMethod(memberName, [memberName](std::vector<com::Variant>&) -> com::Variant {
            throw com::Error(E_FAIL, memberName + " failed");
        });
    }

    const com::Variant& value(const std::string& memberName) const {
        return m_members.at(key(memberName)).value;
    }
    // The object a property holds, null when it holds none.
    com::ComPtr<IDispatch> object(const std::string& memberName) const {
        const com::Variant& v = value(memberName);
        com::ComPtr<IDispatch> result;
        if (v.vt == VT_DISPATCH)
            result = v.pdispVal;
        return result;
    }
    bool has(const std::string& memberName) const { return m_members.contains(key(memberName)); }
    // From now on the object also answers as a form (IFormObject), as a host form's automation
    // object does.
    void answerAsForm() { m_isForm = true; }

    const std::vector<std::string>& log() const { return m_log; }
    void clearLog() { m_log.clear(); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == com::IWeakReferenceSource::uuid) {
            const HRESULT hr =
                com::detail::makeWeakSource(static_cast<IDispatch*>(this), m_weak, ppv);
            if (SUCCEEDED(hr))
                static_cast<IUnknown*>(*ppv)->AddRef();
            return hr;
        }
        if (m_isForm && riid == forms::IFormObject::uuid) {
            *ppv = static_cast<forms::IFormObject*>(&m_formFace);
            AddRef();
            return S_OK;
        }
        if (riid != IUnknown::uuid && riid != IDispatch::uuid)
            return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (count == 0)
            return S_OK;
        const std::string memberName = key(com::toUtf8(names[0]));
        const auto found = m_members.find(memberName);
        if (found == m_members.end()) {
            ids[0] = DISPID_UNKNOWN;
            return DISP_E_UNKNOWNNAME;
        }
        ids[0] = static_cast<DISPID>(1 + std::distance(m_members.begin(), found));
        return S_OK;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, UINT*) override {
        if (id < 1 || id > static_cast<DISPID>(m_members.size()))
            return DISP_E_MEMBERNOTFOUND;
        Member& member = std::next(m_members.begin(), id - 1)->second;
        std::vector<com::Variant> args;
        for (UINT i = params ? params->cArgs : 0; i > 0; --i)
            args.emplace_back(com::disp::deref(params->rgvarg[i - 1]));
        if (member.isMethod) {
            m_log.push_back("call " + member.name);
            com::Variant answer = member.handler ? member.handler(args) : com::Variant();
            giveBack(params, args);
            if (result)
                *result = answer.detach();
            return S_OK;
        }
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            if (args.empty())
                return DISP_E_BADPARAMCOUNT;
            m_log.push_back("put " + member.name);
            member.value = std::move(args.back());
            return S_OK;
        }
        m_log.push_back("get " + member.name);
        if (result)
            *result = com::Variant(member.value).detach();
        return S_OK;
    }

private:
    // The form's face of the object: its IUnknown members are the object's.
    struct FormFace final : forms::IFormObject {
        explicit FormFace(FakeDispatch& owner) : outer(owner) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override {
            return outer.QueryInterface(riid, ppv);
        }
        ULONG AddRef() override { return outer.AddRef(); }
        ULONG Release() override { return outer.Release(); }
        QWidget* FormWidget() override { return nullptr; }
        FakeDispatch& outer;
    };

    struct Member {
        std::string name;
        bool isMethod = false;
        com::Variant value;
        Method handler;
    };

    FakeDispatch() = default;
    ~FakeDispatch() { m_weak->identity = nullptr; }

    // The arguments passed by reference take what the handler left in them; one that does not
    // take it keeps its value.
    static void giveBack(DISPPARAMS* params, const std::vector<com::Variant>& args) {
        for (std::size_t i = 0; i < args.size(); ++i) {
            VARIANT& arg = params->rgvarg[args.size() - 1 - i];
            if (arg.vt & VT_BYREF)
                (void)com::disp::assignByRef(arg, args[i]);
        }
    }

    static std::string key(std::string name) {
        std::ranges::transform(name, name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return name;
    }

    std::atomic<ULONG> m_refs{1};
    bool m_isForm = false;
    FormFace m_formFace{*this};
    std::map<std::string, Member> m_members;
    std::vector<std::string> m_log;
    std::shared_ptr<com::detail::WeakTarget> m_weak =
        std::make_shared<com::detail::WeakTarget>(com::detail::WeakTarget{this});
};

} // namespace viewertest
