// Test objects for the value-type tests: an object that counts its references and answers its
// Value property (DISPID_VALUE) with a given VARIANT or failure.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

namespace comtest {

class CountedDispatch final : public IDispatch {
public:
    explicit CountedDispatch(VARIANT value = {}, HRESULT invokeResult = S_OK)
        : m_invokeResult(invokeResult) {
        VariantCopy(&m_value, &value);
    }
    ~CountedDispatch() { VariantClear(&m_value); }
    CountedDispatch(const CountedDispatch&) = delete;
    CountedDispatch& operator=(const CountedDispatch&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; } // lives on the test's stack

    HRESULT GetTypeInfoCount(UINT* pctinfo) override {
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excep, UINT*) override {
        ++m_invokes;
        m_lastId = id;
        m_lastFlags = flags;
        m_lastArgCount = params ? params->cArgs : ~0u;
        if (FAILED(m_invokeResult)) {
            if (m_invokeResult == DISP_E_EXCEPTION && excep) {
                excep->bstrSource = SysAllocString(u"Counted");
                excep->bstrDescription = SysAllocString(u"No value today");
                excep->scode = E_FAIL;
            }
            return m_invokeResult;
        }
        return VariantCopy(result, &m_value);
    }

    ULONG refs() const { return m_refs; }
    int invokes() const { return m_invokes; }
    DISPID lastId() const { return m_lastId; }
    WORD lastFlags() const { return m_lastFlags; }
    UINT lastArgCount() const { return m_lastArgCount; }

private:
    ULONG m_refs = 1;
    VARIANT m_value{};
    HRESULT m_invokeResult;
    int m_invokes = 0;
    DISPID m_lastId = -1;
    WORD m_lastFlags = 0;
    UINT m_lastArgCount = 0;
};

// An object without IDispatch.
class CountedUnknown final : public IUnknown {
public:
    CountedUnknown() = default;
    ~CountedUnknown() = default;
    CountedUnknown(const CountedUnknown&) = delete;
    CountedUnknown& operator=(const CountedUnknown&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; }
    ULONG refs() const { return m_refs; }

private:
    ULONG m_refs = 1;
};

} // namespace comtest
