#include "DataRed/AnnotationCollectionImpl.h"

#include "DataRed/MemberHelpers.h"

namespace mirl {

namespace {

constexpr CollectionTexts SpectrumTexts{"annotation", "spectrum dataset"};
constexpr CollectionTexts PeakTexts{"annotation", "peak"};
constexpr CollectionTexts DocumentTexts{"annotation", "IEDoc"};

bool answers(IUnknown* owner, const IID& iid) {
    com::ComPtr<IUnknown> p;
    return SUCCEEDED(owner->QueryInterface(iid, p.putVoid()));
}

} // namespace

void TAnnotationCollectionImpl::FinalRelease() {
    m_annotations.releaseItems("Exception caught in TAnnotationCollectionImpl::FinalRelease(): %s");
}

const CollectionTexts* TAnnotationCollectionImpl::ownerTexts() const {
    if (answers(m_Owner, ISpectrumDataset::uuid))
        return &SpectrumTexts;
    if (answers(m_Owner, IID_IPeak))
        return &PeakTexts;
    if (answers(m_Owner, IEDoc::uuid))
        return &DocumentTexts;
    return nullptr;
}

HRESULT TAnnotationCollectionImpl::get_Count(LONG* pVal) {
    return getValue(pVal, m_annotations.count());
}

HRESULT TAnnotationCollectionImpl::get_Item(VARIANT Index, IAnnotation** pVal) {
    return guarded([&] {
        return m_annotations.item(Index, pVal,
                                  [](IAnnotation* a, BSTR* name) { return a->get_Name(name); });
    });
}

HRESULT TAnnotationCollectionImpl::get__NewEnum(IUnknown** pVal) {
    return guarded([&] { return m_annotations.newEnum(pVal); });
}

HRESULT TAnnotationCollectionImpl::Add(IAnnotation* Value) {
    return guarded([&]() -> HRESULT {
        if (!Value)
            return S_OK;
        MIRL_ASSERTE_TEXT(m_Owner != nullptr, "m_Owner!=NULL");
        const CollectionTexts* texts = m_Owner ? ownerTexts() : nullptr;
        if (!texts)
            return error("Annotation Collection Add: parent type confused");
        return m_annotations.addChild(this, Value, *texts);
    });
}

HRESULT TAnnotationCollectionImpl::Remove(IAnnotation* Value) {
    return guarded([&]() -> HRESULT {
        if (!Value)
            return S_OK;
        MIRL_ASSERTE_TEXT(m_Owner != nullptr, "m_Owner!=NULL");
        if (!m_Owner || !ownerTexts())
            return error("Annotation Collection Remove(): parent type confused");
        return m_annotations.removeChild(this, Value);
    });
}

} // namespace mirl
