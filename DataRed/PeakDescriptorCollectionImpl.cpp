#include "DataRed/PeakDescriptorCollectionImpl.h"

#include "DataRed/MemberHelpers.h"
#include "DataRed/OwnedCollection.h"
#include "common/DebugTrace.h"
#include "platform/com/Server.h"

#include <cstdint>
#include <new>

namespace mirl {

namespace {

unsigned traceAddress(const void* p) {
    return unsigned(reinterpret_cast<uintptr_t>(p));
}

// Walks the collection's own entries: an entry added or removed while it walks is seen.
class DescriptorEnumerator final : public IEnumVARIANT {
public:
    DescriptorEnumerator(com::ComPtr<IPeakDescriptorCollection> holder,
                         const PkDCollType& descriptors, std::size_t position)
        : m_holder(std::move(holder)), m_descriptors(descriptors), m_position(position) {
        mirlReduceModule().lock().lock();
        common::debugTrace("PeakDescriptor enumerator constructor %x", traceAddress(this));
    }
    DescriptorEnumerator(const DescriptorEnumerator&) = delete;
    DescriptorEnumerator& operator=(const DescriptorEnumerator&) = delete;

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
        while (fetched < celt && m_position < m_descriptors.size()) {
            VARIANT& slot = rgVar[fetched];
            VariantInit(&slot);
            IDispatch* disp = nullptr;
            m_descriptors[m_position]->QueryInterface(IDispatch::uuid,
                                                      reinterpret_cast<void**>(&disp));
            slot.vt = VT_DISPATCH;
            slot.pdispVal = disp;
            ++fetched;
            ++m_position;
        }
        if (pCeltFetched)
            *pCeltFetched = fetched;
        return fetched == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override {
        const std::size_t size = m_descriptors.size();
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
        auto* copy = new (std::nothrow) DescriptorEnumerator(m_holder, m_descriptors, m_position);
        if (!copy)
            return E_OUTOFMEMORY;
        copy->AddRef();
        *ppEnum = copy;
        return S_OK;
    }

private:
    ~DescriptorEnumerator() {
        common::debugTrace("PeakDescriptor enumerator destructor %x", traceAddress(this));
        mirlReduceModule().lock().unlock();
    }

    LONG m_ref = 0;
    com::ComPtr<IPeakDescriptorCollection> m_holder; // keeps the walked entries alive
    const PkDCollType& m_descriptors;
    std::size_t m_position;
};

} // namespace

HRESULT createPeakDescriptorCollection(IPeakDescriptorCollection** out) {
    return com::createPlain<TPeakDescriptorCollectionImpl>(nullptr, IPeakDescriptorCollection::uuid,
                                                           reinterpret_cast<void**>(out));
}

TPeakDescriptorCollectionImpl::TPeakDescriptorCollectionImpl() {
    common::debugTrace("TPeakDescriptorCollectionImpl constructor %x", traceAddress(this));
}

void TPeakDescriptorCollectionImpl::FinalRelease() {
    common::debugTrace("TPeakDescriptorCollectionImpl final release %x", traceAddress(this));
    m_descriptors.clear();
}

HRESULT TPeakDescriptorCollectionImpl::get_Count(LONG* pVal) {
    return getValue(pVal, LONG(m_descriptors.size()));
}

HRESULT TPeakDescriptorCollectionImpl::get_Item(VARIANT Index, IPeakDescriptor** pVal) {
    return guarded([&]() -> HRESULT {
        if (!pVal)
            return E_POINTER;
        com::Variant position;
        if (FAILED(VariantChangeType(&position, &Index, 0, VT_I4)))
            return error("PeakDescriptorCollection is indexed only by integer");
        auto it = m_descriptors.begin();
        for (LONG n = position.lVal - 1; it != m_descriptors.end() && n > 0; --n)
            ++it;
        if (it == m_descriptors.end())
            return E_INVALIDARG;
        *pVal = it->copy();
        return S_OK;
    });
}

HRESULT TPeakDescriptorCollectionImpl::get__NewEnum(IUnknown** pVal) {
    return guarded([&]() -> HRESULT {
        if (!pVal)
            return E_POINTER;
        *pVal = nullptr;
        com::ComPtr<IPeakDescriptorCollection> self(static_cast<IPeakDescriptorCollection*>(this));
        auto* enumerator = new (std::nothrow) DescriptorEnumerator(self, m_descriptors, 0);
        if (!enumerator)
            return E_OUTOFMEMORY;
        enumerator->AddRef();
        *pVal = enumerator;
        return S_OK;
    });
}

HRESULT TPeakDescriptorCollectionImpl::Add(IPeakDescriptor* Value) {
    return guarded([&] {
        if (Value)
            m_descriptors.emplace_back(Value);
        return S_OK;
    });
}

HRESULT TPeakDescriptorCollectionImpl::Remove(IPeakDescriptor* Value) {
    return guarded([&]() -> HRESULT {
        for (auto it = m_descriptors.begin(); it != m_descriptors.end(); ++it) {
            if (it->get() == Value) {
                m_descriptors.erase(it);
                return S_OK;
            }
        }
        return error(NotInCollectionMessage);
    });
}

HRESULT
TPeakDescriptorCollectionImpl::fillFromSearch(const std::vector<PeakDescriptorRecord>& records) {
    m_descriptors.clear();
    m_descriptors.reserve(records.size());
    for (const auto& record : records) {
        com::ComObject<TPeakDescriptorImpl>* descriptor = nullptr;
        if (const HRESULT hr = com::ComObject<TPeakDescriptorImpl>::CreateInstance(&descriptor);
            FAILED(hr)) {
            m_descriptors.clear();
            return hr;
        }
        descriptor->assign(record);
        m_descriptors.emplace_back(static_cast<IPeakDescriptor*>(descriptor));
    }
    return S_OK;
}

} // namespace mirl
