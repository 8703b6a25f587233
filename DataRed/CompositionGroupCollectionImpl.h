// The composition groups of one spectrum, in insertion order: a member child of the spectrum that
// binds each group to the spectrum while it is in the collection. Clients add stored or fitted
// groups with Add; the spectrum itself uses AddGroup and RemoveGroup for its area peaks.
#pragma once

#include "DataRed/OwnedCollection.h"
#include "DataRed/interfaces/MirlReduce.h"

namespace mirl {

// The member groups; each entry holds one reference to its group.
class CGCollectionType : public TOwnedCollection<ICompositionGroup> {
public:
    void append(ICompositionGroup* group) { m_items.emplace_back(group); }
    void removeAll(ICompositionGroup* group) {
        std::erase_if(
            m_items, [group](const com::ComPtr<ICompositionGroup>& e) { return e.get() == group; });
    }
};

class TCompositionGroupCollectionImpl
    : public TOwnedObjectImpl<ICompositionGroupCollection, COCLASS_CompositionGroupCollection>,
      public com::DispatchImpl<ICompositionGroupCollection>,
      public com::SupportErrorInfoImpl<ICompositionGroupCollection> {
public:
    using Interfaces = com::InterfaceList<ICompositionGroupCollection, ISupportErrorInfo>;
    static constexpr const char* className = "TCompositionGroupCollectionImpl";

    void FinalRelease();

    // ICompositionGroupCollection
    HRESULT get_Count(LONG* pVal) override;
    HRESULT get_Item(VARIANT Index, ICompositionGroup** pVal) override;
    HRESULT get__NewEnum(IUnknown** pVal) override;
    HRESULT get_ItemByID(LONG ID, ICompositionGroup** pVal) override;
    // Binds a free group to the spectrum and recomputes its region values from the spectrum's
    // counts. A group whose region does not lie in the spectrum is refused with E_INVALIDARG.
    HRESULT Add(ICompositionGroup* Value) override;
    HRESULT Remove(ICompositionGroup* Value) override;

    // Server-internal members of the spectrum.

    // Appends a group without owner handling; the caller makes the spectrum its owner.
    HRESULT AddGroup(ICompositionGroup* group);
    // Takes a group out, ending its binding to the spectrum; a group nobody else holds ends here.
    HRESULT RemoveGroup(ICompositionGroup* group);

    const CGCollectionType& groups() const { return m_groups; }

private:
    CGCollectionType m_groups;
};

} // namespace mirl
