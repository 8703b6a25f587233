// EDocSerializer2, analysis save: SaveEdoc with its spectrum rows, the delete statements of a
// replaced analysis, and the row writers of composition groups, peaks, fit constraints and
// annotations.
//
// The whole save (the removal of a replaced analysis and the writing of the new one) runs in one
// transaction of the target database: a failure part-way leaves the database as it was.
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Error.h"
#include "serialize/index/IndexFriends.h"
#include "serialize/schema/FieldHelpers.h"
#include "serialize/serializer/EDocSerializer2.h"
#include "serialize/serializer/EarlyBound.h"
#include "serialize/serializer/PeakLookupCollection.h"
#include "serialize/serializer/ReductionEngine.h"
#include "serialize/serializer/RowFields.h"
#include "serialize/store/MdbUtilsDataset.h"
#include "serialize/store/PropertyAccess.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The source text given to the errors raised during a save.
constexpr const char* saveSource = "EDocSerializer2.SaveEdoc";
constexpr const char* messageCaption = "VDataSer";
// Raised when an analysis of that name exists under the raw parent and the user declines to
// overwrite it.
constexpr int32_t errAnalysisExists = 6667;

// The values are stored in the annotationtype column and appear again as the literals 0, 1 and 2
// in the delete statements below, so the two places must change together. The type tells which
// table an annotation's Parent key belongs to.
enum AnnotationType : int32_t { spectrumAnnotation = 0, peakAnnotation = 1, docAnnotation = 2 };

com::Variant get(IDispatch* object, const char* name) {
    return com::getProperty(object, name);
}

// Gives the object a variant holds, following a by-reference variant first. A variant without an
// object, or one whose object lacks IDispatch, gives an empty pointer and no error, so callers
// have to test the result where an object may be absent.
com::ComPtr<IDispatch> objectOf(const VARIANT& value) {
    const VARIANT& v = com::disp::deref(value);
    com::ComPtr<IDispatch> object;
    if (v.vt == VT_DISPATCH && v.pdispVal)
        object = v.pdispVal;
    else if (v.vt == VT_UNKNOWN && v.punkVal &&
             FAILED(v.punkVal->QueryInterface(IID_IDispatch, object.putVoid())))
        object.reset();
    return object;
}

com::ComPtr<IDispatch> getObject(IDispatch* object, const char* name) {
    return objectOf(get(object, name));
}

// The members of a collection of the reduction server, in collection order (its items count
// from 1).
std::vector<com::ComPtr<IDispatch>> itemsOf(IDispatch* collection) {
    // The members are gathered into a vector of owning pointers, so the caller can walk them more
    // than once without asking the server again. SaveEdoc does this with the spectra.
    std::vector<com::ComPtr<IDispatch>> items;
    const LONG count = get(collection, "Count").toLong();
    for (LONG i = 1; i <= count; ++i) {
        const std::array<com::Variant, 1> index{com::Variant(i)};
        items.push_back(objectOf(com::getProperty(collection, "Item", index)));
    }
    return items;
}

std::vector<com::ComPtr<IDispatch>> itemsOf(IDispatch* owner, const char* collection) {
    return itemsOf(getObject(owner, collection).get());
}

template <typename I> com::ComPtr<I> as(IDispatch* object) {
    com::ComPtr<I> typed;
    com::check(object->QueryInterface(I::uuid, typed.putVoid()));
    return typed;
}

using com::sameObject;

// Unlike as, this leaves out the check on QueryInterface: an object without a Properties member
// value or without the interface gives an empty pointer, which is handed on to PropertyAccess.
com::ComPtr<IPropertyList> propertiesOf(IDispatch* object) {
    const auto list = getObject(object, "Properties");
    com::ComPtr<IPropertyList> properties;
    if (list)
        list->QueryInterface(IPropertyList::uuid, properties.putVoid());
    return properties;
}

// Reads an entry of the object's property list, with defaultValue standing in when there is none.
com::Variant property(IDispatch* object, const char* key, const VARIANT& defaultValue) {
    return PropertyAccess::GetPropertyOr(propertiesOf(object).get(), com::Variant(key),
                                         defaultValue);
}

// The raw unit held under "RawDataUnit"; none for an absent entry or a plain value.
com::ComPtr<IDispatch> rawUnitOf(IDispatch* object) {
    com::Variant value;
    if (!PropertyAccess::TryGetProperty(propertiesOf(object).get(), com::Variant("RawDataUnit"),
                                        value))
        return {};
    return objectOf(value);
}

// The file name of the project index that a raw unit belongs to. A unit without an index cannot be
// placed in a database, so it raises an error instead of giving an empty name.
std::string indexFileOf(IDispatch* rawUnit) {
    const auto index = serialize::index::parentIndexOf(rawUnit);
    if (!index)
        throw vb::Error(MdbUtils::errSerialize, "The raw document has no project index",
                        saveSource);
    com::Bstr file;
    com::check(index->get_FileName(&file));
    return file.str();
}

