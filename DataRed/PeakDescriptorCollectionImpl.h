// The descriptors of a peak search, in the order found: clients may edit, add and remove
// descriptors and hand the collection to the fit. Its enumerator walks the collection itself, so
// it sees changes made while it is in use.
#pragma once

#include "DataRed/PeakDescriptorImpl.h"
#include "platform/com/ComPtr.h"

#include <vector>

namespace mirl {

using PkDCollType = std::vector<com::ComPtr<IPeakDescriptor>>;

class TPeakDescriptorCollectionImpl
    : public TServerObject<IPeakDescriptorCollection, COCLASS_PeakDescriptorCollection>,
      public com::DispatchImpl<IPeakDescriptorCollection>,
      public com::SupportErrorInfoImpl<IPeakDescriptorCollection> {
public:
    using Interfaces = com::InterfaceList<IPeakDescriptorCollection, ISupportErrorInfo>;

    TPeakDescriptorCollectionImpl();
    void FinalRelease();

    HRESULT get_Count(LONG* pVal) override;
    HRESULT get_Item(VARIANT Index, IPeakDescriptor** pVal) override;
    HRESULT get__NewEnum(IUnknown** pVal) override;
    HRESULT Add(IPeakDescriptor* Value) override;
    HRESULT Remove(IPeakDescriptor* Value) override;

    // Replaces the entries with new descriptors holding the given records, in order. On a failure
    // the collection is left empty and the failure returned.
    HRESULT fillFromSearch(const std::vector<PeakDescriptorRecord>& records);

    const PkDCollType& descriptors() const { return m_descriptors; }

private:
    PkDCollType m_descriptors;
};

// Creates an empty collection as a client would get it.
HRESULT createPeakDescriptorCollection(IPeakDescriptorCollection** out);

} // namespace mirl
