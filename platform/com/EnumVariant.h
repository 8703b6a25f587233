// IEnumVARIANT over a source of values. `createEnumVariant` walks a snapshot: the values are
// copied when the enumerator is made, so later changes of the collection do not change an
// enumerator already handed out. `EnumVariantOver` walks any source that answers
// `std::size_t size() const` and `HRESULT copyItem(std::size_t, VARIANT*) const` (a live one may
// change size while it is walked); each enumerator holds its own copy of the source. Clones
// start at the same position. Every enumerator holds the lock count of the server that made it.
#pragma once

#include "platform/com/Object.h"
#include "platform/com/Variant.h"

#include <new>
#include <utility>
#include <vector>

namespace com {

template <typename Source> class EnumVariantOver final : public IEnumVARIANT {
public:
    // Hands out an enumerator at the first value, its source made from args; E_POINTER for a
    // null out, E_OUTOFMEMORY when it cannot be made.
    template <typename... Args>
    static HRESULT create(ModuleLock& lock, IUnknown** ppEnum, Args&&... args) {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = nullptr;
        try {
            auto* enumerator = new EnumVariantOver(lock, 0, std::forward<Args>(args)...);
            enumerator->AddRef();
            *ppEnum = enumerator;
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    EnumVariantOver(const EnumVariantOver&) = delete;
    EnumVariantOver& operator=(const EnumVariantOver&) = delete;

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
        ULONG fetched = 0;
        while (fetched < celt && m_position < m_source.size()) {
            VariantInit(&rgVar[fetched]);
            if (const HRESULT hr = m_source.copyItem(m_position, &rgVar[fetched]); FAILED(hr)) {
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
        const std::size_t size = m_source.size();
        const std::size_t left = m_position < size ? size - m_position : 0;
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
        auto* copy = new (std::nothrow) EnumVariantOver(m_lock, m_position, m_source);
        if (!copy)
            return E_OUTOFMEMORY;
        copy->AddRef();
        *ppEnum = copy;
        return S_OK;
    }

private:
    template <typename... Args>
    EnumVariantOver(ModuleLock& lock, std::size_t position, Args&&... args)
        : m_lock(lock), m_source(std::forward<Args>(args)...), m_position(position) {
        m_lock.lock();
    }
    ~EnumVariantOver() { m_lock.unlock(); }

    LONG m_ref = 0;
    ModuleLock& m_lock;
    Source m_source;
    std::size_t m_position;
};

// Hands out an enumerator over `values` (moved into a snapshot that its clones share);
// E_POINTER for a null out, E_OUTOFMEMORY when it cannot be made.
HRESULT createEnumVariant(ModuleLock& lock, std::vector<Variant> values, IUnknown** ppEnum);

} // namespace com