int32_t key(dao::Recordset& cursor, const char* field) {
    return cursor.Fields()(field)->Value().toLong();
}

} // namespace

// The append cursor of a table with its fields, each found by name once for the save.
struct serialize::AppendRows {
    // fields is built from *rows, which works because rows is declared first and is therefore
    // initialised first. Swapping the two members would read an empty pointer.
    explicit AppendRows(std::shared_ptr<dao::Recordset> cursor)
        : rows(std::move(cursor)), fields(*rows) {}
    dao::Field& field(const char* name) { return fields.field(name); }
    void AddNew() { rows->AddNew(); }
    void Update() { rows->Update(); }

    std::shared_ptr<dao::Recordset> rows;
    serialize::RowFields fields;
};

namespace {

using serialize::AppendRows;

// Writes into the row being appended, so it belongs between AddNew and Update.
void set(AppendRows& cursor, const char* field, const VARIANT& value) {
    cursor.field(field).SetValue(value);
}

void copy(AppendRows& cursor, IDispatch* object, const char* field, const char* name) {
    set(cursor, field, get(object, name));
}

// Used between AddNew and Update to read the autonumber of the row under construction. Child rows
// need this key, and reading it here saves looking the row up again afterwards.
int32_t key(AppendRows& cursor, const char* field) {
    return cursor.field(field).Value().toLong();
}

using serialize::earlybound::memberValue;

// A field and the member of an object of interface I whose value it takes, read through I as a
// late-bound read of the member gives it.
template <typename I> struct Copied {
    const char* field;
    // A plain function pointer, so the tables of fields below can be constexpr and are not rebuilt
    // for each row.
    com::Variant (*value)(I*);
};

// The table's length N is deduced from the array, so adding a column takes just one more entry in
// its table.
template <typename I, std::size_t N>
void copyAll(AppendRows& cursor, I* object, const Copied<I> (&fields)[N]) {
    for (const auto& c : fields)
        set(cursor, c.field, c.value(object));
}

// True for an unset variant and for text of length 0, including a null BSTR, whose length counts
// as 0. Null is not empty text: a caller that wants to treat it so must test for it separately, as
// the user column does.
bool isEmptyText(const VARIANT& value) {
    const VARIANT& v = com::disp::deref(value);
    return v.vt == VT_EMPTY || (v.vt == VT_BSTR && SysStringLen(v.bstrVal) == 0);
}

// Replaces only what isEmptyText accepts. With the replacement None, empty text becomes None,
// while Null and any other value pass through unchanged.
com::Variant textOrReplacement(const com::Variant& value, const char* replacement) {
    return isEmptyText(value) ? com::Variant(replacement) : value;
}

// A value that cannot be converted raises an error and so ends the save. Null is among these,
// which is why it has to be replaced before the call.
com::Variant converted(const VARIANT& value, VARTYPE vt) {
    com::Variant result;
    com::check(VariantChangeType(&result, &value, 0, vt));
    return result;
}

// The marked history of a spectrum loaded from another raw document. A history that carries the
// mark already keeps it: a re-saved analysis is not wrapped again.
std::string markedHistory(IDispatch* unit, const std::string& history) {
    // For a unit in f.mdb with project P and experiment E, the history abc becomes
    // ImportedFrom<'f.mdb'Proj(P)Exp(E)>(abc).
    const std::string mark = "ImportedFrom<'" + indexFileOf(unit) + "'Proj(" +
                             get(unit, "Project").toString() + ")Exp(" +
                             get(unit, "Experiment").toString() + ")>(";
    // The test uses the full mark of this very unit. A history that carries the mark of a
    // different unit does not match and is wrapped once more, which keeps the chain of origins.
    if (history.starts_with(mark) && history.ends_with(")"))
        return history;
    return mark + history + ")";
}

// The DocIDs of the analyses named name under the raw parent.
std::vector<int32_t> analysesNamed(dao::Database& db, const VARIANT& name, int32_t parentId) {
    // The name goes in as a query parameter and not as part of the SQL text, so a quote in an
    // analysis name cannot break the statement. The parent is part of the condition because the
    // same name may be used under several raw documents.
    const auto query = db.CreateQueryDef(
        {}, "PARAMETERS pDocName Text ( 255 ), pParentID Long; SELECT tblDoc.DocID FROM tblDoc "
            "WHERE tblDoc.DocName = pDocName AND tblDoc.ParentID = pParentID;");
    query->Parameters()("pDocName")->SetValue(name);
    query->Parameters()("pParentID")->SetValue(com::Variant(LONG{parentId}));
    const auto rows = query->OpenRecordset(dao::dbOpenDynaset);
    std::vector<int32_t> keys;
    for (; !rows->Eof(); rows->MoveNext())
        keys.push_back(key(*rows, "DocID"));
    return keys;
}

// Removes an analysis with its annotations, spectra, composition groups, peaks and constraints.
void deleteAnalysis(dao::Database& db, int32_t docId, const std::array<std::string, 3>& sql) {
    // The three annotation statements run first: they find their parents through DataSets,
    // CompositionGroups and PeakList, and would match nothing once those rows were gone.
    for (const auto& statement : sql)
        db.Execute(statement);
    const std::string id = std::to_string(docId);
    // These subselects nest: peaks contains groups, which contains spectra, so each reaches from
    // its own table up to the DocID. They are evaluated when a DELETE runs and not here.
    const std::string spectra = "SELECT DataSets.ID FROM DataSets WHERE DataSets.DocID=" + id;
    const std::string groups = "SELECT CompositionGroups.CompositionGroupID FROM "
                               "CompositionGroups WHERE CompositionGroups.DatasetID In (" +
                               spectra + ")";
    const std::string peaks = "SELECT PeakList.PeakID FROM PeakList WHERE PeakList.PeakGroupID "
                              "In (" +
                              groups + ")";
    // Deletes from the bottom up, constraints, peaks, groups, spectra and then the analysis,
    // because each step finds its rows through the level above, which must still exist. The
    // relation in the database would take only the spectra along with the analysis.
    db.Execute("DELETE FROM PeakFitConstraints WHERE PeakFitConstraints.PeakID In (" + peaks +
               ");");
    db.Execute("DELETE FROM PeakList WHERE PeakList.PeakGroupID In (" + groups + ");");
    db.Execute("DELETE FROM CompositionGroups WHERE CompositionGroups.DatasetID In (" + spectra +
               ");");
    db.Execute("DELETE FROM DataSets WHERE DataSets.DocID=" + id + ";");
    db.Execute("DELETE FROM tblDoc WHERE tblDoc.DocID=" + id + ";");
}

} // namespace

