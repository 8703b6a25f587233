#include "DataRed/PeakFitConstraintCollectionImpl.h"

#include "DataRed/MemberHelpers.h"
#include "common/HrCheck.h"

#include <cstdint>

namespace mirl {

namespace {

constexpr CollectionTexts ConstraintTexts{"peak fit constraint", "peak"};
constexpr const char* IndexMessage = "PeakFitConstraintCollection is indexed only by integer";

} // namespace

TPeakFitConstraintCollectionImpl::~TPeakFitConstraintCollectionImpl() {
    common::debugTrace("~TPeakFitConstraintCollectionImpl(): %x",
                       unsigned(reinterpret_cast<uintptr_t>(this)));
}

void TPeakFitConstraintCollectionImpl::FinalRelease() {
    m_constraints.releaseItems(
        "Exception caught in TPeakFitConstraintCollectionImpl::FinalRelease(): %s");
}

HRESULT TPeakFitConstraintCollectionImpl::get_Count(LONG* pVal) {
    return getValue(pVal, m_constraints.count());
}

HRESULT TPeakFitConstraintCollectionImpl::get_Item(VARIANT Index, IPeakFitConstraint** pVal) {
    return guarded([&]() -> HRESULT {
        if (!pVal)
            return E_POINTER;
        com::Variant position;
        if (FAILED(VariantChangeType(&position, &Index, 0, VT_I4)))
            return error(IndexMessage);
        const HRESULT hr = m_constraints.itemAt(position.lVal, pVal);
        return hr == E_FAIL ? E_INVALIDARG : hr;
    });
}

HRESULT TPeakFitConstraintCollectionImpl::get__NewEnum(IUnknown** pVal) {
    return guarded([&] { return m_constraints.newEnum(pVal); });
}

HRESULT TPeakFitConstraintCollectionImpl::get_ItemByID(LONG ID, IPeakFitConstraint** pVal) {
    return guarded([&]() -> HRESULT {
        if (!pVal || *pVal)
            return E_POINTER;
        for (const auto& entry : m_constraints.items()) {
            LONG itemId = 0;
            if (FAILED(HRCHECK_TEXT(entry->get_ID(&itemId), "(*iter).m_T->get_ID(&itemId)")))
                continue;
            if (itemId == ID) {
                *pVal = entry.copy();
                return S_OK;
            }
        }
        return E_INVALIDARG;
    });
}

HRESULT TPeakFitConstraintCollectionImpl::Add(IPeakFitConstraint* Value) {
    return guarded([&]() -> HRESULT {
        if (!Value)
            return E_INVALIDARG;
        return m_constraints.addChild(this, Value, ConstraintTexts);
    });
}

HRESULT TPeakFitConstraintCollectionImpl::Remove(IPeakFitConstraint* Value) {
    return guarded([&]() -> HRESULT {
        if (!Value)
            return E_INVALIDARG;
        return m_constraints.removeChild(this, Value);
    });
}

} // namespace mirl
