// An ordered list of peaks. Every composition group owns a restricted one: adding a peak makes
// the group its owner and removing it detaches it again. A client may create a free list of its
// own, which only holds references.
#pragma once

#include "DataRed/OwnedObject.h"
#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/ComPtr.h"

#include <list>

namespace mirl {

// The peaks in insertion order; two entries are the same peak when their IPeak pointers are equal.
using PeakCollectionType = std::list<com::ComPtr<IPeak>>;

class TPeakListImpl : public TOwnedObjectImpl<IPeakList, COCLASS_PeakList>,
                      public com::DispatchImpl<IPeakList>,
                      public com::SupportErrorInfoImpl<IPeakList> {
public:
    using Interfaces = com::InterfaceList<IPeakList, ISupportErrorInfo>;
    static constexpr const char* className = "TPeakListImpl";

    TPeakListImpl() = default;
    ~TPeakListImpl();
    TPeakListImpl(const TPeakListImpl&) = delete;
    TPeakListImpl& operator=(const TPeakListImpl&) = delete;

    void FinalRelease();

    // IPeakList
    HRESULT get_Count(LONG* pVal) override;
    HRESULT get_Item(LONG Index, IPeak** pVal) override;
    HRESULT get__NewEnum(IUnknown** pVal) override;
    HRESULT get_ItemByID(LONG ID, IPeak** pVal) override;
    HRESULT get_IsRestricted(VARIANT_BOOL* pVal) override;
    HRESULT get_Named(BSTR DisplayName, IPeak** pVal) override;
    HRESULT get_ChemID(BSTR DisplayName, IPeak** pVal) override;
    HRESULT get_SSRowID(LONG SSRow, LONG SSID, IPeak** pVal) override;
    HRESULT Add(IPeak* Peak) override;
    HRESULT Remove(IPeak* Peak) override;
    HRESULT SortByName() override;
    HRESULT SortByChemID() override;
    HRESULT SortBySS() override;
    HRESULT SortByBe() override;

    // Server-internal operations of the owning composition group.

    // Marks the list as a group's list; called once by the group that creates it.
    void makeRestricted() { m_IsRestricted = true; }
    bool isRestricted() const { return m_IsRestricted; }
    // Appends without any check, leaving the peak's owner alone.
    void InternalAppend(IPeak* peak);
    // Removes every entry of the peak, leaving the peak's owner alone.
    void InternalRemoveAll(IPeak* peak);
    bool contains(IPeak* peak) const;

    const PeakCollectionType& peaks() const { return m_peaks; }

private:
    // The first entry for which match(peak, &found) yields found; a failing read ends the search
    // with its result, no match gives E_FAIL.
    template <typename Match> HRESULT findFirst(IPeak** out, Match match) const;
    HRESULT addRestricted(IPeak* peak);
    HRESULT removeRestricted(IPeak* peak);

    bool m_IsRestricted = false;
    PeakCollectionType m_peaks;
};

// A new free peak list as a client gets it from the class factory.
HRESULT CreatePeakList(IPeakList** out);

} // namespace mirl
