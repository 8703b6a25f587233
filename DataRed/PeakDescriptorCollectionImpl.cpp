#include "DataRed/PeakDescriptorCollectionImpl.h"

#include "DataRed/MemberHelpers.h"
#include "DataRed/OwnedCollection.h"
#include "common/DebugTrace.h"
#include "platform/com/EnumVariant.h"
#include "platform/com/Server.h"

#include <cstdint>
#include <new>

namespace mirl {

namespace {

// The collection's own entries, walked live: an entry added or removed while an enumerator walks
// is seen. Each enumerator has its own copy, which keeps the collection alive.
class LiveDescriptors {
public:
    LiveDescriptors(com::ComPtr<IPeakDescriptorCollection> holder, const PkDCollType& descriptors)
        : m_holder(std::move(holder)), m_descriptors(descriptors) {
        common::debugTrace("PeakDescriptor enumerator constructor %x", common::traceAddress(this));
    }
    LiveDescriptors(const LiveDescriptors& other)
        : LiveDescriptors(other.m_holder, other.m_descriptors) {}
    LiveDescriptors& operator=(const LiveDescriptors&) = delete;
    ~LiveDescriptors() {
        common::debugTrace("PeakDescriptor enumerator destructor %x", common::traceAddress(this));
    }

    std::size_t size() const { return m_descriptors.size(); }
    HRESULT copyItem(std::size_t index, VARIANT* out) const {
        IDispatch* disp = nullptr;
        m_descriptors[index]->QueryInterface(IDispatch::uuid, reinterpret_cast<void**>(&disp));
        out->vt = VT_DISPATCH;
        out->pdispVal = disp;
        return S_OK;
    }

private:
    com::ComPtr<IPeakDescriptorCollection> m_holder; // keeps the walked entries alive
    const PkDCollType& m_descriptors;
};

} // namespace

HRESULT createPeakDescriptorCollection(IPeakDescriptorCollection** out) {
    return com::createPlain<TPeakDescriptorCollectionImpl>(nullptr, IPeakDescriptorCollection::uuid,
                                                           reinterpret_cast<void**>(out));
}

TPeakDescriptorCollectionImpl::TPeakDescriptorCollectionImpl() {
    common::debugTrace("TPeakDescriptorCollectionImpl constructor %x", common::traceAddress(this));
}

void TPeakDescriptorCollectionImpl::FinalRelease() {
    common::debugTrace("TPeakDescriptorCollectionImpl final release %x",
                       common::traceAddress(this));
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
        return com::EnumVariantOver<LiveDescriptors>::create(mirlReduceLock(), pVal,
                                                             std::move(self), m_descriptors);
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
