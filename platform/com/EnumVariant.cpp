#include "platform/com/EnumVariant.h"

#include <memory>
#include <new>

namespace com {

namespace {

class Snapshot {
public:
    Snapshot(ModuleLock& lock, std::vector<Variant> values)
        : m_lock(lock), m_values(std::move(values)) {
        m_lock.lock();
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    ~Snapshot() { m_lock.unlock(); }

    ModuleLock& lock() const { return m_lock; }
    const std::vector<Variant>& values() const { return m_values; }

private:
    ModuleLock& m_lock;
    std::vector<Variant> m_values;
};

class EnumVariant final : public IEnumVARIANT {
public:
    EnumVariant(std::shared_ptr<const Snapshot> snapshot, std::size_t position)
        : m_snapshot(std::move(snapshot)), m_position(position) {
        m_snapshot->lock().lock();
    }
    EnumVariant(const EnumVariant&) = delete;
    EnumVariant& operator=(const EnumVariant&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!IEnumVARIANT::queryFrom(this, riid, ppv))
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ULONG(++m_ref); }
    ULONG Release() override {
        const LONG count = --m_ref;
        if (count == 0)
            delete this;
        return ULONG(count);
    }

    HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override {
        if (!rgVar || (celt != 1 && !pCeltFetched))
            return E_POINTER;
        const auto& values = m_snapshot->values();
        ULONG fetched = 0;
        while (fetched < celt && m_position < values.size()) {
            VariantInit(&rgVar[fetched]);
            if (const HRESULT hr = VariantCopy(&rgVar[fetched], &values[m_position]); FAILED(hr)) {
                for (ULONG i = 0; i < fetched; ++i)
                    VariantClear(&rgVar[i]);
                return hr;
            }
            ++fetched;
            ++m_position;
        }
        if (pCeltFetched)
            *pCeltFetched = fetched;
        return fetched == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override {
        const std::size_t size = m_snapshot->values().size();
        const std::size_t left = size - m_position;
        if (celt > left) {
            m_position = size;
            return S_FALSE;
        }
        m_position += celt;
        return S_OK;
    }
    HRESULT Reset() override {
        m_position = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** ppEnum) override {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = nullptr;
        auto* copy = new (std::nothrow) EnumVariant(m_snapshot, m_position);
        if (!copy)
            return E_OUTOFMEMORY;
        copy->AddRef();
        *ppEnum = copy;
        return S_OK;
    }

private:
    ~EnumVariant() { m_snapshot->lock().unlock(); }

    LONG m_ref = 0;
    std::shared_ptr<const Snapshot> m_snapshot;
    std::size_t m_position;
};

} // namespace

HRESULT createEnumVariant(ModuleLock& lock, std::vector<Variant> values, IUnknown** ppEnum) {
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;
    try {
        auto snapshot = std::make_shared<const Snapshot>(lock, std::move(values));
        auto* enumerator = new EnumVariant(std::move(snapshot), 0);
        enumerator->AddRef();
        *ppEnum = enumerator;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace com
