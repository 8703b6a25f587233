// EDocSerializer2, document load: LoadRawUnit and LoadDataUnit through LoadDocument, the document
// query and the prepared detail queries, LoadSpectrum, the saved-position read LoadPosTable, and
// the readers of annotations, composition groups, peaks and fit constraints.
#include "serialize/serializer/EDocSerializer2.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Constants.h"
#include "platform/dao/Dao.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/schema/FieldHelpers.h"
#include "serialize/serializer/ReductionEngine.h"
#include "serialize/serializer/RowFields.h"
#include "serialize/store/MdbUtilsDataset.h"
#include "serialize/store/PosTableInfo.h"
#include "serialize/store/PropertyAccess.h"
#include "serialize/store/basDeclares.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Visual Basic's run-time error for an invalid procedure call or argument; LoadPeakConstraints
// raises it for a master peak that is not among the peaks of the group.
constexpr int32_t errInvalidArgument = 5;

using serialize::DetailRows;
using serialize::RowFields;

const com::Variant& valueOf(RowFields& rs, const char* name) {
    return rs.value(name);
}

// The value as vb::CStr gives it, as a BSTR: a text is copied as it stands when it holds no
// surrogate (the only characters that could change on the way through UTF-8).
com::Bstr bstrOf(const com::Variant& value) {
    if (value.vt == VT_BSTR) {
        const std::u16string_view chars = com::view(value.bstrVal);
        // One code unit from D800 to DFFF anywhere is enough to send the text through vb::CStr; a
        // text of plain letters and digits is copied directly.
        if (std::none_of(chars.begin(), chars.end(),
                         [](char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }))
            return com::Bstr(chars);
    }
    return com::Bstr(vb::CStr(value));
}

// Gives a Null no default: the value goes on to vb::CStr as it is. Columns whose Null is to load
// as a text are read with textOr instead.
com::Bstr textOf(RowFields& rs, const char* name) {
    return bstrOf(valueOf(rs, name));
}

// A text, or the empty text for a Null.
com::Bstr textOr(RowFields& rs, const char* name) {
    const com::Variant& value = valueOf(rs, name);
    return value.isNull() ? com::Bstr(std::string_view()) : bstrOf(value);
}

// A packed array as stored; a Null fails with Invalid use of Null.
const com::Variant& packedOf(RowFields& rs, const char* name) {
    const com::Variant& value = valueOf(rs, name);
    if (value.isNull())
        throw vb::Error(94);
    return value;
}

LONG longOf(RowFields& rs, const char* name) {
    return vb::CLng(valueOf(rs, name));
}

// The default takes the place of a Null before the conversion, so that vb::CLng is given a number;
// doubleOr works the same way.
LONG longOr(RowFields& rs, const char* name, LONG defaultValue) {
    return vb::CLng(basDeclares::Nz(valueOf(rs, name), com::Variant(defaultValue)));
}

double doubleOf(RowFields& rs, const char* name) {
    return vb::CDbl(valueOf(rs, name));
}

double doubleOr(RowFields& rs, const char* name, double defaultValue) {
    return vb::CDbl(basDeclares::Nz(valueOf(rs, name), com::Variant(defaultValue)));
}

// COM's true is -1 and not 1, so the C++ bool is converted and not passed on as it is.
VARIANT_BOOL boolOf(RowFields& rs, const char* name) {
    return toVariantBool(vb::CBool(valueOf(rs, name)));
}

// Whether the value reads as a number: a numeric type, or a text that converts to one.
bool isNumeric(const VARIANT& value) {
    // Only the plain type codes count. A value passed by reference carries VT_BYREF in its type,
    // so it matches no case and gives false, as do Empty, Null, dates and objects;
    // OpenDocumentRecordset then leaves the spectrum id out of its query.
    switch (value.vt) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DECIMAL:
    case VT_BOOL:
        return true;
    case VT_BSTR: {
        com::Variant number;
        // A trial conversion whose result is dropped: "12" passes and "abc" does not.
        return SUCCEEDED(VariantChangeType(number.out(), &value, 0, VT_R8));
    }
    default:
        return false;
    }
}

// The list keeps a copy of the value, which stays the caller's.
void setProperty(IPropertyList* list, const char* name, const VARIANT& value) {
    com::check(list->Add(com::Bstr(name).get(), value));
}

// Fills the first parameter by position, so its name does not matter here, but a statement used
// with this function must declare the parent's or document's key first.
void setParameter(dao::QueryDef& query, int32_t parameter) {
    query.Parameters()(0)->SetValue(com::Variant(LONG(parameter)));
}

// An annotation of the current row; Visible as a new annotation has it.
com::ComPtr<IAnnotation> readAnnotation(RowFields& rs, com::ClassObjects& classes) {
    // The new annotation belongs to no collection yet. The add functions of the callers put it
    // among the annotations of a document, a spectrum or a peak, and those for documents and
    // spectra set Visible before that.
    auto annotation = classes.create<IAnnotation>("MirlReduce.Annotation");
    com::check(annotation->put_ID(longOf(rs, "annotationid")));
    com::check(annotation->put_BeCoord(doubleOf(rs, "BeCoord")));
    com::check(annotation->put_YCoord(longOf(rs, "YCoord")));
    com::check(annotation->put_XOffset(doubleOf(rs, "XOffset")));
    com::check(annotation->put_YOffset(longOf(rs, "YOffset")));
    com::check(annotation->put_Caption(textOr(rs, "Caption").get()));
    com::check(annotation->put_Angle(longOf(rs, "Angle")));
    com::check(annotation->put_FontName(textOf(rs, "FontName").get()));
    com::check(annotation->put_Color(longOf(rs, "Color")));
    com::check(annotation->put_Alignment(longOf(rs, "Alignment")));
    com::check(annotation->put_Attribute(longOf(rs, "Attrib")));
    com::check(annotation->put_Tag(valueOf(rs, "Tag")));
    com::check(annotation->put_ParentObjectType(longOf(rs, "annotationtype")));
    com::check(annotation->put_FontSize(longOf(rs, "FontSize")));
    return annotation;
}