// Scans fileName with a new index object and passes its update events on to m_mdbIndex_OnUpdateDb.
// Returns false when m_updateAborted is set once the scan is over. The index and its event link
// live only as long as this call.
bool EDocSerializer2::ScanForUpdate(IDaoDatabase* db, const std::string& fileName) {
    m_mdbIndex = serialize::index::newMdbIndex();
    m_updateAborted = false;
    const auto sink = com::EventSink::create(__MdbIndex::info());
    sink->on("OnUpdateDb", [this](com::EventArgs& args) {
        // Argument 0 is the database, 1 the text passed on to the handler and 2 the abort flag.
        // When argument 0 holds no object, the handler is called with a null database.
        const com::Variant database = args[0];
        com::ComPtr<IDaoDatabase> databaseItf;
        if (database.vt == VT_DISPATCH && database.pdispVal)
            com::check(
                database.pdispVal->QueryInterface(IDaoDatabase::uuid, databaseItf.putVoid()));
        // The handler receives the flag by pointer. It starts with the value the event came with,
        // and args.answer hands the result back to the index that raised the event.
        VARIANT_BOOL abort = args[2].toBool() ? VARIANT_TRUE : VARIANT_FALSE;
        m_mdbIndex_OnUpdateDb(databaseItf.get(), com::Bstr(args[1].toString()).get(), &abort);
        args.answer(2, com::Variant(abort != VARIANT_FALSE));
    });
    m_mdbIndexEvents = sink->advise(m_mdbIndex.get());
    // Disconnects the events before dropping the index. It runs on success and on failure, so no
    // handler that holds this object stays connected after the call.
    const auto release = [this] {
        m_mdbIndexEvents.disconnect();
        m_mdbIndex.reset();
    };
    try {
        com::check(m_mdbIndex->ScanFile(com::Bstr(fileName).get()));
    } catch (...) {
        release();
        throw;
    }
    release();
    return !m_updateAborted;
}

