// MdbIndex: creation, the lookups, the properties and the members of the upgrade pass, which
// delegate to MdbIndexRepair. The scan is in MdbIndexScan.cpp.
#include "serialize/index/MdbIndex.h"

#include "platform/dao/Automation.h"
#include "serialize/index/IndexFriends.h"
#include "serialize/index/MdbRawDataUnit.h"
#include "serialize/index/MdbRawDataUnitCollection.h"
#include "serialize/index/MemberValues.h"
#include "serialize/repair/MdbIndexRepair.h"

#include <string>

namespace serialize::index {

namespace {

dao::Database& databaseOf(IDaoDatabase* db) {
    return *dao::fromAutomation<dao::Database>(db);
}

template <typename I> I* lookup(const IdMap<I>& map, int32_t id) {
    I* found = map.find(id);
    if (!found)
        throw vb::Error(vb::errInvalidProcedureCall);
    return found;
}

} // namespace

HRESULT MdbIndex::create(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    return com::guard(_MdbIndex::uuid, clsid(), [&] {
        return ScanObject<MdbIndex>::createAlone()->QueryInterface(riid, ppv);
    });
}

void MdbIndex::created() {
    RawDocuments();
}

MdbRawDataUnitCollection& MdbIndex::RawDocuments() {
    if (!m_rawDocuments)
        m_rawDocuments = ScanObject<MdbRawDataUnitCollection>::create(lifetime()).get();
    return *m_rawDocuments;
}

_MdbSpectrumDataset* MdbIndex::LookupRawSpectrumById(int32_t id) const {
    return lookup(m_rawSpectraById, id);
}

_MdbSpectrumDataset* MdbIndex::LookupDocSpectrumById(int32_t id) const {
    return lookup(m_analysisSpectraById, id);
}

_MdbDatesetUnit* MdbIndex::LookupDatasetUnitById(int32_t id) const {
    return lookup(m_analysesById, id);
}

_MdbRawDataUnit* MdbIndex::LookupRawDatasetUnitById(int32_t id) const {
    return lookup(m_rawUnitsById, id);
}

_MdbRawDataUnit* MdbIndex::LookupRawDatasetUnitByProjExp(const std::string& prj,
                                                         const std::string& exp) const {
    for (std::size_t i = 0; i < m_rawUnitsById.size(); ++i) {
        _MdbRawDataUnit* unit = m_rawUnitsById.at(i);
        const RawUnitValues& values = classOf<MdbRawDataUnit>(unit)->values();
        if (values.Project == prj && values.Experiment == exp)
            return unit;
    }
    return nullptr;
}

HRESULT MdbIndex::LookupRawSpectrumById(LONG ID, _MdbSpectrumDataset** pVal) {
    return guarded([&] { return objectOut(LookupRawSpectrumById(int32_t(ID)), pVal); });
}

HRESULT MdbIndex::LookupDocSpectrumById(LONG ID, _MdbSpectrumDataset** pVal) {
    return guarded([&] { return objectOut(LookupDocSpectrumById(int32_t(ID)), pVal); });
}

HRESULT MdbIndex::LookupDatasetUnitById(LONG ID, _MdbDatesetUnit** pVal) {
    return guarded([&] { return objectOut(LookupDatasetUnitById(int32_t(ID)), pVal); });
}

HRESULT MdbIndex::LookupRawDatasetUnitById(LONG ID, _MdbRawDataUnit** pVal) {
    return guarded([&] { return objectOut(LookupRawDatasetUnitById(int32_t(ID)), pVal); });
}

HRESULT MdbIndex::LookupRawDatasetUnitByProjExp(BSTR prj, BSTR exp, _MdbRawDataUnit** pVal) {
    return guarded([&] {
        return objectOut(LookupRawDatasetUnitByProjExp(com::toUtf8(prj), com::toUtf8(exp)), pVal);
    });
}

HRESULT MdbIndex::ScanFile(BSTR FileName) {
    return guarded([&] {
        ScanFile(com::toUtf8(FileName));
        return S_OK;
    });
}

HRESULT MdbIndex::UpdateDb(IDaoDatabase* db) {
    return guarded([&] {
        MdbIndexRepair::UpdateDb(databaseOf(db));
        return S_OK;
    });
}

HRESULT MdbIndex::UpdateDocTables(IDaoDatabase* db) {
    return guarded([&] {
        MdbIndexRepair::UpdateDocTables(databaseOf(db));
        return S_OK;
    });
}

// The repair pass works on the values of the raw unit; a new raw document's key goes back into
// the unit, which must then be a plain raw unit (checked before anything is written).
HRESULT MdbIndex::FixUpRawTblDoc(IDaoDatabase* db, IDaoRecordset* rs, _MdbRawDataUnit* ru,
                                 IDaoQueryDef* qryRawDoc) {
    return guarded([&] {
        dao::Database& database = databaseOf(db);
        const auto recordset = dao::fromAutomation<dao::Recordset>(rs);
        const auto query = dao::fromAutomation<dao::QueryDef>(qryRawDoc);
        const RawUnitValues before = rawUnitValuesOf(ru);
        if (before.ID == 0)
            setRawUnitValues(ru, before); // refuses a unit that cannot take the new key
        RawUnitValues values = before;
        MdbIndexRepair::FixUpRawTblDoc(database, *recordset, values, *query);
        if (values.ID != before.ID) {
            RawUnitValues changed = before;
            changed.ID = values.ID;
            setRawUnitValues(ru, changed);
        }
        return S_OK;
    });
}

HRESULT MdbIndex::deleteOrphans(IDaoDatabase* db, BSTR primaryTable, BSTR foreignTable,
                                BSTR primaryField, BSTR foreignField) {
    return guarded([&] {
        MdbIndexRepair::deleteOrphans(databaseOf(db), com::toUtf8(primaryTable),
                                      com::toUtf8(foreignTable), com::toUtf8(primaryField),
                                      com::toUtf8(foreignField));
        return S_OK;
    });
}

HRESULT MdbIndex::get_RawDocuments(_MdbRawDataUnitCollection** pVal) {
    return guarded([&] { return objectOut<_MdbRawDataUnitCollection>(&RawDocuments(), pVal); });
}

HRESULT MdbIndex::get_FileName(BSTR* pVal) {
    return textOut(m_fileName, pVal);
}

HRESULT MdbIndex::UpdatePeakList(IDaoDatabase* db) {
    return guarded([&] {
        MdbIndexRepair::UpdatePeakList(databaseOf(db));
        return S_OK;
    });
}

} // namespace serialize::index