// Calls add(annotation) for every row of the recordset.
template <typename F>
void forEachAnnotation(DetailRows& rows, RowFields::Names& names, com::ClassObjects& classes,
                       F&& add) {
    // The field reader is built once a row is current and then serves the whole walk, because it
    // reads from the recordset that next() moves. Without rows it is not built at all.
    if (!rows.next())
        return;
    RowFields row(rows.recordset(), names);
    do {
        add(readAnnotation(row, classes));
    } while (rows.next());
}

// The rows of a detail query for a parent: the parent's rows of the document's batch while one
// is read, else those of the query opened for the parent.
DetailRows detailRows(const std::optional<DetailRows::Batch>& batch, dao::QueryDef& query,
                      int32_t parent) {
    // A batch that was read decides alone: a parent it does not hold simply has no rows, and the
    // query is not tried as well. The result points into the batch, so it must be used up before
    // ForgetDetailBatches runs.
    if (batch)
        return DetailRows(*batch, parent);
    // The parameter must be set before the open, which runs the query with the value it has then.
    // The same prepared query serves one parent after another.
    setParameter(query, parent);
    return DetailRows(query.OpenRecordset(dao::dbOpenSnapshot));
}

// The Parent column of Annotations holds keys of three tables, told apart by the type: 2 goes with
// a document, 0 with a spectrum and 1 with a peak. Without the test of the type, document 7 would
// also get the annotations of spectrum 7 and peak 7.
const char* const documentAnnotationQuerySql =
    "PARAMETERS docId Long; SELECT Annotations.* From Annotations WHERE "
    "(((Annotations.Annotationtype)=2) AND ((Annotations.Parent)=[docId]));";
const char* const posTableQuerySql =
    "PARAMETERS docId Long; SELECT tblSavedPositions.* From tblSavedPositions WHERE "
    "(((tblSavedPositions.DocId)=[docId]));";
// The rows of the detail queries for every parent of a document, each in one statement: by
// parent and then by key, as the query of one parent gives them.
const char* const documentSpectraSql =
    "SELECT DataSets.ID FROM DataSets WHERE DataSets.DocID=[docId]";
// A fragment to be placed inside IN (...), so it has no PARAMETERS clause and no semicolon. The
// [docId] in it is the parameter declared by the statement that encloses it, which must use that
// same name.
const std::string documentGroupsSql =
    std::string("SELECT CompositionGroups.CompositionGroupID FROM CompositionGroups WHERE "
                "CompositionGroups.DatasetID IN (") +
    documentSpectraSql + ")";
// Built from the string above, which must stay defined first: such objects in one source file are
// initialized in the order of their definitions. For document 7 the chain goes from the spectra
// with DocID 7 to their groups, and from these to the peaks.
const std::string documentPeaksSql =
    "SELECT PeakList.PeakID FROM PeakList WHERE PeakList.PeakGroupID IN (" + documentGroupsSql +
    ")";
// A batch keeps bookmarks in the order the rows arrive, so the second sort key decides the order
// within a spectrum: groups 9 and 4 of spectrum 3 are loaded as 4, then 9. The selected columns
// must include the parent's key, by which the batch sorts rows into lists.
const std::string groupBatchSql =
    std::string("PARAMETERS docId Long; SELECT CompositionGroups.* FROM CompositionGroups WHERE "
                "CompositionGroups.DatasetID IN (") +
    documentSpectraSql +
    ") ORDER BY CompositionGroups.DatasetID, CompositionGroups.CompositionGroupID;";
const std::string spectrumAnnotationBatchSql =
    std::string("PARAMETERS docId Long; SELECT Annotations.* FROM Annotations WHERE "
                "Annotations.Annotationtype=0 AND Annotations.Parent IN (") +
    documentSpectraSql + ") ORDER BY Annotations.Parent, Annotations.annotationid;";
const std::string peakBatchSql =
    "PARAMETERS docId Long; SELECT PeakList.* FROM PeakList WHERE PeakList.PeakGroupID IN (" +
    documentGroupsSql + ") ORDER BY PeakList.PeakGroupID, PeakList.PeakID;";
// Reads the same table as the spectrum annotations but matches Parent with the keys of peaks, so
// the type and the inner query have to change together.
const std::string peakAnnotationBatchSql =
    "PARAMETERS docId Long; SELECT Annotations.* FROM Annotations WHERE "
    "Annotations.Annotationtype=1 AND Annotations.Parent IN (" +
    documentPeaksSql + ") ORDER BY Annotations.Parent, Annotations.annotationid;";
const std::string constraintBatchSql =
    "PARAMETERS docId Long; SELECT PeakFitConstraints.* FROM PeakFitConstraints WHERE "
    "PeakFitConstraints.PeakID IN (" +
    documentPeaksSql + ") ORDER BY PeakFitConstraints.PeakID, PeakFitConstraints.constraintid;";