// Writes the analysis doc with everything below it and gives its new DocID in pVal. The checks and
// the overwrite question come first, then one transaction removes the old analysis and writes the
// new rows from the top down. pVal stays 0 when nothing was saved.
HRESULT EDocSerializer2::SaveEdoc(IDaoDatabase* db, IEDoc* doc, LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    return guarded([&]() -> HRESULT {
        *pVal = 0;
        if (!doc)
            throw vb::Error(91, "Object variable or With block variable not set", saveSource);
        const auto spectra = itemsOf(doc, "Datasets");
        // An analysis without spectra is not an error: nothing is written and the call succeeds
        // with key 0. Later code relies on this check when it reads spectra.front().
        if (spectra.empty())
            return S_OK;
        const auto database = databaseOf(db);
        const auto rawParent = rawUnitOf(doc);
        // Without a raw parent there is no ParentID to store. The database is scanned, a message
        // is shown unless the scan was aborted, and the call succeeds with key 0.
        if (!rawParent) {
            if (ScanForUpdate(db, database->Name()))
                MessageBox("Saving document without raw parent not yet implemented", messageCaption,
                           MB_OK);
            return S_OK;
        }
        const std::string indexFile = indexFileOf(rawParent.get());
        // Done before any append cursor is opened on the spectrum tables, and outside the
        // transaction that starts further down.
        MdbUtils::UpgradeSpectrumTables(*database);
        // ParentID is a key within one database. A raw parent from another file would make the new
        // row point to whatever document has the same number here.
        if (indexFile != database->Name())
            throw vb::Error(MdbUtils::errSerialize,
                            "The raw parent belongs to another database (" + indexFile +
                                "); an analysis is saved only into the database of its raw "
                                "document",
                            saveSource);

        const int32_t parentId = get(rawParent.get(), "ID").toLong();
        const com::Variant docName = get(doc, "DocName");
        // The question is asked before the transaction starts, so no transaction is open while the
        // user decides. A refusal leaves through the error with the stored rows untouched.
        const auto existing = analysesNamed(*database, docName, parentId);
        if (!existing.empty() && !askOverwrite(db, doc))
            throw vb::Error(errAnalysisExists, "This analysis already exists", saveSource);

        // Without a DocType entry the type is taken from the first spectrum's GroupID, of which
        // the last two digits count: 203 gives 3.
        com::Variant docType;
        if (!PropertyAccess::TryGetProperty(propertiesOf(doc).get(), com::Variant("DocType"),
                                            docType))
            docType = com::Variant(LONG{get(spectra.front().get(), "GroupID").toLong() % 100});

        // AppendCursor opens its tables on m_db, so this has to be set before the first cursor is
        // asked for.
        m_db = database;
        // The append cursors serve this save only.
        struct CursorsClosed {
            // The destructor closes the cursors on every way out, including an exception. The
            // guard is declared outside the transaction's lambda, so the cursors are dropped after
            // inTransaction has returned or thrown.
            std::map<std::string, std::shared_ptr<AppendRows>, std::less<>>& cursors;
            ~CursorsClosed() { cursors.clear(); }
        } closed{m_appendCursors};
        // Starts with an empty map, so that no cursor opened on another database can be reused.
        m_appendCursors.clear();
        int32_t newKey = 0;
        dao::inTransaction(*database, [&] {
            // The old analysis goes first and within the same transaction, so a failure while
            // writing the new one brings it back.
            if (!existing.empty()) {
                const int32_t old = existing.front();
                deleteAnalysis(*database, old,
                               {SpectrumAnnotationsDeleteSql(old),
                                DocumentAnnotationsDeleteSql(old), PeakAnnotationsDeleteSql(old)});
            }
            auto& docs = AppendCursor("tblDoc");
            docs.AddNew();
            // Read before Update and kept outside the lambda, because annotations, spectra and
            // finally the caller need it.
            newKey = key(docs, "DocID");
            set(docs, "DocName", docName);
            set(docs, "DocPath", com::Variant(database->Name()));
            copy(docs, doc, "DocDate", "DocDate");
            copy(docs, doc, "DocDesc", "DocDescription");
            set(docs, "DocType", docType);
            set(docs, "ParentID", com::Variant(LONG{parentId}));
            // Project and experiment come from the raw parent and not from the analysis, so the
            // two always agree in the database.
            copy(docs, rawParent.get(), "Project", "Project");
            copy(docs, rawParent.get(), "Experiment", "Experiment");
            // The row must be stored before its spectra: the relation on DataSets refuses a DocID
            // that tblDoc does not hold.
            docs.Update();

            auto& annotations = AppendCursor("Annotations");
            for (const auto& annotation : itemsOf(doc, "Annotations"))
                SaveAnnotationRow(annotations, newKey, docAnnotation,
                                  as<IAnnotation>(annotation.get()).get());
            auto& rows = AppendCursor("DataSets");
            for (const auto& spectrum : spectra)
                SaveSpectrumRow(rows, as<ISpectrumDataset>(spectrum.get()).get(), newKey,
                                rawParent.get());
        });
        // Set after inTransaction has returned, so a failed save does not leave doc with the key
        // of a row that was rolled back.
        com::putProperty(doc, "DocID", com::Variant(LONG{newKey}));
        *pVal = newKey;
        return S_OK;
    });
}

