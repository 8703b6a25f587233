/*
 * Answers for one spectrum from three places: the row's values, which other objects may share and
 * which are only read here; the links to its two parents; and its own Tag and Cycle, which clients
 * can change. Texts go out as new BSTRs and parents as new references, both for the caller to
 * release.
 */
#include "serialize/index/MdbSpectrumDataset.h"

#include "serialize/index/MemberValues.h"

namespace serialize::index {

// A new spectrum points here, so before setValues its getters give zeros and empty texts, and
// m_values is not null.
const KeptSpectrumValues MdbSpectrumDataset::none;

HRESULT MdbSpectrumDataset::get_ParentDataUnit(_MdbDatesetUnit** pVal) {
    // Without a parent this succeeds with a null *pVal, so callers must test the pointer as well
    // as the HRESULT.
    return objectOut(m_parentDataUnit.get(), pVal);
}

HRESULT MdbSpectrumDataset::get_ParentRawDataUnit(_MdbRawDataUnit** pVal) {
    return objectOut(m_parentRawDataUnit.get(), pVal);
}

HRESULT MdbSpectrumDataset::get_Region(BSTR* pVal) {
    return textOut(m_values->Region, pVal);
}

HRESULT MdbSpectrumDataset::get_Npts(LONG* pVal) {
    return valueOut<LONG>(m_values->Npts, pVal);
}

HRESULT MdbSpectrumDataset::get_Nscans(LONG* pVal) {
    return valueOut<LONG>(m_values->Nscans, pVal);
}

HRESULT MdbSpectrumDataset::get_WW(double* pVal) {
    return valueOut(m_values->WW, pVal);
}

HRESULT MdbSpectrumDataset::get_Lbe(double* pVal) {
    return valueOut(m_values->Lbe, pVal);
}

HRESULT MdbSpectrumDataset::get_docId(LONG* pVal) {
    return valueOut<LONG>(m_values->docId, pVal);
}

HRESULT MdbSpectrumDataset::get_ID(LONG* pVal) {
    return valueOut<LONG>(m_values->ID, pVal);
}

HRESULT MdbSpectrumDataset::get_SpectrumName(BSTR* pVal) {
    return textOut(m_values->SpectrumName, pVal);
}

HRESULT MdbSpectrumDataset::get_Tag(VARIANT* pVal) {
    return m_tag.get(pVal);
}

HRESULT MdbSpectrumDataset::put_Tag(VARIANT newVal) {
    return m_tag.put(newVal);
}

HRESULT MdbSpectrumDataset::putref_Tag(VARIANT newVal) {
    return m_tag.put(newVal);
}

HRESULT MdbSpectrumDataset::get_Cycle(LONG* pVal) {
    return valueOut<LONG>(m_cycle, pVal);
}

HRESULT MdbSpectrumDataset::put_Cycle(LONG newVal) {
    // Kept in this object, not in the shared values, so another spectrum of the same row does not
    // see the change.
    m_cycle = newVal;
    return S_OK;
}

} // namespace serialize::index