// The batch of one detail table for the document; none where the file cannot give it (an older
// file without one of the tables or fields), so that the per-parent query runs instead and fails,
// if at all, where and as it always did.
std::optional<DetailRows::Batch> detailBatch(dao::Database& db, const std::string& sql,
                                             int32_t docId, const char* parentField) {
    try {
        // Creating the query, opening it and reading all its rows lie in one try block, so a batch
        // is either complete or absent. A failure halfway through the rows cannot leave a batch
        // that silently lacks some parents.
        const auto query = db.CreateQueryDef("", sql);
        setParameter(*query, docId);
        return DetailRows::Batch(query->OpenRecordset(dao::dbOpenSnapshot), parentField);
    } catch (const com::Error&) {
        return std::nullopt;
    }
}

// The database engine compares names without regard to case, so [datasetid] is the declared
// datasetId. A name that differed in its letters would count as a further parameter without a
// value, and the open would fail.
const char* const groupQuerySql =
    "PARAMETERS datasetId Long; SELECT CompositionGroups.*, CompositionGroups.DatasetID From "
    "CompositionGroups WHERE (((CompositionGroups.DatasetID)=[datasetid])); ";
const char* const spectrumAnnotationQuerySql =
    "PARAMETERS parentId Long; SELECT Annotations.* From Annotations WHERE "
    "(((Annotations.Parent)=[parentid]) AND ((Annotations.Annotationtype)=0));";
const char* const peakQuerySql =
    "PARAMETERS parentId Long; SELECT PeakList.*, PeakList.PeakGroupID From PeakList WHERE "
    "(((PeakList.PeakGroupID)=[parentId]));";
const char* const peakAnnotationQuerySql =
    "PARAMETERS parentId Long; SELECT Annotations.* From Annotations WHERE "
    "(((Annotations.Parent)=[parentId]) AND ((Annotations.Annotationtype)=1));";
const char* const constraintQuerySql =
    "PARAMETERS parentId Long; SELECT PeakFitConstraints.* From PeakFitConstraints WHERE "
    "(((PeakFitConstraints.PeakID)=[parentId]));";

} // namespace

// The work throws on failure, while a COM method has to answer with an HRESULT, hence the guarded
// call. pVal is written only after both loading steps have succeeded; until then the document
// belongs to the local pointer, which releases it when an exception passes.
HRESULT EDocSerializer2::LoadRawUnit(IDaoDatabase* db, LONG rawDocId, VARIANT spectrumId,
                                     IEDoc** pVal) {
    if (!pVal)
        return E_POINTER;
    return guarded([&] {
        auto database = databaseOf(db);
        auto doc = m_classes.create<IEDoc>("MirlReduce.EDoc");
        LoadDocument(database, true, rawDocId, spectrumId, doc.get());
        // Has to follow LoadDocument, because it looks up the saved position by the DocID that
        // LoadDocument has put into the document, and on tables that LoadDocument has brought up
        // to date.
        LoadPosTable(*database, doc.get());
        *pVal = doc.detach();
        return S_OK;
    });
}

// Takes the same path as LoadRawUnit but reads the tables of processed data, with annotations,
// groups, peaks and constraints, and leaves out the saved positions.
HRESULT EDocSerializer2::LoadDataUnit(IDaoDatabase* db, LONG docId, VARIANT spectrumId,
                                      IEDoc** pVal) {
    if (!pVal)
        return E_POINTER;
    return guarded([&] {
        auto database = databaseOf(db);
        auto doc = m_classes.create<IEDoc>("MirlReduce.EDoc");
        LoadDocument(database, false, docId, spectrumId, doc.get());
        *pVal = doc.detach();
        return S_OK;
    });
}