// Writes one spectrum row and then what hangs below it. The parameter key is the DocID of the
// analysis; the spectrum's own key is read from the new row and passed down. The spectrum object
// is changed as well: it gets its new ID, a marked history where needed, and a cleared isDirty.
void EDocSerializer2::SaveSpectrumRow(AppendRows& cursor, ISpectrumDataset* spectrum, int32_t key,
                                      IDispatch* rawParent) {
    cursor.AddNew();
    using S = ISpectrumDataset;
    set(cursor, "name", memberValue<&S::get_Name>(spectrum));
    // As in tblDoc, these names and the date are the raw parent's, even for a spectrum that came
    // from another raw document.
    copy(cursor, rawParent, "Project Name", "Project");
    copy(cursor, rawParent, "Experiment Name", "Experiment");
    copy(cursor, rawParent, "DocDate", "expDate");
    set(cursor, "DocID", com::Variant(LONG{key}));
    // The parameter named key hides the helper function, hence the leading colons.
    const int32_t spectrumKey = ::key(cursor, "ID");

    // A spectrum whose own raw unit is not the parent was brought in from another raw document,
    // and its history has to say so. One without a raw unit is left as it is.
    const auto unit = rawUnitOf(spectrum);
    if (unit && !sameObject(unit.get(), rawParent)) {
        const std::string history = memberValue<&S::get_History>(spectrum).toString();
        const std::string marked = markedHistory(unit.get(), history);
        // The mark is written to the object and not just to the row, so the history read for the
        // column below already carries it. The assignment is skipped when nothing changed.
        if (marked != history)
            com::putProperty(spectrum, "History", com::Variant(marked));
    }

    set(cursor, "History", textOrReplacement(memberValue<&S::get_History>(spectrum), "None"));
    set(cursor, "comment", memberValue<&S::get_Comment>(spectrum));
    // Tries the member first, then the SOperator entry of the property list, and last the word
    // None. Null is tested separately because isEmptyText does not cover it and the conversion to
    // text would fail on it.
    com::Variant user = memberValue<&S::get_SOperator>(spectrum);
    if (isEmptyText(user))
        user = property(spectrum, "SOperator", com::Variant());
    if (isEmptyText(user) || user.isNull())
        user = com::Variant("None");
    set(cursor, "user", converted(user, VT_BSTR));
    // Members copied without a replacement or conversion. Columns that need either are written one
    // by one around these tables.
    static constexpr Copied<S> beforeData[] = {
        {"Lbe", memberValue<&S::get_LowBe>},           {"cbe", memberValue<&S::get_CenterBE>},
        {"XShift", memberValue<&S::get_XShift>},       {"YOffset", memberValue<&S::get_YOffset>},
        {"YScale", memberValue<&S::get_YScale>},       {"WW", memberValue<&S::get_WindowWidth>},
        {"StartTime", memberValue<&S::get_StartTime>}, {"EndTime", memberValue<&S::get_EndTime>},
        {"res", memberValue<&S::get_Resolution>},      {"XRayType", memberValue<&S::get_XRayType>},
        {"Xray", memberValue<&S::get_Xray>},           {"GroupID", memberValue<&S::get_GroupID>},
        {"SpotSize", memberValue<&S::get_SpotSize>},   {"Sig", memberValue<&S::get_Sig>},
        {"Dither", memberValue<&S::get_Dither>},       {"Hlin", memberValue<&S::get_Hlin>},
        {"NumScans", memberValue<&S::get_NScans>},     {"EvStep/dbe", memberValue<&S::get_DBe>},
        {"DataType", memberValue<&S::get_DataType>}};
    copyAll(cursor, spectrum, beforeData);
    {
        // Arrays are not stored as they are: pack of the reduction engine turns them into the
        // value the column takes. The group and peak writers do the same.
        serialize::ReductionEngine& engine = m_engine;
        set(cursor, "Data", engine.pack(memberValue<&S::get_Data>(spectrum)));
    }
    set(cursor, "Npts", memberValue<&S::get_Npts>(spectrum));
    set(cursor, "Method", textOrReplacement(memberValue<&S::get_Method>(spectrum), "Unknown"));
    set(cursor, "Template", memberValue<&S::get_Template>(spectrum));
    // Kept in a variable because the Region column falls back on it.
    const com::Variant lineNumber = memberValue<&S::get_ScriptLineNumber>(spectrum);
    set(cursor, "scriptlinenum", lineNumber);
    set(cursor, "Tag", textOrReplacement(memberValue<&S::get_Tag>(spectrum), "Not Entered"));
    static constexpr Copied<S> afterTag[] = {{"IsScanned", memberValue<&S::get_IsScanned>},
                                             {"DwellMs", memberValue<&S::get_DwellMs>},
                                             {"DetWidth", memberValue<&S::get_DetWidth>},
                                             {"Visible", memberValue<&S::get_Visible>},
                                             {"FGeV", memberValue<&S::get_FGeV>}};
    copyAll(cursor, spectrum, afterTag);
    const com::Variant region = memberValue<&S::get_Region>(spectrum);
    set(cursor, "Region", isEmptyText(region) ? lineNumber : region);
    set(cursor, "Recipe", textOrReplacement(memberValue<&S::get_Recipe>(spectrum), "Not Entered"));
    set(cursor, "Color", converted(property(spectrum, "Color", com::Variant(LONG{0})), VT_I4));
    set(cursor, "LineStyle",
        converted(property(spectrum, "LineStyle", com::Variant(LONG{0})), VT_I4));
    set(cursor, "EtchTime",
        converted(property(spectrum, "EtchTime", com::Variant(LONG{0})), VT_DATE));
    set(cursor, "Cycle", memberValue<&S::get_Cycle>(spectrum));
    set(cursor, "SrcEnergy", property(spectrum, "SrcEnergy", com::Variant(SHORT{1487})));
    set(cursor, "SenFactorExp", memberValue<&S::get_SensFactorExp>(spectrum));
    set(cursor, "BEShift", memberValue<&S::get_BEShift>(spectrum));
    // The object receives the new key while the row is still open.
    com::putProperty(spectrum, "ID", com::Variant(LONG{spectrumKey}));
    // The second interface is optional. For a spectrum that does not offer it these two columns
    // are not written and keep what AddNew gave them.
    if (const auto extended = MdbUtils::AsSpectrumDataset2<ISpectrumDataset2>(spectrum)) {
        set(cursor, "SatelliteSubtracted",
            memberValue<&ISpectrumDataset2::get_SatelliteSubtracted>(extended.get()));
        set(cursor, "SpotType", memberValue<&ISpectrumDataset2::get_SpotType>(extended.get()));
    }
    // Stores the spectrum before its groups and annotations are written, so parents are always
    // stored ahead of children.
    cursor.Update();
    // The flag is cleared once the row has been stored, not before.
    PropertyAccess::SetProperty(propertiesOf(spectrum).get(), com::Variant("isDirty"),
                                com::Variant(false));

    // The cursor is shared by all spectra of the save. Holding the reference while other tables
    // are opened is fine, see AppendCursor.
    auto& groups = AppendCursor("CompositionGroups");
    for (const auto& group : itemsOf(spectrum, "CompositionGroups"))
        SaveCompositionGroup(as<ICompositionGroup>(group.get()).get(), groups, spectrumKey);
    auto& annotations = AppendCursor("Annotations");
    for (const auto& annotation : itemsOf(spectrum, "Annotations"))
        SaveAnnotationRow(annotations, spectrumKey, spectrumAnnotation,
                          as<IAnnotation>(annotation.get()).get());
}

