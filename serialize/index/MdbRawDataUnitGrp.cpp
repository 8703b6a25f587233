/*
 * Pairs one raw unit with a collection of further raw units, both made in the group's own
 * lifetime. The put members of the group's interface write into the inner unit through its C++
 * setters, and the members of _MdbRawDataUnit pass on to that same unit, so a value put here is
 * the one read back. created must run before the other members, because they rely on the two
 * pointers it sets.
 */
#include "serialize/index/MdbRawDataUnitGrp.h"

#include "serialize/index/MdbRawDataUnit.h"
#include "serialize/index/MdbRawDataUnitCollection.h"
#include "serialize/index/MemberValues.h"

namespace serialize::index {

void MdbRawDataUnitGrp::created() {
    // The temporary ComPtr gives its reference back at the end of the statement. The plain pointer
    // stays valid because the object remains a member of the lifetime, whose count is held above
    // zero meanwhile by the reference ScanObject takes on this group before it calls created.
    m_inner = ScanObject<MdbRawDataUnit>::create(lifetime()).get();
    m_groups = ScanObject<MdbRawDataUnitCollection>::create(lifetime()).get();
}

HRESULT MdbRawDataUnitGrp::AddGroup(_MdbRawDataUnit* ru, VARIANT* pVal) {
    // Checked before the add, so a null pVal leaves Groups unchanged.
    if (!pVal)
        return E_POINTER;
    return guarded([&] {
        m_groups->AddExisting(ru);
        // The caller gets an empty VARIANT, not the added unit.
        VariantInit(pVal);
        return S_OK;
    });
}

HRESULT MdbRawDataUnitGrp::Impl(_MdbRawDataUnit** pVal) {
    return objectOut<_MdbRawDataUnit>(m_inner, pVal);
}

HRESULT MdbRawDataUnitGrp::get_Groups(_MdbRawDataUnitCollection** pVal) {
    return objectOut<_MdbRawDataUnitCollection>(m_groups, pVal);
}

HRESULT MdbRawDataUnitGrp::put_expDate(DATE newVal) {
    m_inner->SetexpDate(newVal);
    return S_OK;
}

HRESULT MdbRawDataUnitGrp::put_Experiment(BSTR newVal) {
    m_inner->SetExperiment(com::toUtf8(newVal));
    return S_OK;
}

HRESULT MdbRawDataUnitGrp::put_GroupID(LONG newVal) {
    m_inner->SetGroupID(newVal);
    return S_OK;
}

HRESULT MdbRawDataUnitGrp::put_ID(LONG newVal) {
    m_inner->SetID(newVal);
    return S_OK;
}

HRESULT MdbRawDataUnitGrp::put_Project(BSTR newVal) {
    m_inner->SetProject(com::toUtf8(newVal));
    return S_OK;
}

HRESULT MdbRawDataUnitGrp::get_GroupID(LONG* pVal) {
    return m_inner->get_GroupID(pVal);
}

HRESULT MdbRawDataUnitGrp::get_Spectra(_MdbSpectrumCollection** pVal) {
    return m_inner->get_Spectra(pVal);
}

HRESULT MdbRawDataUnitGrp::get_Children(_MdbDatasetUnitCollection** pVal) {
    return m_inner->get_Children(pVal);
}

HRESULT MdbRawDataUnitGrp::get_ID(LONG* pVal) {
    return m_inner->get_ID(pVal);
}

HRESULT MdbRawDataUnitGrp::get_expDate(DATE* pVal) {
    return m_inner->get_expDate(pVal);
}

HRESULT MdbRawDataUnitGrp::get_Experiment(BSTR* pVal) {
    return m_inner->get_Experiment(pVal);
}

HRESULT MdbRawDataUnitGrp::get_Project(BSTR* pVal) {
    return m_inner->get_Project(pVal);
}

HRESULT MdbRawDataUnitGrp::get_Tag(VARIANT* pVal) {
    return m_inner->get_Tag(pVal);
}

HRESULT MdbRawDataUnitGrp::put_Tag(VARIANT newVal) {
    return m_inner->put_Tag(newVal);
}

HRESULT MdbRawDataUnitGrp::putref_Tag(VARIANT newVal) {
    return m_inner->putref_Tag(newVal);
}

HRESULT MdbRawDataUnitGrp::get_comment(BSTR* pVal) {
    return m_inner->get_comment(pVal);
}

HRESULT MdbRawDataUnitGrp::put_comment(BSTR newVal) {
    return m_inner->put_comment(newVal);
}

} // namespace serialize::index