void EDocSerializer2::LoadDocument(const std::shared_ptr<dao::Database>& db, bool isRaw,
                                   int32_t docId, const VARIANT& spectrumId, IEDoc* doc) {
    // Kept in members because later steps depend on them: OpenDocumentRecordset creates its query
    // on m_db, and LoadSpectrum decides by m_rawLoad whether to read details. The tables are
    // upgraded before any query on them is prepared.
    m_db = db;
    MdbUtils::UpgradeSpectrumTables(*db);
    m_rawLoad = isRaw;
    if (isRaw) {
        // A raw load reads no details. Clearing the queries also drops those prepared on the
        // database of an earlier data load, so the loaders of spectrum annotations and groups
        // would fail with error 91 and not read from the wrong database.
        m_qryGroups.reset();
        m_qrySpectrumAnnotations.reset();
        m_qryPeaks.reset();
        m_qryPeakAnnotations.reset();
        m_qryConstraints.reset();
    } else {
        // The loader only reads their rows, once each: they open as snapshots, which read every
        // row once and not again from its table when visited.
        m_qryGroups = CreateGroupQuery(*db);
        m_qrySpectrumAnnotations = CreateSpectrumAnnotationQuery(*db);
        m_qryPeaks = CreatePeakQuery(*db);
        m_qryPeakAnnotations = CreatePeakAnnotationQuery(*db);
        m_qryConstraints = CreateConstraintQuery(*db);
    }
    const auto rs = OpenDocumentRecordset(isRaw, docId, spectrumId);
    // The query joins the document to its spectra, so a document without spectra gives no row, as
    // does an unknown id or a spectrum condition that matches nothing. None of these is an error:
    // doc stays as it was created and the load still returns S_OK.
    if (rs->Eof())
        return;
    rs->MoveFirst();
    // Each row holds one spectrum along with the fields of the same document, so the document's
    // own values are taken from the first row alone.
    RowFields row(*rs, m_documentNames);

    com::check(doc->put_DocID(longOf(row, "DocumentId")));
    com::check(doc->put_DocName(textOr(row, "DocName").get()));
    com::check(doc->put_DocDate(
        vb::CDate(FieldValueOr(valueOf(row, "DocumentDate"), com::Variant(DATE(0.0))))));
    // Three sources in order: DocDesc, then the first row's Experiment Comment, then the fixed
    // default. With a Null DocDesc and the comment "survey" the description becomes "survey".
    const com::Variant description =
        basDeclares::Nz(valueOf(row, "DocDesc"),
                        FieldValueOr(valueOf(row, "Experiment Comment"), com::Variant("")));
    com::check(doc->put_DocDescription(com::Bstr(vb::CStr(description)).get()));

    com::ComPtr<IPropertyList> properties;
    com::check(doc->get_Properties(properties.put()));
    // Only the first column has a substitute. When Experiment and Experiment Name are both Null,
    // no further default follows; the same holds for Project below.
    setProperty(properties.get(), "Experiment",
                basDeclares::Nz(valueOf(row, "Experiment"), valueOf(row, "Experiment Name")));
    setProperty(properties.get(), "Project",
                basDeclares::Nz(valueOf(row, "Project"), valueOf(row, "Project Name")));
    com::check(doc->put_DocPath(com::Bstr(db->Name()).get()));
    const com::Variant& scriptCopy = valueOf(row, "ScriptCopyID");
    // Stored as a text and not as a number: 12 becomes "12", and a Null becomes "-1". A reader of
    // this property has to expect the text form.
    setProperty(properties.get(), "ScriptCopyID",
                com::Variant(scriptCopy.isNull() ? std::string("-1")
                                                 : std::to_string(vb::CLng(scriptCopy))));
    setProperty(properties.get(), "DocType",
                FieldValueOr(valueOf(row, "DocType"), com::Variant(SHORT(0))));
    if (isRaw)
        setProperty(properties.get(), "AggregateLink", valueOf(row, "AggregateLink"));

    if (!isRaw) {
        // There is only one parent here, so a single query does and no batch is read. These
        // annotations are made invisible, those of spectra are made visible, and those of peaks
        // keep what a new annotation has.
        DetailRows annotations(OpenDocumentAnnotations(*db, longOf(row, "DocumentId")));
        com::ComPtr<IAnnotationCollection> target;
        com::check(doc->get_Annotations(target.put()));
        forEachAnnotation(annotations, m_documentAnnotationNames, m_classes,
                          [&](const com::ComPtr<IAnnotation>& annotation) {
                              com::check(annotation->put_Visible(VARIANT_FALSE));
                              com::check(target->Add(annotation.get()));
                          });
    }

    rs->MoveFirst();
    const auto rsItf = dao::toAutomation(rs);
    // Lends the local reader to LoadSpectrum, which would otherwise build its own for every
    // spectrum. The pointer refers to a local variable, so it must be cleared on each way out of
    // this function, by an exception too.
    m_spectrumRows = &row;
    try {
        // Comes before the first LoadSpectrum, whose detail loaders look for the batches, and
        // while the cursor still stands on a row, since the document's key is read from it.
        if (!isRaw)
            ReadDetailBatches(*db, longOf(row, "DocumentId"));
        while (!rs->Eof()) {
            IDaoRecordset* current = rsItf.get();
            // LoadSpectrum reports a failure as an HRESULT, which the check turns back into an
            // exception for the handler below. It reads the row the cursor stands on without
            // moving it, so the step to the next row is left to this loop.
            com::check(LoadSpectrum(&current, doc), clsid());
            rs->MoveNext();
        }
    } catch (...) {
        // The cleanup repeats the one after the loop, and the exception then goes on to the
        // guarded call of the caller. One spectrum that fails therefore fails the whole document.
        m_spectrumRows = nullptr;
        ForgetDetailBatches();
        throw;
    }
    m_spectrumRows = nullptr;
    ForgetDetailBatches();
}

// Each batch stands by itself: if the constraints cannot be read this way, only they fall back to
// one query per peak. The column named last must be the one that holds the parent's key, so Parent
// stands for a spectrum in the first batch and for a peak in the fourth.
void EDocSerializer2::ReadDetailBatches(dao::Database& db, int32_t docId) {
    m_spectrumAnnotationBatch = detailBatch(db, spectrumAnnotationBatchSql, docId, "Parent");
    m_groupBatch = detailBatch(db, groupBatchSql, docId, "DatasetID");
    m_peakBatch = detailBatch(db, peakBatchSql, docId, "PeakGroupID");
    m_peakAnnotationBatch = detailBatch(db, peakAnnotationBatchSql, docId, "Parent");
    m_constraintBatch = detailBatch(db, constraintBatchSql, docId, "PeakID");
}

// The batches hold the rows of one document only. Were they kept, a later call of LoadSpectrum for
// another document would find no rows for its spectra and would not turn to the queries.
void EDocSerializer2::ForgetDetailBatches() {
    m_spectrumAnnotationBatch.reset();
    m_groupBatch.reset();
    m_peakBatch.reset();
    m_peakAnnotationBatch.reset();
    m_constraintBatch.reset();
}