// Deletes the annotations that hang directly on the spectra of the analysis key. The type has to
// be part of the condition because Parent holds keys of three tables: 5 may be a spectrum, a peak
// or an analysis. The literal 0 is spectrumAnnotation.
std::string EDocSerializer2::SpectrumAnnotationsDeleteSql(int32_t key) {
    return "DELETE Annotations.*, Annotations.Parent, Annotations.Annotationtype "
           "From Annotations "
           "WHERE (((Annotations.Parent) In (SELECT DataSets.ID "
           "FROM tblDoc INNER JOIN DataSets ON tblDoc.DocID = DataSets.DocID "
           "where tblDoc.DocID=" +
           std::to_string(key) + ")) AND ((Annotations.Annotationtype)=0));";
}

// Here Parent is the DocID itself, so no subselect is needed and the statement does not depend on
// other rows. The literal 2 is docAnnotation.
std::string EDocSerializer2::DocumentAnnotationsDeleteSql(int32_t key) {
    return "DELETE Annotations.* "
           "From Annotations "
           "WHERE (((Annotations.Parent)=" +
           std::to_string(key) + ") AND ((Annotations.Annotationtype)=2));";
}

// Follows the joins from the analysis through its spectra and composition groups to the peak keys.
// It must run while all of those rows still exist. The literal 1 is peakAnnotation.
std::string EDocSerializer2::PeakAnnotationsDeleteSql(int32_t key) {
    return "DELETE Annotations.* "
           "From Annotations "
           "WHERE (((Annotations.Parent) In (SELECT PeakList.PeakID "
           "FROM ((tblDoc INNER JOIN DataSets ON tblDoc.DocID = DataSets.DocID) INNER JOIN "
           "CompositionGroups ON DataSets.ID = CompositionGroups.DatasetID) INNER JOIN PeakList "
           "ON CompositionGroups.CompositionGroupID = PeakList.PeakGroupID "
           "Where (((tblDoc.docId) = " +
           std::to_string(key) +
           ")) "
           ")) AND ((Annotations.Annotationtype)=1));";
}

