// The fit constraints of a peak, in order: a member child of the peak whose constraints become
// owned by the peak while they are in the collection.
#pragma once

#include "DataRed/OwnedCollection.h"
#include "DataRed/interfaces/MirlReduce.h"

namespace mirl {

using ConstraintCollectionType = TOwnedCollection<IPeakFitConstraint>;

class TPeakFitConstraintCollectionImpl
    : public TOwnedObjectImpl<IPeakFitConstraintCollection, COCLASS_PeakFitConstraintCollection>,
      public com::DispatchImpl<IPeakFitConstraintCollection>,
      public com::SupportErrorInfoImpl<IPeakFitConstraintCollection> {
public:
    using Interfaces = com::InterfaceList<IPeakFitConstraintCollection, ISupportErrorInfo>;
    static constexpr const char* className = "TPeakFitConstraintCollectionImpl";

    ~TPeakFitConstraintCollectionImpl();
    void FinalRelease();

    HRESULT get_Count(LONG* pVal) override;
    HRESULT get_Item(VARIANT Index, IPeakFitConstraint** pVal) override;
    HRESULT get__NewEnum(IUnknown** pVal) override;
    HRESULT get_ItemByID(LONG ID, IPeakFitConstraint** pVal) override;
    HRESULT Add(IPeakFitConstraint* Value) override;
    HRESULT Remove(IPeakFitConstraint* Value) override;

    const ConstraintCollectionType& constraints() const { return m_constraints; }

private:
    ConstraintCollectionType m_constraints;
};

} // namespace mirl
