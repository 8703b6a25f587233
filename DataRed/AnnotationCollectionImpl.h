// The annotations of a spectrum, a peak or a document: a member child of its owner whose
// annotations become owned by that owner while they are in the collection.
#pragma once

#include "DataRed/OwnedCollection.h"
#include "DataRed/interfaces/MirlReduce.h"

namespace mirl {

using AnnotationCollectionType = TOwnedCollection<IAnnotation>;

class TAnnotationCollectionImpl
    : public TOwnedObjectImpl<IAnnotationCollection, COCLASS_AnnotationCollection>,
      public com::DispatchImpl<IAnnotationCollection>,
      public com::SupportErrorInfoImpl<IAnnotationCollection> {
public:
    using Interfaces = com::InterfaceList<IAnnotationCollection, ISupportErrorInfo>;
    static constexpr const char* className = "TAnnotationCollectionImpl";

    void FinalRelease();

    HRESULT get_Count(LONG* pVal) override;
    HRESULT get_Item(VARIANT Index, IAnnotation** pVal) override;
    HRESULT get__NewEnum(IUnknown** pVal) override;
    HRESULT Add(IAnnotation* Value) override;
    HRESULT Remove(IAnnotation* Value) override;

    const AnnotationCollectionType& annotations() const { return m_annotations; }

private:
    // The texts for the owner's kind, asked of the owner in the order spectrum, peak, document;
    // null when the owner is none of them.
    const CollectionTexts* ownerTexts() const;

    AnnotationCollectionType m_annotations;
};

} // namespace mirl
