/*
 * Holds one change as three values that are set together and read back as copies.
 */
#include "serialize/browse/PrjBrowseChangeNotification.h"

#include "serialize/index/MemberValues.h"

using serialize::index::valueOut;

HRESULT TPrjBrowseChangeNotification::get_BrowseLevel(KBrowseLevel* pVal) {
    return valueOut(m_browseLevel, pVal);
}

HRESULT TPrjBrowseChangeNotification::get_IsDeletion(VARIANT_BOOL* pVal) {
    return valueOut(m_isDeletion, pVal);
}

HRESULT TPrjBrowseChangeNotification::get_identifier(VARIANT* pVal) {
    if (!pVal)
        return E_POINTER;
    // VariantCopy clears its destination first, so the caller's uninitialised VARIANT must be made
    // empty before it.
    VariantInit(pVal);
    return VariantCopy(pVal, &m_identifier);
}

HRESULT TPrjBrowseChangeNotification::Initialize(KBrowseLevel level, VARIANT_BOOL IsDeletion,
                                                 VARIANT identifier, VARIANT* pVal) {
    com::Variant copy;
    // Copied before a member changes, so a failure keeps the old record; by-reference values are
    // resolved here.
    if (const HRESULT hr = VariantCopyInd(&copy, &identifier); FAILED(hr))
        return hr;
    m_browseLevel = level;
    m_isDeletion = IsDeletion;
    m_identifier = std::move(copy);
    if (pVal)
        VariantInit(pVal);
    return S_OK;
}
