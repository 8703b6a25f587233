// EDocSerializer2 (VDataSer.EDocSerializer2): the document serializer. It writes documents of the
// reduction server into the document tables of a project database that the caller has opened
// (raw acquisitions into RawtblDoc and RawDataSets, analyses into tblDoc and DataSets with their
// composition groups, peaks, fit constraints and annotations, saved stage positions into
// tblSavedPositions) and reads them back into new documents. The viewer controls, the analysis
// program, the depth profile viewer and the DOS-era import call it; its clients answer its
// questions through the events OnOverwrite and OnUpdate.
//
// The members live in one file per area: EDocSerializer2.cpp (settings, events, shared helpers),
// RawSave.cpp, AnalysisSave.cpp, DocumentLoad.cpp and ImportSave.cpp.
#pragma once

#include "platform/com/Activation.h"
#include "platform/com/EventSink.h"
#include "platform/com/Events.h"
#include "serialize/ServerObject.h"
#include "serialize/interfaces/VDataSer.h"
#include "serialize/serializer/DetailRows.h"
#include "serialize/serializer/ReductionEngine.h"
#include "serialize/serializer/RowFields.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dao {
class Database;
class QueryDef;
class Recordset;
} // namespace dao

namespace serialize {
// The rows of one table that an analysis save appends (AnalysisSave.cpp).
struct AppendRows;
} // namespace serialize