// The document and the key travel as parameters, so that the statement's text is the same for
// every document and its translation and compilation serve each load.
std::shared_ptr<dao::Recordset> EDocSerializer2::OpenDocumentRecordset(bool isRaw, int32_t docId,
                                                                       const VARIANT& spectrumId) {
    const std::string d = isRaw ? "RawtblDoc" : "tblDoc";
    const std::string s = isRaw ? "RawDataSets" : "DataSets";
    std::string parameters = "PARAMETERS pDocId Long";
    // Both tables have a DocID and their columns are all selected, so the document's key and date
    // get names of their own, DocumentId and DocumentDate, which LoadDocument can ask for without
    // ambiguity.
    std::string sql = "SELECT " + d + ".*, " + s + ".*, " + d + ".DocID AS DocumentId, " + d +
                      ".DocDate AS DocumentDate FROM " + d + " INNER JOIN " + s + " ON " + d +
                      ".DocID = " + s + ".DocID WHERE ((" + d + ".DocID)=[pDocId])";
    std::optional<LONG> second;
    // For document 12 and spectrum 5 of a data unit the condition becomes
    // ((tblDoc.DocID)=[pDocId]) AND ((DataSets.ID)=[pId]), with 12 and 5 as the values. An Empty
    // or non-numeric id is no error; it adds no condition on the spectrum.
    if (!vb::IsEmpty(spectrumId) && isNumeric(spectrumId)) {
        parameters += ", pId Long";
        sql += " AND ((" + s + ".ID)=[pId])";
        second = vb::CLng(spectrumId);
    } else if (m_useFilter && isRaw) {
        // The group filter counts for raw units only, and only when no usable spectrum id was
        // given, so an explicit id overrides it.
        parameters += ", pGroupId Long";
        sql += " AND ((" + s + ".GroupID)=[pGroupId])";
        second = LONG(m_filterGroupID);
    }
    const auto query = m_db->CreateQueryDef("", parameters + "; " + sql + ";");
    // Parameters are filled by position, in the order of the PARAMETERS clause. At most one of the
    // two branches above has run, so position 1 is either the spectrum or the group, and it exists
    // only when second has a value.
    query->Parameters()(0)->SetValue(com::Variant(LONG(docId)));
    if (second)
        query->Parameters()(1)->SetValue(com::Variant(*second));
    // dbDenyWrite keeps other users from changing or adding records while the recordset is open,
    // so the rows hold still during the walk over the spectra.
    return query->OpenRecordset(dao::dbOpenDynaset, dao::dbDenyWrite);
}

// The document's key travels as a parameter, so that one translation and compilation serve
// every load; read once, as a snapshot.
std::shared_ptr<dao::Recordset> EDocSerializer2::OpenDocumentAnnotations(dao::Database& db,
                                                                         int32_t docId) {
    const auto query = db.CreateQueryDef("", documentAnnotationQuerySql);
    setParameter(*query, docId);
    return query->OpenRecordset(dao::dbOpenSnapshot);
}

std::shared_ptr<dao::QueryDef> EDocSerializer2::CreateGroupQuery(dao::Database& db) {
    return db.CreateQueryDef("", groupQuerySql);
}

std::shared_ptr<dao::QueryDef> EDocSerializer2::CreateSpectrumAnnotationQuery(dao::Database& db) {
    return db.CreateQueryDef("", spectrumAnnotationQuerySql);
}

std::shared_ptr<dao::QueryDef> EDocSerializer2::CreatePeakQuery(dao::Database& db) {
    return db.CreateQueryDef("", peakQuerySql);
}

std::shared_ptr<dao::QueryDef> EDocSerializer2::CreatePeakAnnotationQuery(dao::Database& db) {
    return db.CreateQueryDef("", peakAnnotationQuerySql);
}

std::shared_ptr<dao::QueryDef> EDocSerializer2::CreateConstraintQuery(dao::Database& db) {
    return db.CreateQueryDef("", constraintQuerySql);
}

com::Variant EDocSerializer2::FieldValueOr(const VARIANT& value, const VARIANT& defaultValue) {
    return basDeclares::Nz(value, defaultValue);
}

void EDocSerializer2::LoadPosTable(dao::Database& db, IEDoc* doc) {
    LONG docId = 0;
    // The key is taken back from the document and not passed in, so the document must have been
    // filled before.
    com::check(doc->get_DocID(&docId));
    // The caller, a raw load, has brought the spectrum tables (the saved positions among them) up
    // to date on this database just before.
    const auto query = db.CreateQueryDef("", posTableQuerySql);
    setParameter(*query, docId);
    const auto rs = query->OpenRecordset();
    // Starts as an object reference to nothing. The property pos_table is thus set even when the
    // document has no saved position, and its readers can test the object and need not handle a
    // missing property.
    com::Variant value(static_cast<IDispatch*>(nullptr));
    if (!rs->Eof()) {
        rs->MoveFirst();
        // Only the first row is used; further rows for the same document are not looked at.
        auto record = com::ComObject<PosTableInfo>::create();
        record->Initialize(*rs);
        value = com::Variant(static_cast<IDispatch*>(static_cast<_PosTableInfo*>(record.get())));
    }
    com::ComPtr<IPropertyList> properties;
    com::check(doc->get_Properties(properties.put()));
    PropertyAccess::SetProperty(properties.get(), com::Variant("pos_table"), value);
}

