/*
 * Answers the automation properties of a raw unit from values copied into it, and makes its
 * spectra and analyses collections when each is first asked for. The index scan fills them through
 * spectra() and children(), and get_Spectra and get_Children then hand out the same objects.
 */
#include "serialize/index/MdbRawDataUnit.h"

#include "serialize/index/MdbDatasetUnitCollection.h"
#include "serialize/index/MdbSpectrumCollection.h"
#include "serialize/index/MemberValues.h"

namespace serialize::index {

MdbSpectrumCollection& MdbRawDataUnit::spectra() {
    // The object belongs to the lifetime, so the plain pointer outlasts the temporary handle. The
    // scan skips this call for a unit without spectra, whose empty collection is then made on
    // request.
    if (!m_spectra)
        m_spectra = ScanObject<MdbSpectrumCollection>::create(lifetime()).get();
    return *m_spectra;
}

MdbDatasetUnitCollection& MdbRawDataUnit::children() {
    if (!m_children)
        m_children = ScanObject<MdbDatasetUnitCollection>::create(lifetime()).get();
    return *m_children;
}

// The DocType for a raw document, item * 100 + type for a spectrum group: item 2 of type 3 gives
// 203.
HRESULT MdbRawDataUnit::get_GroupID(LONG* pVal) {
    return valueOut<LONG>(m_values.GroupID, pVal);
}

HRESULT MdbRawDataUnit::get_Spectra(_MdbSpectrumCollection** pVal) {
    return guarded([&] { return objectOut<_MdbSpectrumCollection>(&spectra(), pVal); });
}

HRESULT MdbRawDataUnit::get_Children(_MdbDatasetUnitCollection** pVal) {
    return guarded([&] { return objectOut<_MdbDatasetUnitCollection>(&children(), pVal); });
}

// A group copies its document's values, so both answer the same ID.
HRESULT MdbRawDataUnit::get_ID(LONG* pVal) {
    return valueOut<LONG>(m_values.ID, pVal);
}

HRESULT MdbRawDataUnit::get_expDate(DATE* pVal) {
    return valueOut(m_values.expDate, pVal);
}

HRESULT MdbRawDataUnit::get_Experiment(BSTR* pVal) {
    return textOut(m_values.Experiment, pVal);
}

HRESULT MdbRawDataUnit::get_Project(BSTR* pVal) {
    return textOut(m_values.Project, pVal);
}

HRESULT MdbRawDataUnit::get_Tag(VARIANT* pVal) {
    return m_tag.get(pVal);
}

HRESULT MdbRawDataUnit::put_Tag(VARIANT newVal) {
    return m_tag.put(newVal);
}

HRESULT MdbRawDataUnit::putref_Tag(VARIANT newVal) {
    return m_tag.put(newVal);
}

HRESULT MdbRawDataUnit::get_comment(BSTR* pVal) {
    return textOut(m_values.comment, pVal);
}

// Changes this unit's copy only; a document's groups keep the comment they were given.
HRESULT MdbRawDataUnit::put_comment(BSTR newVal) {
    m_values.comment = com::toUtf8(newVal);
    return S_OK;
}

} // namespace serialize::index
