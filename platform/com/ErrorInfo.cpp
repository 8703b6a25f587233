// The thread's error object (SetErrorInfo / GetErrorInfo) and the standard error object that
// CreateErrorInfo makes: IErrorInfo for readers, ICreateErrorInfo for the server that fills it.
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"

#include <atomic>
#include <new>
#include <string>

namespace {

// Reference-counted atomically: the object may be handed to another thread with GetErrorInfo.
class ErrorObject final : public IErrorInfo, public ICreateErrorInfo {
public:
    ErrorObject() = default;
    ErrorObject(const ErrorObject&) = delete;
    ErrorObject& operator=(const ErrorObject&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IErrorInfo) {
            *ppv = static_cast<IErrorInfo*>(this);
        } else if (riid == ICreateErrorInfo::uuid) {
            *ppv = static_cast<ICreateErrorInfo*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        const ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }

    // IErrorInfo
    HRESULT GetGUID(GUID* pGUID) override {
        if (!pGUID)
            return E_INVALIDARG;
        *pGUID = m_guid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* p) override { return hand(m_source, p); }
    HRESULT GetDescription(BSTR* p) override { return hand(m_description, p); }
    HRESULT GetHelpFile(BSTR* p) override { return hand(m_helpFile, p); }
    HRESULT GetHelpContext(DWORD* p) override {
        if (!p)
            return E_INVALIDARG;
        *p = m_helpContext;
        return S_OK;
    }

    // ICreateErrorInfo
    HRESULT SetGUID(REFGUID rguid) override {
        m_guid = rguid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR s) override { return take(m_source, s); }
    HRESULT SetDescription(LPOLESTR s) override { return take(m_description, s); }
    HRESULT SetHelpFile(LPOLESTR s) override { return take(m_helpFile, s); }
    HRESULT SetHelpContext(DWORD context) override {
        m_helpContext = context;
        return S_OK;
    }

private:
    virtual ~ErrorObject() = default;

    // A text never set reads as a null BSTR.
    static HRESULT hand(const com::Bstr& text, BSTR* out) {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        if (text.isNull())
            return S_OK;
        *out = SysAllocStringLen(text.view().data(), text.length());
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    static HRESULT take(com::Bstr& text, LPOLESTR s) {
        if (!s) {
            text.reset();
            return S_OK;
        }
        BSTR copy = SysAllocString(s);
        if (!copy)
            return E_OUTOFMEMORY;
        text = com::Bstr::attach(copy);
        return S_OK;
    }

    std::atomic<ULONG> m_refs{1};
    GUID m_guid = GUID_NULL;
    com::Bstr m_source;
    com::Bstr m_description;
    com::Bstr m_helpFile;
    DWORD m_helpContext = 0;
};

// Released when the thread ends.
thread_local com::ComPtr<IErrorInfo> t_errorInfo;

} // namespace

HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) {
    if (dwReserved != 0)
        return E_INVALIDARG;
    t_errorInfo = perrinfo;
    return S_OK;
}

HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) {
    if (!pperrinfo)
        return E_INVALIDARG;
    *pperrinfo = nullptr;
    if (dwReserved != 0)
        return E_INVALIDARG;
    if (!t_errorInfo)
        return S_FALSE;
    *pperrinfo = t_errorInfo.detach();
    return S_OK;
}

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
    if (!pperrinfo)
        return E_INVALIDARG;
    auto* object = new (std::nothrow) ErrorObject();
    *pperrinfo = object ? static_cast<ICreateErrorInfo*>(object) : nullptr;
    return object ? S_OK : E_OUTOFMEMORY;
}