HRESULT EDocSerializer2::LoadSpectrum(IDaoRecordset** rs, IEDoc* doc) {
    return guarded([&] {
        // Error 91 is Visual Basic's "object variable not set". The test covers the pointer, the
        // recordset behind it and the document, before any of them is used.
        if (!rs || !*rs || !doc)
            throw vb::Error(91);
        auto cursor = dao::fromAutomation<dao::Recordset>(*rs);
        std::optional<RowFields> own;
        // The reader lent by LoadDocument is used only if it reads this very recordset. A call
        // with another recordset, or outside a document load, builds its own reader, which lives
        // in the optional above until the function ends.
        RowFields& row = m_spectrumRows && &m_spectrumRows->recordset() == cursor.get()
                             ? *m_spectrumRows
                             : own.emplace(*cursor, m_spectrumNames);
        auto spectrum = m_classes.create<ISpectrumDataset>("MirlReduce.SpectrumDataset");
        {
            serialize::ReductionEngine& engine = m_engine;
            // The stored array is unpacked to 32-bit integers. A Null raises an error in packedOf
            // before any other field is read, so a spectrum without data is not loaded at all.
            const com::Variant data = engine.unpack(packedOf(row, "Data"), VT_I4);
            com::check(spectrum->put_Data(data));
        }
        // Has to be set before the detail loaders run, as they read the ID back from the spectrum
        // to find its rows.
        com::check(spectrum->put_ID(longOf(row, "ID")));
        // The choice between textOr and textOf is made column by column: a Null name loads as a
        // text, whereas the project, experiment, history, comment and user columns have no such
        // default.
        com::check(spectrum->put_Name(textOr(row, "name").get()));
        com::check(spectrum->put_ProjectName(textOf(row, "Project Name").get()));
        com::check(spectrum->put_ExperimentName(textOf(row, "Experiment Name").get()));
        com::check(spectrum->put_History(textOf(row, "History").get()));
        com::check(spectrum->put_Comment(textOf(row, "comment").get()));
        com::check(spectrum->put_SOperator(textOf(row, "user").get()));
        com::check(spectrum->put_LowBe(doubleOf(row, "Lbe")));
        com::check(spectrum->put_CenterBE(doubleOf(row, "cbe")));
        com::check(spectrum->put_StartTime(vb::CDate(valueOf(row, "StartTime"))));
        com::check(spectrum->put_EndTime(vb::CDate(valueOf(row, "EndTime"))));
        com::check(spectrum->put_Resolution(longOf(row, "res")));
        com::check(spectrum->put_XRayType(textOr(row, "XRayType").get()));
        com::check(spectrum->put_Xray(longOr(row, "Xray", 0)));
        com::check(spectrum->put_SpotSize(longOf(row, "SpotSize")));
        com::check(spectrum->put_Sig(boolOf(row, "Sig")));
        com::check(spectrum->put_Dither(boolOf(row, "Dither")));
        com::check(spectrum->put_GroupID(longOf(row, "GroupID")));
        com::check(spectrum->put_Hlin(boolOf(row, "Hlin")));
        com::check(spectrum->put_NScans(longOf(row, "NumScans")));
        com::check(spectrum->put_DBe(doubleOf(row, "EvStep/dbe")));
        com::check(spectrum->put_DataType(static_cast<EnumDataTypes>(longOf(row, "DataType"))));
        com::check(spectrum->put_Method(textOf(row, "Method").get()));
        com::check(spectrum->put_Recipe(textOr(row, "Recipe").get()));
        com::check(spectrum->put_Template(textOr(row, "Template").get()));
        com::check(spectrum->put_ScriptLineNumber(longOf(row, "scriptlinenum")));
        com::check(spectrum->put_Tag(com::Variant(textOr(row, "Tag"))));
        com::check(spectrum->put_IsScanned(boolOf(row, "IsScanned")));
        com::check(spectrum->put_Region(textOr(row, "Region").get()));
        com::check(spectrum->put_DwellMs(longOf(row, "DwellMs")));
        com::check(spectrum->put_FGeV(doubleOf(row, "FGeV")));
        com::check(spectrum->put_DetWidth(doubleOf(row, "DetWidth")));
        com::check(spectrum->put_Visible(boolOf(row, "Visible")));
        com::check(spectrum->put_IsTemp(VARIANT_FALSE));
        com::check(spectrum->put_Cycle(longOr(row, "Cycle", 0)));
        com::check(spectrum->put_YOffset(doubleOf(row, "YOffset")));
        com::check(spectrum->put_YScale(doubleOf(row, "YScale")));
        com::check(spectrum->put_BEShift(doubleOf(row, "BEShift")));

        com::ComPtr<IPropertyList> properties;
        com::check(spectrum->get_Properties(properties.put()));
        setProperty(properties.get(), "Color",
                    FieldValueOr(valueOf(row, "Color"), com::Variant(SHORT(0))));
        setProperty(properties.get(), "LineStyle",
                    FieldValueOr(valueOf(row, "LineStyle"), com::Variant(SHORT(0))));
        setProperty(properties.get(), "EtchTime",
                    FieldValueOr(valueOf(row, "EtchTime"), com::Variant(SHORT(0))));
        setProperty(properties.get(), "SrcEnergy",
                    FieldValueOr(valueOf(row, "SrcEnergy"), com::Variant(SHORT(1487))));
        com::check(spectrum->put_SensFactorExp(doubleOr(row, "SenFactorExp", 0.7)));
        com::check(spectrum->put_XShift(doubleOr(row, "XShift", 0.0)));
        // The two values below exist only on the newer interface. A spectrum object that does not
        // offer it is loaded without them, and no error is raised.
        if (const auto extended = MdbUtils::AsSpectrumDataset2<ISpectrumDataset2>(spectrum.get())) {
            const com::Variant& satellite = valueOf(row, "SatelliteSubtracted");
            // The test for Null comes first and ends the expression, so a Null counts as not
            // subtracted and vb::CBool never sees it.
            com::check(extended->put_SatelliteSubtracted(
                toVariantBool(!satellite.isNull() && vb::CBool(satellite))));
            com::check(extended->put_SpotType(longOr(row, "SpotType", 0)));
        }

        com::ComPtr<IDatasetCollection> datasets;
        com::check(doc->get_Datasets(datasets.put()));
        com::check(datasets->Add(spectrum.get()));
        // The flag stems from the last LoadDocument, so a call of LoadSpectrum from elsewhere
        // follows the kind of that load. The spectrum is already in the document here, and an
        // error in its details fails the call all the same.
        if (!m_rawLoad) {
            LoadSpectrumAnnotations(spectrum.get());
            LoadCompositionGroups(spectrum.get());
        }
        return S_OK;
    });
}

