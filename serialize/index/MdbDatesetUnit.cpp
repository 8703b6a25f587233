#include "serialize/index/MdbDatesetUnit.h"

#include "serialize/index/MdbSpectrumCollection.h"
#include "serialize/index/MemberValues.h"

namespace serialize::index {

void MdbDatesetUnit::created() {
    spectra();
}

MdbSpectrumCollection& MdbDatesetUnit::spectra() {
    if (!m_spectra)
        m_spectra = ScanObject<MdbSpectrumCollection>::create(lifetime()).get();
    return *m_spectra;
}

HRESULT MdbDatesetUnit::get_Spectra(_MdbSpectrumCollection** pVal) {
    return guarded([&] { return objectOut<_MdbSpectrumCollection>(&spectra(), pVal); });
}

HRESULT MdbDatesetUnit::get_GroupID(LONG* pVal) {
    return valueOut<LONG>(m_groupId, pVal);
}

HRESULT MdbDatesetUnit::get_ID(LONG* pVal) {
    return valueOut<LONG>(m_id, pVal);
}

HRESULT MdbDatesetUnit::get_expDate(DATE* pVal) {
    return valueOut(m_expDate, pVal);
}

HRESULT MdbDatesetUnit::get_Parent(_MdbRawDataUnit** pVal) {
    return objectOut(m_parent.get(), pVal);
}

HRESULT MdbDatesetUnit::get_DocName(BSTR* pVal) {
    return textOut(m_docName, pVal);
}

HRESULT MdbDatesetUnit::get_Experiment(BSTR* pVal) {
    return textOut(m_experiment, pVal);
}

HRESULT MdbDatesetUnit::get_Project(BSTR* pVal) {
    return textOut(m_project, pVal);
}

HRESULT MdbDatesetUnit::get_Tag(VARIANT* pVal) {
    return m_tag.get(pVal);
}

HRESULT MdbDatesetUnit::put_Tag(VARIANT newVal) {
    return m_tag.put(newVal);
}

HRESULT MdbDatesetUnit::putref_Tag(VARIANT newVal) {
    return m_tag.put(newVal);
}

} // namespace serialize::index
