#include "platform/com/WeakRef.h"

#include "platform/com/Object.h"

#include <new>

namespace com {

namespace {

class WeakReference final : public IWeakReference {
public:
    explicit WeakReference(std::shared_ptr<detail::WeakTarget> target)
        : m_target(std::move(target)) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IUnknown::uuid || riid == IWeakReference::uuid) {
            *ppv = static_cast<IWeakReference*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ULONG(++m_refs); }
    ULONG Release() override {
        const LONG left = --m_refs;
        if (left == 0)
            delete this;
        return ULONG(left);
    }
    HRESULT Resolve(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!m_target->identity)
            return S_OK;
        return m_target->identity->QueryInterface(riid, ppv);
    }

private:
    std::shared_ptr<detail::WeakTarget> m_target;
    LONG m_refs = 0;
};

// Answered for IWeakReferenceSource: holds the object, forwards every other interface to it.
class WeakSource final : public IWeakReferenceSource {
public:
    WeakSource(IUnknown* identity, std::shared_ptr<detail::WeakTarget> target)
        : m_identity(identity), m_target(std::move(target)) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IWeakReferenceSource::uuid) {
            *ppv = static_cast<IWeakReferenceSource*>(this);
            AddRef();
            return S_OK;
        }
        return m_identity->QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return ULONG(++m_refs); }
    ULONG Release() override {
        const LONG left = --m_refs;
        if (left == 0)
            delete this;
        return ULONG(left);
    }
    HRESULT GetWeakReference(IWeakReference** ref) override {
        if (!ref)
            return E_POINTER;
        *ref = new (std::nothrow) WeakReference(m_target);
        if (!*ref)
            return E_OUTOFMEMORY;
        (*ref)->AddRef();
        return S_OK;
    }

private:
    ComPtr<IUnknown> m_identity;
    std::shared_ptr<detail::WeakTarget> m_target;
    LONG m_refs = 0;
};

} // namespace

namespace detail {

HRESULT makeWeakSource(IUnknown* identity, const std::shared_ptr<WeakTarget>& target, void** ppv) {
    auto* source = new (std::nothrow) WeakSource(identity, target);
    if (!source)
        return E_OUTOFMEMORY;
    *ppv = static_cast<IWeakReferenceSource*>(source);
    return S_OK;
}

} // namespace detail

} // namespace com