void EDocSerializer2::LoadSpectrumAnnotations(ISpectrumDataset* spectrum) {
    // The query is required even when a batch will supply the rows, so a spectrum cannot get its
    // details before a data load has prepared the queries.
    if (!m_qrySpectrumAnnotations)
        throw vb::Error(91);
    LONG id = 0;
    com::check(spectrum->get_ID(&id));
    DetailRows rows = detailRows(m_spectrumAnnotationBatch, *m_qrySpectrumAnnotations, id);
    com::ComPtr<IAnnotationCollection> target;
    com::check(spectrum->get_Annotations(target.put()));
    forEachAnnotation(rows, m_spectrumAnnotationNames, m_classes,
                      [&](const com::ComPtr<IAnnotation>& annotation) {
                          com::check(annotation->put_Visible(VARIANT_TRUE));
                          com::check(target->Add(annotation.get()));
                      });
}

void EDocSerializer2::LoadCompositionGroups(ISpectrumDataset* spectrum) {
    if (!m_qryGroups)
        throw vb::Error(91);
    LONG id = 0;
    com::check(spectrum->get_ID(&id));
    DetailRows rows = detailRows(m_groupBatch, *m_qryGroups, id);
    // A spectrum without groups ends here, before its collection is asked for and a field reader
    // is built on a recordset without a current row.
    if (!rows.next())
        return;
    serialize::ReductionEngine& engine = m_engine;
    com::ComPtr<ICompositionGroupCollection> groups;
    com::check(spectrum->get_CompositionGroups(groups.put()));
    RowFields row(rows.recordset(), m_groupNames);
    do {
        auto group = m_classes.create<ICompositionGroup>("MirlReduce.CompositionGroup");
        com::check(group->put_ID(longOf(row, "CompositionGroupID")));
        com::check(group->put_LowBEIndex(longOf(row, "LowBEIndex")));
        com::check(group->put_MidBEIndex(longOf(row, "MidBEIndex")));
        com::check(group->put_HighBEIndex(longOf(row, "HighBEIndex")));
        com::check(group->put_Area(doubleOf(row, "Area")));
        com::ComPtr<IPropertyList> properties;
        com::check(group->get_Properties(properties.put()));
        setProperty(properties.get(), "XPSLine",
                    FieldValueOr(valueOf(row, "XpsLine"), com::Variant("")));
        com::check(group->put_MultFlag(boolOf(row, "MultiFlg")));
        com::check(group->put_BackgroundType(
            static_cast<EnumBackgroundType>(longOf(row, "BackgroundType"))));
        com::check(group->put_BackgroundDataType(
            static_cast<EnumDataTypes>(longOf(row, "BackgroundDataType"))));
        com::check(
            group->put_BackgroundYValues(engine.unpack(packedOf(row, "BackgroundYValues"), VT_I4)));
        com::check(group->put_Tag(valueOf(row, "Tag")));
        const com::Variant& wasFitted = valueOf(row, "WasFitted");
        // The iterations, the composite array and the chi-square are read only for a fitted group.
        // Its array may be Null when there was no fit, and packedOf would reject that.
        if (!wasFitted.isNull() && vb::CBool(wasFitted)) {
            com::check(group->put_NumIterations(longOf(row, "NumIterations")));
            com::check(
                group->put_CompositeArray(engine.unpack(packedOf(row, "CompositeArray"), VT_I4)));
            com::check(group->put_Chisquare(doubleOf(row, "Chisquare")));
        }
        com::check(group->put_CompositeDataType(
            static_cast<EnumDataTypes>(longOf(row, "CompositeDataType"))));
        com::check(group->put_WasFitted(toVariantBool(vb::CBool(wasFitted))));
        com::check(groups->Add(group.get()));
        // Comes last because LoadPeaks takes the group's ID and WasFitted from the object. The
        // peaks are walked on a recordset of their own, so this loop's cursor stays on its group.
        LoadPeaks(group.get());
    } while (rows.next());
}