// Writes the group's row, then its peaks with their annotations, and the constraints last.
// Constraints may refer to any peak of the group, so they have to wait until each peak has its
// key.
void EDocSerializer2::SaveCompositionGroup(ICompositionGroup* group, AppendRows& cursor,
                                           int32_t spectrumKey) {
    serialize::ReductionEngine& engine = m_engine;
    cursor.AddNew();
    set(cursor, "DatasetID", com::Variant(LONG{spectrumKey}));
    const int32_t groupKey = key(cursor, "CompositionGroupID");
    using G = ICompositionGroup;
    static constexpr Copied<G> beforeArrays[] = {
        {"LowBEIndex", memberValue<&G::get_LowBEIndex>},
        {"MidBEIndex", memberValue<&G::get_MidBEIndex>},
        {"HighBEIndex", memberValue<&G::get_HighBEIndex>},
        {"Area", memberValue<&G::get_Area>},
        {"MultiFlg", memberValue<&G::get_MultFlag>},
        {"BackgroundType", memberValue<&G::get_BackgroundType>},
        {"BackgroundDataType", memberValue<&G::get_BackgroundDataType>}};
    copyAll(cursor, group, beforeArrays);
    set(cursor, "BackgroundYValues", engine.pack(memberValue<&G::get_BackgroundYValues>(group)));
    set(cursor, "BackgroundXValues", engine.pack(memberValue<&G::get_BackgroundXValues>(group)));
    set(cursor, "CompositeDataType", memberValue<&G::get_CompositeDataType>(group));
    // The flag is stored and also decides what follows: the fit results of an unfitted group are
    // neither read nor written, and their columns keep what AddNew gave them.
    const com::Variant fitted = memberValue<&G::get_WasFitted>(group);
    set(cursor, "WasFitted", fitted);
    if (fitted.toBool()) {
        set(cursor, "Chisquare", memberValue<&G::get_Chisquare>(group));
        set(cursor, "NumIterations", memberValue<&G::get_NumIterations>(group));
        set(cursor, "CompositeArray", engine.pack(memberValue<&G::get_CompositeArray>(group)));
    }
    set(cursor, "XpsLine", property(group, "XPSLine", com::Variant("")));
    cursor.Update();

    auto& peakRows = AppendCursor("PeakList");
    // A new lookup for each group, so a constraint cannot resolve to a peak of another group.
    const auto lookup = com::ComObject<PeakLookupCollection>::create();
    auto& annotations = AppendCursor("Annotations");
    // Read once and used twice, so the constraints are taken from the same collection whose peaks
    // were just stored.
    const auto peaks = objectOf(memberValue<&G::get_Peaks>(group));
    for (const auto& peak : itemsOf(peaks.get())) {
        const auto typed = as<IPeak>(peak.get());
        // The order in this loop matters: SavePeakRow sets the peak's ID to the new key, and both
        // the lookup and the annotations rely on that ID.
        SavePeakRow(typed.get(), peakRows, groupKey);
        com::check(lookup->Add(typed.get()));
        SavePeakAnnotations(annotations, typed.get());
    }
    // The master of a constraint is found among the group's own peaks, whose keys are written
    // by now.
    SavePeakConstraints(as<IPeakList>(peaks.get()).get(), lookup.get());
}

// Writes one peak row under groupKey. The peak's ID is replaced by the key of the new row, which
// is how the later steps learn it.
void EDocSerializer2::SavePeakRow(IPeak* peak, AppendRows& cursor, int32_t groupKey) {
    cursor.AddNew();
    set(cursor, "PeakGroupID", com::Variant(LONG{groupKey}));
    // SavePeakAnnotations and SavePeakConstraints read this property instead of being handed the
    // key, so it must be set before either of them runs.
    com::putProperty(peak, "ID", com::Variant(LONG{key(cursor, "PeakID")}));
    using P = IPeak;
    set(cursor, "DisplayName", memberValue<&P::get_DisplayName>(peak));
    set(cursor, "ChemicalID", memberValue<&P::get_ChemicalID>(peak));
    // Gives the XPSLine entry only when it is text with content; an absent, empty or non-text
    // entry gives Null. That leaves the caller a single case to test.
    const auto lineOf = [](IDispatch* owner) {
        com::Variant line = property(owner, "XPSLine", com::Variant::null());
        const VARIANT& v = com::disp::deref(line);
        return v.vt == VT_BSTR && SysStringLen(v.bstrVal) > 0 ? line : com::Variant::null();
    };
    // The peak's own line comes first, then that of its parent group, and otherwise Null. A peak
    // without a line in a group labelled C 1s is stored as C 1s.
    com::Variant line = lineOf(peak);
    if (line.isNull())
        if (const auto group = objectOf(memberValue<&P::get_Parent>(peak)))
            line = lineOf(group.get());
    set(cursor, "XpsLine", line);
    static constexpr Copied<P> fields[] = {
        {"Sensitivity Factor", memberValue<&P::get_SensitivityFactor>},
        {"Be", memberValue<&P::get_Be>},
        {"IsFitted", memberValue<&P::get_IsFitted>},
        {"Fwhm", memberValue<&P::get_Fwhm>},
        {"Height", memberValue<&P::get_Height>},
        {"Area", memberValue<&P::get_Area>},
        {"GaussPct", memberValue<&P::get_GaussPct>},
        {"AsymmPct", memberValue<&P::get_AsymmPct>},
        {"SrcEnergy", memberValue<&P::get_SrcEnergy>},
        {"CrossSec", memberValue<&P::get_SensitivityFactor>},
        {"SensFactorExponent", memberValue<&P::get_SensFactorExp>},
        {"EnvDataType", memberValue<&P::get_EnvDataType>}};
    copyAll(cursor, peak, fields);
    // Only a fitted peak has its envelope stored; for the others the array is not even read.
    if (memberValue<&P::get_IsFitted>(peak).toBool()) {
        serialize::ReductionEngine& engine = m_engine;
        set(cursor, "EnvelopeArray", engine.pack(memberValue<&P::get_EnvelopeArray>(peak)));
    }
    set(cursor, "IsIncluded",
        com::Variant(memberValue<&P::get_IsIncluded>(peak).toBool() ? "Y" : "N"));
    cursor.Update();
}

// Must follow SavePeakRow for the same peak. Before that, ID is not yet the key of the stored row
// and the annotations would get a wrong parent.
void EDocSerializer2::SavePeakAnnotations(AppendRows& cursor, IPeak* peak) {
    const int32_t peakKey = get(peak, "ID").toLong();
    for (const auto& annotation : itemsOf(peak, "Annotations"))
        SaveAnnotationRow(cursor, peakKey, peakAnnotation, as<IAnnotation>(annotation.get()).get());
}

