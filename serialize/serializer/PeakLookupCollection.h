// PeakLookupCollection: the peaks of one composition group as the serializer writes them, in
// order, so that the master peak of a fit constraint (an object reference) becomes the stored key
// of that peak. The group writer fills one per group while it writes the peak rows and asks it
// for the constraints' masters afterwards. Clients can hold one but not create it.
#pragma once

#include "platform/com/ComPtr.h"
#include "serialize/ServerObject.h"
#include "serialize/interfaces/VDataSer.h"

#include <vector>

class PeakLookupCollection
    : public serialize::TServerObject<_PeakLookupCollection, COCLASS_PeakLookupCollection>,
      public com::DispatchImpl<_PeakLookupCollection>,
      public com::SupportErrorInfoImpl<_PeakLookupCollection> {
public:
    using Interfaces = com::InterfaceList<_PeakLookupCollection, ISupportErrorInfo>;

    // _PeakLookupCollection
    // Appends the reference, without a key; a peak appended twice is held twice.
    HRESULT Add(IPeak* pk) override;
    HRESULT get_Count(LONG* pVal) override;
    // The ID, as it is now, of the first held reference that is the very object pk (identity,
    // not equal fields); -1 when none is, or for no peak.
    HRESULT LookupId(IPeak* pk, LONG* pVal) override;
    // Forgets every reference.
    HRESULT Clear() override;

private:
    std::vector<com::ComPtr<IPeak>> m_peaks;
};