void EDocSerializer2::LoadPeaks(ICompositionGroup* group) {
    LONG groupId = 0;
    com::check(group->get_ID(&groupId));
    // The peak query is not tested first: LoadDocument prepares and clears the detail queries
    // together, and LoadCompositionGroups has already tested the one for groups.
    DetailRows rows = detailRows(m_peakBatch, *m_qryPeaks, groupId);
    if (!rows.next())
        return;
    serialize::ReductionEngine& engine = m_engine;
    PeaksByKey peaks;
    com::ComPtr<IPeakList> list;
    com::check(group->get_Peaks(list.put()));
    RowFields row(rows.recordset(), m_peakNames);
    do {
        auto peak = m_classes.create<IPeak>("MirlReduce.Peak");
        com::check(peak->put_ID(longOf(row, "PeakID")));
        // Taken from the group being loaded and not from the row; the rows were selected by this
        // same key, so both agree.
        com::check(peak->put_PeakGroupID(groupId));
        com::check(peak->put_DisplayName(textOf(row, "DisplayName").get()));
        com::check(peak->put_ChemicalID(textOf(row, "ChemicalID").get()));
        com::check(peak->put_Be(doubleOf(row, "Be")));
        com::check(peak->put_IsFitted(boolOf(row, "IsFitted")));
        com::check(peak->put_Fwhm(doubleOf(row, "Fwhm")));
        com::check(peak->put_Height(doubleOf(row, "Height")));
        com::check(peak->put_Area(doubleOf(row, "Area")));
        com::check(peak->put_GaussPct(doubleOf(row, "GaussPct")));
        com::check(peak->put_SensitivityFactor(doubleOf(row, "Sensitivity Factor")));
        com::check(peak->put_AsymmPct(doubleOf(row, "AsymmPct")));
        com::check(peak->put_SrcEnergy(doubleOf(row, "SrcEnergy")));
        com::ComPtr<IPropertyList> properties;
        com::check(peak->get_Properties(properties.put()));
        setProperty(properties.get(), "CrossSec", valueOf(row, "CrossSec"));
        com::check(peak->put_SensitivityFactor(doubleOf(row, "CrossSec")));
        com::check(peak->put_SensFactorExp(doubleOf(row, "SensFactorExponent")));
        com::check(peak->put_EnvDataType(static_cast<EnumDataTypes>(longOf(row, "EnvDataType"))));
        VARIANT_BOOL fitted = VARIANT_FALSE;
        // The flag is asked of the peak and not read from the row again. Only a fitted peak needs
        // an envelope; for others a Null array is never looked at.
        com::check(peak->get_IsFitted(&fitted));
        if (fitted != VARIANT_FALSE)
            com::check(
                peak->put_EnvelopeArray(engine.unpack(packedOf(row, "EnvelopeArray"), VT_I4)));
        com::check(peak->put_Tag(valueOf(row, "Tag")));
        // The column holds a text flag: exactly "Y" means included, while "N", "y" or a value that
        // is not a text means excluded. A Null is not taken as excluded but fails with Invalid use
        // of Null.
        const com::Variant& included = valueOf(row, "IsIncluded");
        if (included.isNull())
            throw vb::Error(94);
        com::check(peak->put_IsIncluded(
            toVariantBool(included.vt == VT_BSTR && included.toString() == "Y")));
        try {
            PropertyAccess::SetProperty(properties.get(), com::Variant("XpsLine"),
                                        valueOf(row, "XpsLine"));
        } catch (...) {
            // A database without the column or a peak that refuses it: the peak goes without.
        }
        com::check(list->Add(peak.get()));
        LoadPeakAnnotations(peak.get());
        LONG peakId = 0;
        com::check(peak->get_ID(&peakId));
        // The key is the decimal text of the ID, so peak 41 is kept as "41". LoadPeakConstraints
        // turns it back into a number for its query and compares master peaks in the text form.
        peaks.emplace_back(std::to_string(peakId), peak);
    } while (rows.next());
    VARIANT_BOOL wasFitted = VARIANT_FALSE;
    com::check(group->get_WasFitted(&wasFitted));
    // Waits until every peak of the group exists, because a constraint may point to a master peak
    // that comes later in the list. In a group that was not fitted, constraints are not read at
    // all.
    if (wasFitted != VARIANT_FALSE)
        LoadPeakConstraints(peaks);
}

void EDocSerializer2::LoadPeakAnnotations(IPeak* peak) {
    LONG id = 0;
    com::check(peak->get_ID(&id));
    DetailRows rows = detailRows(m_peakAnnotationBatch, *m_qryPeakAnnotations, id);
    com::ComPtr<IAnnotationCollection> target;
    com::check(peak->get_Annotations(target.put()));
    // Visible is not touched here, unlike for documents and spectra.
    forEachAnnotation(rows, m_peakAnnotationNames, m_classes,
                      [&](const com::ComPtr<IAnnotation>& annotation) {
                          com::check(target->Add(annotation.get()));
                      });
}

void EDocSerializer2::LoadPeakConstraints(const PeaksByKey& peaks) {
    for (const auto& [key, peak] : peaks) {
        // Reverses the std::to_string of LoadPeaks, so the key must be a plain number that fits an
        // int.
        DetailRows rows = detailRows(m_constraintBatch, *m_qryConstraints, std::stoi(key));
        // A peak without constraints is normal; the walk goes on to the next peak, not out of the
        // function.
        if (!rows.next())
            continue;
        com::ComPtr<IPeakFitConstraintCollection> constraints;
        com::check(peak->get_Constraints(constraints.put()));
        RowFields row(rows.recordset(), m_constraintNames);
        do {
            auto constraint = m_classes.create<IPeakFitConstraint>("MirlReduce.PeakFitConstraint");
            com::check(constraint->put_ID(longOf(row, "constraintid")));
            com::check(
                constraint->put_PkParam(static_cast<EnumPkParamTypes>(longOf(row, "PkParam"))));
            com::check(constraint->put_IsFixed(boolOf(row, "IsFixed")));
            com::check(constraint->put_MasterPeakParam(
                static_cast<EnumPkParamTypes>(longOf(row, "MasterPeakParam"))));
            com::check(constraint->put_RelationType(
                static_cast<EnumPkConstraintTypes>(longOf(row, "RelationType"))));
            com::check(constraint->put_ConstValue(doubleOf(row, "ConstValue")));
            com::check(constraint->put_Tag(valueOf(row, "Tag")));
            com::check(constraints->Add(constraint.get()));
            // A Null becomes 0, and 0 or a negative number means that the constraint has no master
            // peak. Only a positive number is looked up.
            const LONG masterId = longOr(row, "MasterPeakID", 0);
            if (masterId > 0) {
                const std::string masterKey = std::to_string(masterId);
                IPeak* master = nullptr;
                // Only the peaks of the same group are searched, in their text form: master 41
                // matches the key "41". The loop runs to the end, so if a key occurred twice the
                // last peak would count.
                for (const auto& [candidateKey, candidate] : peaks) {
                    if (candidateKey == masterKey)
                        master = candidate.get();
                }
                // A master that is named but belongs to another group or no longer exists is an
                // error that fails the load; it is not treated as a constraint without a master.
                if (!master)
                    throw vb::Error(errInvalidArgument);
                com::check(constraint->put_MasterPeak(master));
            }
        } while (rows.next());
    }
}
