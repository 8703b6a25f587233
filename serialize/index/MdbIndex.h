// MdbIndex (VDataSer.MdbIndex): the project index. ScanFile opens one project database on the
// workgroup workspace, asks its clients (OnUpdateDb) before it upgrades an older layout, runs the
// upgrade and repair pass, merges duplicate raw documents of older layouts, and builds in memory
// the tree of raw documents, spectrum groups, analyses and spectra with maps from database keys
// to its objects. The browsers fill their trees from it; the serializer finds raw documents and
// their files through it. An index serves one scan and keeps no database open.
//
// The index and every object of its tree share one lifetime (ScanLifetime.h): a caller that
// holds any of them keeps the whole tree and the index alive.
#pragma once

#include "platform/com/Events.h"
#include "serialize/ServerObject.h"
#include "serialize/index/IdMap.h"
#include "serialize/index/KeyedCollection.h"
#include "serialize/index/ScanLifetime.h"
#include "serialize/interfaces/VDataSer.h"
#include "serialize/repair/RawUnitValues.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dao {
class Database;
class QueryDef;
} // namespace dao

namespace serialize::index {

class MdbRawDataUnit;
class MdbRawDataUnitCollection;
class MdbRawDataUnitGrp;
class MdbDatesetUnit;

class MdbIndex : public TServerObject<_MdbIndex, COCLASS_MdbIndex>,
                 public com::DispatchImpl<_MdbIndex>,
                 public com::SupportErrorInfoImpl<_MdbIndex>,
                 public com::ConnectionPointContainerImpl<MdbIndex, __MdbIndex>,
                 public IndexObject {
public:
    using Interfaces = com::InterfaceList<_MdbIndex, ISupportErrorInfo, IConnectionPointContainer>;

    // The class table's creator: a new index in a lifetime of its own.
    static HRESULT create(IUnknown* outer, REFIID riid, void** ppv);

    // Makes RawDocuments.
    void created();

    // The scan (MdbIndexScan.cpp). An aborted question returns normally with nothing done.
    void ScanFile(const std::string& fileName);
    const std::string& FileName() const { return m_fileName; }
    MdbRawDataUnitCollection& RawDocuments();
    // The lookups; vb::Error 5 for a key the index does not hold.
    _MdbSpectrumDataset* LookupRawSpectrumById(int32_t id) const;
    _MdbSpectrumDataset* LookupDocSpectrumById(int32_t id) const;
    _MdbDatesetUnit* LookupDatasetUnitById(int32_t id) const;
    _MdbRawDataUnit* LookupRawDatasetUnitById(int32_t id) const;
    // None when no raw unit has exactly that project and experiment.
    _MdbRawDataUnit* LookupRawDatasetUnitByProjExp(const std::string& prj,
                                                   const std::string& exp) const;

    // _MdbIndex, in slot order.
    HRESULT LookupRawSpectrumById(LONG ID, _MdbSpectrumDataset** pVal) override;
    HRESULT LookupDocSpectrumById(LONG ID, _MdbSpectrumDataset** pVal) override;
    HRESULT LookupDatasetUnitById(LONG ID, _MdbDatesetUnit** pVal) override;
    HRESULT LookupRawDatasetUnitById(LONG ID, _MdbRawDataUnit** pVal) override;
    HRESULT LookupRawDatasetUnitByProjExp(BSTR prj, BSTR exp, _MdbRawDataUnit** pVal) override;
    HRESULT ScanFile(BSTR FileName) override;
    HRESULT UpdateDb(IDaoDatabase* db) override;
    HRESULT UpdateDocTables(IDaoDatabase* db) override;
    HRESULT FixUpRawTblDoc(IDaoDatabase* db, IDaoRecordset* rs, _MdbRawDataUnit* ru,
                           IDaoQueryDef* qryRawDoc) override;
    HRESULT deleteOrphans(IDaoDatabase* db, BSTR primaryTable, BSTR foreignTable, BSTR primaryField,
                          BSTR foreignField) override;
    HRESULT get_RawDocuments(_MdbRawDataUnitCollection** pVal) override;
    HRESULT get_FileName(BSTR* pVal) override;
    HRESULT UpdatePeakList(IDaoDatabase* db) override;

private:
    struct SpectrumRow;
    struct SpectrumEntry;
    struct AnalysisRow;
    struct TreeRows;

    // ---- MdbIndexScan.cpp ----------------------------------------------------------------------
    // Raises OnUpdateDb when the database is older than the current layout; false when a handler
    // answered abort.
    bool ConfirmUpdate(const std::shared_ptr<dao::Database>& db);
    // The upgrade, the merge of older layouts, the tree and the version, in one transaction: a
    // failure leaves the database as it was.
    void UpgradeAndBuild(dao::Database& db);
    void BuildTree(dao::Database& db);
    void AddRawDocument(const TreeRows& rows, const RawUnitValues& values);
    void AddGroups(std::vector<SpectrumEntry>& spectra, const RawUnitValues& values,
                   MdbRawDataUnitGrp& group);
    void AddRawSpectra(MdbRawDataUnit& unit, const std::vector<SpectrumEntry*>& spectra);
    void AddAnalyses(const TreeRows& rows, MdbRawDataUnit& unit);
    void AddAnalysisSpectra(const TreeRows& rows, MdbRawDataUnit& unit, MdbDatesetUnit& analysis);

    MdbRawDataUnitCollection* m_rawDocuments = nullptr; // of the index's lifetime
    IdMap<_MdbRawDataUnit> m_rawUnitsById;
    IdMap<_MdbSpectrumDataset> m_rawSpectraById;
    IdMap<_MdbDatesetUnit> m_analysesById;
    IdMap<_MdbSpectrumDataset> m_analysisSpectraById;
    std::string m_fileName;
};

} // namespace serialize::index