// Writes the constraints of all peaks of a group. lookup must already hold each of those peaks
// with its new key.
void EDocSerializer2::SavePeakConstraints(IPeakList* peaks, _PeakLookupCollection* lookup) {
    const auto members = itemsOf(peaks);
    // The stored key of a master peak: a peak of the group resolves to its new PeakID, any
    // other (another group's, one never stored) to -1, which matches no stored key.
    const auto masterKey = [&](IDispatch* master) -> LONG {
        // The value for a master that is absent, and the starting value handed to LookupId.
        LONG id = -1;
        if (master)
            com::check(lookup->LookupId(as<IPeak>(master).get(), &id));
        return id;
    };
    auto& rows = AppendCursor("PeakFitConstraints");
    using C = IPeakFitConstraint;
    for (const auto& peak : members) {
        const int32_t owner = get(peak.get(), "ID").toLong();
        for (const auto& item : itemsOf(peak.get(), "Constraints")) {
            const auto constraint = as<C>(item.get());
            rows.AddNew();
            set(rows, "PeakID", com::Variant(LONG{owner}));
            set(rows, "PkParam", memberValue<&C::get_PkParam>(constraint.get()));
            // A fixed parameter has no master and stores 0 without reading one. Otherwise a master
            // stored in this group as peak 12 gives 12, and a master outside the group gives -1.
            const com::Variant fixed = memberValue<&C::get_IsFixed>(constraint.get());
            set(rows, "IsFixed", fixed);
            set(rows, "MasterPeakID",
                com::Variant(
                    fixed.toBool()
                        ? LONG{0}
                        : masterKey(
                              objectOf(memberValue<&C::get_MasterPeak>(constraint.get())).get())));
            static constexpr Copied<C> fields[] = {
                {"MasterPeakParam", memberValue<&C::get_MasterPeakParam>},
                {"RelationType", memberValue<&C::get_RelationType>},
                {"ConstValue", memberValue<&C::get_ConstValue>}};
            copyAll(rows, constraint.get(), fields);
            const com::Variant tag = memberValue<&C::get_Tag>(constraint.get());
            // Looks through a by-reference variant for the actual type. A tag that holds an object
            // has no value a column could take, so Tag is left unwritten for it.
            const VARTYPE vt = com::disp::deref(tag).vt;
            if (vt != VT_DISPATCH && vt != VT_UNKNOWN)
                set(rows, "Tag", tag);
            rows.Update();
        }
    }
}

// Serves annotations of documents, spectra and peaks alike. parentKey has to be a key of the table
// that type stands for, since the row records nothing else about its owner and the delete
// statements rely on the pair.
void EDocSerializer2::SaveAnnotationRow(AppendRows& cursor, int32_t parentKey, int32_t type,
                                        IAnnotation* annotation) {
    cursor.AddNew();
    set(cursor, "Parent", com::Variant(LONG{parentKey}));
    set(cursor, "annotationtype", com::Variant(LONG{type}));
    using A = IAnnotation;
    static constexpr Copied<A> fields[] = {
        {"BeCoord", memberValue<&A::get_BeCoord>},   {"YCoord", memberValue<&A::get_YCoord>},
        {"XOffset", memberValue<&A::get_XOffset>},   {"YOffset", memberValue<&A::get_YOffset>},
        {"Angle", memberValue<&A::get_Angle>},       {"Attrib", memberValue<&A::get_Attribute>},
        {"Color", memberValue<&A::get_Color>},       {"Alignment", memberValue<&A::get_Alignment>},
        {"Pitch", memberValue<&A::get_FontSize>},    {"Caption", memberValue<&A::get_Caption>},
        {"FontName", memberValue<&A::get_FontName>}, {"FontSize", memberValue<&A::get_FontSize>}};
    copyAll(cursor, annotation, fields);
    // Nothing refers to an annotation by key, so unlike the other writers this one does not read
    // the new autonumber.
    cursor.Update();
}

// Gives the table's append cursor, opening it on first use in a save and reusing it after that, so
// its fields are looked up by name once and not per row. m_db must be set before the first call.
AppendRows& EDocSerializer2::AppendCursor(const char* table) {
    // The map compares with std::less<>, so a string_view can be looked up without building a
    // std::string for each call.
    const auto found = m_appendCursors.find(std::string_view(table));
    if (found != m_appendCursors.end())
        return *found->second;
    // Opened for appending only: the save never reads or changes existing rows through these
    // cursors.
    auto rows = std::make_shared<AppendRows>(
        m_db->OpenRecordset(table, dao::dbOpenTable, dao::dbAppendOnly));
    // The reference points to an object owned by the map entry and stays valid when further tables
    // are added. It ends when SaveEdoc clears the map, so it must not be kept beyond the save.
    return *m_appendCursors.emplace(table, std::move(rows)).first->second;
}