class EDocSerializer2
    : public serialize::TServerObject<_EDocSerializer2, COCLASS_EDocSerializer2>,
      public com::DispatchImpl<_EDocSerializer2>,
      public com::SupportErrorInfoImpl<_EDocSerializer2>,
      public com::ConnectionPointContainerImpl<EDocSerializer2, __EDocSerializer2> {
public:
    using Interfaces =
        com::InterfaceList<_EDocSerializer2, ISupportErrorInfo, IConnectionPointContainer>;

    // _EDocSerializer2, in slot order.
    HRESULT LoadRawUnit(IDaoDatabase* db, LONG rawDocId, VARIANT spectrumId,
                        IEDoc** pVal) override; // DocumentLoad.cpp
    HRESULT LoadDataUnit(IDaoDatabase* db, LONG docId, VARIANT spectrumId,
                         IEDoc** pVal) override; // DocumentLoad.cpp
    HRESULT SaveRavudeImport(IDaoDatabase* db, IEDoc* doc, BSTR* msg,
                             LONG* pVal) override; // ImportSave.cpp
    // Spec: none when left out; GroupID: null when left out (DocType then follows the first
    // spectrum). RawSave.cpp.
    HRESULT SaveRawDataUnit(IDaoDatabase* db, IEDoc* doc, BSTR* Project, BSTR* Experiment,
                            BSTR* description, VARIANT_BOOL AppendOnly, ISpectrumDataset* Spec,
                            LONG* GroupID, LONG* pVal) override;
    HRESULT SaveEdoc(IDaoDatabase* db, IEDoc* doc, LONG* pVal) override; // AnalysisSave.cpp
    HRESULT LoadSpectrum(IDaoRecordset** rs, IEDoc* doc) override;       // DocumentLoad.cpp
    HRESULT CurDocExist(IDaoDatabase* db, BSTR* prj, BSTR* exp,
                        LONG* pVal) override; // RawSave.cpp
    // FailOnReducedData: False when left out. ImportSave.cpp.
    HRESULT DeleteExperiment(IDaoDatabase* db, BSTR* prj, BSTR* exp,
                             VARIANT_BOOL* FailOnReducedData) override;
    HRESULT get_UseFilter(VARIANT_BOOL* pVal) override;
    HRESULT put_UseFilter(VARIANT_BOOL newVal) override;
    HRESULT get_FilterGroupID(LONG* pVal) override;
    HRESULT put_FilterGroupID(LONG newVal) override;

    // Handler of the index's OnUpdateDb while m_mdbIndex scans: raises OnUpdate with db and msg
    // by value and abort by reference, then keeps the answer in m_updateAborted; the index reads
    // the answer through abort as well. A failing handler's error is thrown as com::Error.
    void m_mdbIndex_OnUpdateDb(IDaoDatabase* db, BSTR msg, VARIANT_BOOL* abort);

    bool updateAborted() const { return m_updateAborted; }

private:
    // ---- EDocSerializer2.cpp: shared helpers ---------------------------------------------------
    // Raises OnOverwrite with overwrite False on entry; true when a handler set it to True. A
    // failing handler's error is thrown as com::Error.
    bool askOverwrite(IDaoDatabase* db, IEDoc* doc);
    // The engine's database behind an argument; vb::Error 91 for none, 13 for another object.
    static std::shared_ptr<dao::Database> databaseOf(IDaoDatabase* db);

    // ---- RawSave.cpp ---------------------------------------------------------------------------
    // Writes the record held by value (the document property "pos_table") to the raw document's
    // row of tblSavedPositions; a value that is no position record is ignored.
    void SavePosTable(dao::Database& db, int32_t docId, const VARIANT& value);

    // ---- AnalysisSave.cpp ----------------------------------------------------------------------
    // Scans the database with an index connected to m_mdbIndex_OnUpdateDb, so that its layout is
    // brought up to date; false when the client's OnUpdate handler refused the update.
    bool ScanForUpdate(IDaoDatabase* db, const std::string& fileName);
    // rawParent: the document's raw unit (MdbRawDataUnit) as an automation object.
    void SaveSpectrumRow(serialize::AppendRows& cursor, ISpectrumDataset* spectrum, int32_t key,
                         IDispatch* rawParent);
    static std::string SpectrumAnnotationsDeleteSql(int32_t key);
    static std::string DocumentAnnotationsDeleteSql(int32_t key);
    static std::string PeakAnnotationsDeleteSql(int32_t key);
    void SaveCompositionGroup(ICompositionGroup* group, serialize::AppendRows& cursor,
                              int32_t spectrumKey);
    void SavePeakRow(IPeak* peak, serialize::AppendRows& cursor, int32_t groupKey);
    void SavePeakAnnotations(serialize::AppendRows& cursor, IPeak* peak);
    void SavePeakConstraints(IPeakList* peaks, _PeakLookupCollection* lookup);
    void SaveAnnotationRow(serialize::AppendRows& cursor, int32_t parentKey, int32_t type,
                           IAnnotation* annotation);
    // The cursor that appends the rows of the running analysis save to a table of m_db.
    serialize::AppendRows& AppendCursor(const char* table);

    // ---- DocumentLoad.cpp ----------------------------------------------------------------------
    // The peaks of a composition group, keyed by the decimal text of their ID, in load order.
    using PeaksByKey = std::vector<std::pair<std::string, com::ComPtr<IPeak>>>;

    void LoadDocument(const std::shared_ptr<dao::Database>& db, bool isRaw, int32_t docId,
                      const VARIANT& spectrumId, IEDoc* doc);
    std::shared_ptr<dao::Recordset> OpenDocumentRecordset(bool isRaw, int32_t docId,
                                                          const VARIANT& spectrumId);
    static std::shared_ptr<dao::Recordset> OpenDocumentAnnotations(dao::Database& db,
                                                                   int32_t docId);
    static std::shared_ptr<dao::QueryDef> CreateGroupQuery(dao::Database& db);
    static std::shared_ptr<dao::QueryDef> CreateSpectrumAnnotationQuery(dao::Database& db);
    static std::shared_ptr<dao::QueryDef> CreatePeakQuery(dao::Database& db);
    static std::shared_ptr<dao::QueryDef> CreatePeakAnnotationQuery(dao::Database& db);
    static std::shared_ptr<dao::QueryDef> CreateConstraintQuery(dao::Database& db);
    static com::Variant FieldValueOr(const VARIANT& value, const VARIANT& defaultValue);
    // The saved position of a raw document just loaded by LoadDocument, which brought the tables
    // up to date.
    void LoadPosTable(dao::Database& db, IEDoc* doc);
    // The rows of the detail queries for every spectrum, group and peak of the document, each
    // read by one statement, for the spectrum rows of an analysis load; forgotten after them.
    void ReadDetailBatches(dao::Database& db, int32_t docId);
    void ForgetDetailBatches();
    void LoadSpectrumAnnotations(ISpectrumDataset* spectrum);
    void LoadCompositionGroups(ISpectrumDataset* spectrum);
    void LoadPeaks(ICompositionGroup* group);
    void LoadPeakAnnotations(IPeak* peak);
    void LoadPeakConstraints(const PeaksByKey& peaks);

    // ---- ImportSave.cpp ------------------------------------------------------------------------
    static void PrepareImportedSpectrum(ISpectrumDataset* spectrum);
    static void SetUnscannedScans(ISpectrumDataset* spectrum);
    static std::string ImportProjectName(const std::string& path, const std::string& defaultName);
    static std::string NumberedName(const std::string& text, int32_t n);
    static void RemoveRawDocument(dao::Database& db, int32_t docId);

    // ---- State ---------------------------------------------------------------------------------
    // The reduction server's engine that packs and unpacks the arrays, created at the first use
    // and kept while the instance lives.
    serialize::ReductionEngine m_engine;
    // The reduction server's classes that the loads create, found once.
    com::ClassObjects m_classes;
    // The database of the last analysis save or load; the analysis row writers and the document
    // query run on it.
    std::shared_ptr<dao::Database> m_db;
    // The append cursors of the running analysis save, one a table, opened at the table's first
    // row and closed when the save ends.
    std::map<std::string, std::shared_ptr<serialize::AppendRows>, std::less<>> m_appendCursors;
    // The index (MdbIndex) that the analysis save scans while it runs, none at other times; its
    // OnUpdateDb reaches m_mdbIndex_OnUpdateDb through m_mdbIndexEvents.
    com::ComPtr<_MdbIndex> m_mdbIndex;
    com::Connection m_mdbIndexEvents;
    // The abort answer of the client's last OnUpdate handler.
    bool m_updateAborted = false;
    bool m_useFilter = false;
    int32_t m_filterGroupID = 0;

    // Load state: whether the last load was a raw load, and the five prepared queries of the last
    // analysis load (none after a raw load).
    bool m_rawLoad = false;
    std::shared_ptr<dao::QueryDef> m_qryGroups;
    std::shared_ptr<dao::QueryDef> m_qrySpectrumAnnotations;
    std::shared_ptr<dao::QueryDef> m_qryPeaks;
    std::shared_ptr<dao::QueryDef> m_qryPeakAnnotations;
    std::shared_ptr<dao::QueryDef> m_qryConstraints;
    // While a document load goes through its spectrum rows: their fields, found once for all
    // rows; LoadSpectrum reads through them when it is given that recordset.
    serialize::RowFields* m_spectrumRows = nullptr;
    // The positions of the fields the loads read, found once for each statement's description
    // and kept for the next load (the detail queries open once per spectrum, group and peak).
    serialize::RowFields::Names m_documentNames;
    serialize::RowFields::Names m_spectrumNames;
    serialize::RowFields::Names m_documentAnnotationNames;
    serialize::RowFields::Names m_spectrumAnnotationNames;
    serialize::RowFields::Names m_groupNames;
    serialize::RowFields::Names m_peakNames;
    serialize::RowFields::Names m_peakAnnotationNames;
    serialize::RowFields::Names m_constraintNames;
    // While an analysis load goes through its spectrum rows: the detail rows of the document
    // (ReadDetailBatches), which the detail reads take in place of their queries.
    std::optional<serialize::DetailRows::Batch> m_spectrumAnnotationBatch;
    std::optional<serialize::DetailRows::Batch> m_groupBatch;
    std::optional<serialize::DetailRows::Batch> m_peakBatch;
    std::optional<serialize::DetailRows::Batch> m_peakAnnotationBatch;
    std::optional<serialize::DetailRows::Batch> m_constraintBatch;
};
