// EDocSerializer2, raw document save: SaveRawDataUnit and CurDocExist, and the saved-position
// write SavePosTable that ends every raw save.
//
// Every spectrum row carries the saved recipe copy its document names (the document's
// "ScriptCopyID"): a save replaces the rows, and the link would otherwise go with them.
//
// A save reads and checks everything it will write first (spectrum values, packed counts, locks),
// then writes in one transaction: a failure part-way leaves the database as it was and gives the
// spectra back the IDs they had.
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Dao.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/schema/FieldHelpers.h"
#include "serialize/serializer/EDocSerializer2.h"
#include "serialize/serializer/EarlyBound.h"
#include "serialize/serializer/RawRows.h"
#include "serialize/serializer/ReductionEngine.h"
#include "serialize/serializer/RowFields.h"
#include "serialize/store/MdbUtilsDataset.h"
#include "serialize/store/PropertyAccess.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace serialize::earlybound;
using FieldValues = std::vector<std::pair<const char*, com::Variant>>;

using serialize::rawrows::deleteRawSpectra;
using serialize::rawrows::execute;
using serialize::rawrows::hasRows;
using serialize::rawrows::Param;
using serialize::rawrows::query;

// Can return several rows, as nothing here assumes the pair is unique; writeRawDocument merges
// them into the first.
const char* const selectRawDocumentsSql =
    "PARAMETERS prj Text ( 255 ), exp Text ( 255 ); SELECT RawtblDoc.* From RawtblDoc WHERE "
    "(((RawtblDoc.Experiment)=[exp]) AND ((RawtblDoc.Project)=[prj]));";

void deleteSpectraOf(dao::Database& db, LONG docId) {
    deleteRawSpectra(db, "PARAMETERS id Long; ", "RawDataSets.DocID = [id]",
                     {{"id", com::Variant(docId)}});
}

// Moves the spectra, analyses and saved position of a duplicate raw document to the primary; a
// position of the duplicate is dropped only when the primary has one of its own.
void mergeDuplicate(dao::Database& db, LONG primary, LONG duplicate) {
    // Both names must be bound in each statement that uses this list, which is why each declares
    // the two parameters.
    const std::initializer_list<Param> keys = {{"primary", com::Variant(primary)},
                                               {"duplicate", com::Variant(duplicate)}};
    // The brackets are needed because PRIMARY is a reserved word in Access SQL. Only references to
    // the duplicate are moved; the caller deletes its RawtblDoc row afterwards.
    execute(db,
            "PARAMETERS [primary] Long, duplicate Long; UPDATE RawDataSets SET RawDataSets.DocID "
            "= [primary] WHERE (((RawDataSets.DocID)=[duplicate]));",
            keys);
    execute(db,
            "PARAMETERS [primary] Long, duplicate Long; UPDATE tblDoc SET tblDoc.ParentID = "
            "[primary] WHERE (((tblDoc.ParentID)=[duplicate]));",
            keys);
    // Without the table there is no position to move.
    if (!db.TableDefs().Contains("tblSavedPositions"))
        return;
    // Keeps a document at one saved position: moving a second one over would leave SavePosTable,
    // which edits the first row it finds, with two.
    const bool primaryHasOne =
        hasRows(db,
                "PARAMETERS id Long; SELECT tblSavedPositions.DocId FROM tblSavedPositions WHERE "
                "tblSavedPositions.DocId = [id];",
                {{"id", com::Variant(primary)}});
    if (primaryHasOne)
        execute(db,
                "PARAMETERS id Long; DELETE FROM tblSavedPositions WHERE tblSavedPositions.DocId "
                "= [id];",
                {{"id", com::Variant(duplicate)}});
    else
        execute(db,
                "PARAMETERS [primary] Long, duplicate Long; UPDATE tblSavedPositions SET "
                "tblSavedPositions.DocId = [primary] WHERE tblSavedPositions.DocId = [duplicate];",
                keys);
}

using com::sameObject;

// The arguments of a raw save that every row carries.
struct RawDocument {
    std::string project;
    std::string experiment;
    std::string description;
    DATE docDate;
    // The key of the document's saved recipe copy; none when it names none.
    std::optional<LONG> scriptCopy;
};

// The saved recipe copy the document's property "ScriptCopyID" names (a number or its text, as
// the document control and the load leave it): a key above 0; -1, 0, a missing entry or a value
// that is no number name none.
std::optional<LONG> scriptCopyOf(IPropertyList* properties) {
    com::Variant value;
    if (!PropertyAccess::TryGetProperty(properties, com::Variant("ScriptCopyID"), value) ||
        value.isNull() || value.isEmpty())
        return std::nullopt;
    try {
        // The number 12 and the text "12" both give key 12. A value that cannot be converted means
        // no link and does not stop the save.
        const LONG key = vb::CLng(value);
        return key > 0 ? std::optional<LONG>(key) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A spectrum to store, with the values of its row read and checked before anything is written.
struct PreparedSpectrum {
    // Held as a reference because the save writes the new ID back to the object, and the old one
    // again if it fails.
    com::ComPtr<ISpectrumDataset> spectrum;
    // Column names with their values, in writing order. DocID and ID are not among them, since
    // both are known only once the rows are written.
    FieldValues fields;
    // The ID before the save, put back when the transaction is rolled back.
    LONG oldId = 0;
};

// Only reads from the spectrum and writes no row, so an exception here leaves both the objects and
// the database as they were.
PreparedSpectrum prepare(const com::ComPtr<ISpectrumDataset>& spectrum, const RawDocument& doc,
                         serialize::ReductionEngine& engine) {
    using S = ISpectrumDataset;
    ISpectrumDataset* s = spectrum.get();
    const std::string name = readText(s, &S::get_Name);
    // One locked spectrum refuses the whole save, not just its own row.
    if (read<VARIANT_BOOL>(s, &S::get_Locked) != VARIANT_FALSE)
        throw vb::Error(MdbUtils::errSerialize,
                        "Spectrum \"" + name + "\" is locked; the raw document was not saved.");
    const auto props = propertiesOf(s);
    const auto property = [&](const char* key, const com::Variant& defaultValue) {
        return PropertyAccess::GetPropertyOr(props.get(), com::Variant(key), defaultValue);
    };
    // Replaces empty text only; text made of spaces is stored as it is.
    const auto textOr = [](std::string text, const char* instead) {
        return com::Variant(text.empty() ? std::string(instead) : text);
    };
    const auto flag = [&](auto getter) { return com::Variant(read<VARIANT_BOOL>(s, getter)); };
    const auto number = [&](auto getter) { return com::Variant(read<double>(s, getter)); };
    const auto count = [&](auto getter) { return com::Variant(read<LONG>(s, getter)); };
    const auto date = [&](auto getter) { return com::Variant(read<DATE>(s, getter)); };
    const auto text = [&](auto getter) { return com::Variant(readText(s, getter)); };

    std::string region = readText(s, &S::get_Region);
    if (region.empty())
        region = std::to_string(read<LONG>(s, &S::get_ScriptLineNumber));

    PreparedSpectrum p{spectrum, {}, read<LONG>(s, &S::get_ID)};
    // Each value is made once and moved into the row, in the order the columns are read.
    const auto add = [&p](const char* field, com::Variant value) {
        p.fields.emplace_back(field, std::move(value));
    };
    add("name", com::Variant(name));
    add("Project Name", com::Variant(doc.project));
    add("Experiment Name", com::Variant(doc.experiment));
    add("Experiment Comment", com::Variant(doc.description));
    add("DocDate", com::Variant(doc.docDate));
    add("History", textOr(readText(s, &S::get_History), "RawData"));
    add("comment", text(&S::get_Comment));
    add("user", text(&S::get_SOperator));
    add("Lbe", number(&S::get_LowBe));
    add("cbe", number(&S::get_CenterBE));
    add("XShift", number(&S::get_XShift));
    add("YOffset", number(&S::get_YOffset));
    add("YScale", number(&S::get_YScale));
    add("WW", number(&S::get_WindowWidth));
    add("StartTime", date(&S::get_StartTime));
    add("EndTime", date(&S::get_EndTime));
    add("res", count(&S::get_Resolution));
    add("XRayType", text(&S::get_XRayType));
    add("Xray", count(&S::get_Xray));
    add("GroupID", count(&S::get_GroupID));
    add("SpotSize", count(&S::get_SpotSize));
    add("Sig", flag(&S::get_Sig));
    add("Dither", flag(&S::get_Dither));
    add("Hlin", flag(&S::get_Hlin));
    add("NumScans", count(&S::get_NScans));
    add("EvStep/dbe", number(&S::get_DBe));
    add("DataType", com::Variant(LONG(read<EnumDataTypes>(s, &S::get_DataType))));
    // Packing belongs to the preparation, so that counts that cannot be packed stop the save
    // before the transaction starts.
    add("Data", engine.pack(readVariant(s, &S::get_Data)));
    add("Npts", count(&S::get_Npts));
    add("Method", text(&S::get_Method));
    add("Template", text(&S::get_Template));
    add("scriptlinenum", count(&S::get_ScriptLineNumber));
    // An empty, null or blank-length tag adds no column value, and the field keeps what a new row
    // gives it.
    const com::Variant tag = readVariant(s, &S::get_Tag);
    if (!tag.isEmpty() && !tag.isNull()) {
        std::string tagText = tag.toString();
        if (!tagText.empty())
            add("Tag", com::Variant(tagText));
    }
    add("IsScanned", flag(&S::get_IsScanned));
    add("DwellMs", count(&S::get_DwellMs));
    add("DetWidth", number(&S::get_DetWidth));
    add("Visible", flag(&S::get_Visible));
    add("FGeV", number(&S::get_FGeV));
    add("Region", com::Variant(region));
    add("Recipe", textOr(readText(s, &S::get_Recipe), "Not Entered"));
    // Property values may come in various VARIANT types, so these three are converted to one fixed
    // type each; "SrcEnergy" below is passed on as it stands.
    add("Color", com::Variant(property("Color", com::Variant(LONG(0))).toLong()));
    add("LineStyle", com::Variant(property("LineStyle", com::Variant(LONG(0))).toLong()));
    add("EtchTime", com::Variant(property("EtchTime", com::Variant(LONG(0))).toDate()));
    add("Cycle", count(&S::get_Cycle));
    add("SrcEnergy", property("SrcEnergy", com::Variant(SHORT(1487))));
    add("SenFactorExp", number(&S::get_SensFactorExp));
    add("BEShift", number(&S::get_BEShift));
    // Two further columns, filled only for spectra that offer the second interface; for the others
    // they are left untouched.
    if (const auto extended = MdbUtils::AsSpectrumDataset2<ISpectrumDataset2>(s)) {
        p.fields.emplace_back("SatelliteSubtracted",
                              com::Variant(read<VARIANT_BOOL>(
                                  extended.get(), &ISpectrumDataset2::get_SatelliteSubtracted)));
        p.fields.emplace_back(
            "SpotType", com::Variant(read<LONG>(extended.get(), &ISpectrumDataset2::get_SpotType)));
    }
    // Left out when the document names no copy, so no made-up key such as 0 is stored as a link.
    if (doc.scriptCopy)
        p.fields.emplace_back("ScriptCopyID", com::Variant(*doc.scriptCopy));
    return p;
}

// The raw document row of the pair, its duplicates merged into it and the rows the save
// replaces deleted; returns its key.
// The spectrum to replace: its ID when one is given.
struct ReplacedSpectrum {
    // Kept apart from the ID so that an ID of 0 is not mistaken for no spectrum.
    bool given = false;
    LONG id = 0;
};

// Expects an open transaction, because it deletes, merges and updates in several statements. The
// first row found for the pair is the primary and keeps its key, so analyses that refer to it stay
// linked; without a row a new one is added.
LONG writeRawDocument(dao::Database& db, const RawDocument& doc, bool appendOnly,
                      ReplacedSpectrum spec, LONG docType) {
    const auto rows =
        query(db, selectRawDocumentsSql,
              {{"prj", com::Variant(doc.project)}, {"exp", com::Variant(doc.experiment)}})
            ->OpenRecordset(dao::dbOpenDynaset);
    const bool found = !rows->Eof();
    if (found) {
        rows->MoveFirst();
        const LONG primary = rows->Fields()("DocID")->Value().toLong();
        // Runs before the merge, so it removes only spectra already under the primary key and not
        // those the loop moves there. An append keeps them all.
        if (!appendOnly)
            deleteSpectraOf(db, primary);
        // Starts by stepping past the primary. With rows 4, 9 and 12, key 4 stays, and what refers
        // to 9 and then 12 is pointed to 4 before each of those rows is deleted.
        for (rows->MoveNext(); !rows->Eof(); rows->MoveNext()) {
            mergeDuplicate(db, primary, rows->Fields()("DocID")->Value().toLong());
            rows->Delete();
        }
        // Follows the merge, so the spectrum is also found when it was stored under a duplicate.
        // The condition on DocID keeps an ID that belongs to another document from being deleted.
        if (appendOnly && spec.given)
            deleteRawSpectra(db, "PARAMETERS docid Long, id Long; ",
                             "RawDataSets.DocID = [docid] AND RawDataSets.ID = [id]",
                             {{"docid", com::Variant(primary)}, {"id", com::Variant(spec.id)}});
    }
    // Removes rows that carry the pair's names but document key 0. It runs in both modes, and also
    // when the pair has no document row yet.
    deleteRawSpectra(db, "PARAMETERS prj Text ( 255 ), exp Text ( 255 ), id Long; ",
                     "RawDataSets.[Project Name] = [prj] AND RawDataSets.[Experiment Name] = "
                     "[exp] AND RawDataSets.DocID = [id]",
                     {{"prj", com::Variant(doc.project)},
                      {"exp", com::Variant(doc.experiment)},
                      {"id", com::Variant(LONG(0))}});
    // The merge loop has run to the end of the recordset, so the cursor must go back to the
    // primary before Edit.
    if (found) {
        rows->MoveFirst();
        rows->Edit();
    } else {
        rows->AddNew();
    }
    auto fields = rows->Fields();
    // For a new row the key is already assigned after AddNew. It has to be read before Update,
    // since DAO does not stay on the added record afterwards.
    const LONG key = fields("DocID")->Value().toLong();
    // The path of the database written to, not the one the document itself carries.
    fields("DocPath")->SetValue(com::Variant(db.Name()));
    fields("DocDate")->SetValue(com::Variant(doc.docDate));
    fields("Project")->SetValue(com::Variant(doc.project));
    fields("Experiment")->SetValue(com::Variant(doc.experiment));
    fields("DocDesc")->SetValue(com::Variant(doc.description));
    fields("DocType")->SetValue(com::Variant(docType));
    rows->Update();
    return key;
}

// Appends one row per prepared spectrum and gives each object its new ID as it goes. The objects
// are therefore changed before the commit, and the caller must restore them on failure.
void writeSpectra(dao::Database& db, LONG key, const std::vector<PreparedSpectrum>& spectra) {
    // Append-only, as the rows to be replaced have already been deleted by writeRawDocument.
    const auto rows = db.OpenRecordset("RawDataSets", dao::dbOpenTable, dao::dbAppendOnly);
    serialize::RowFields fields(*rows);
    for (const auto& p : spectra) {
        rows->AddNew();
        fields.field("DocID").SetValue(com::Variant(key));
        for (const auto& [name, value] : p.fields)
            fields.field(name).SetValue(value);
        // The new ID is available between AddNew and Update. It is set on the object before the
        // row is final, so a failing Update also relies on the caller's restore.
        com::check(p.spectrum->put_ID(fields.field("ID").Value().toLong()));
        rows->Update();
    }
}

} // namespace

// Stores the document with all its spectra, or with Spec alone when AppendOnly is set, and returns
// the raw document's key. A null document or one without spectra succeeds with key 0 and writes
// nothing.
HRESULT EDocSerializer2::SaveRawDataUnit(IDaoDatabase* db, IEDoc* doc, BSTR* Project,
                                         BSTR* Experiment, BSTR* description,
                                         VARIANT_BOOL AppendOnly, ISpectrumDataset* Spec,
                                         LONG* GroupID, LONG* pVal) {
    return guarded([&]() -> HRESULT {
        if (!pVal)
            return E_POINTER;
        *pVal = 0;
        if (!doc)
            return S_OK;
        const auto spectra = spectraOf(doc);
        if (spectra.empty())
            return S_OK;
        const auto database = databaseOf(db);
        const bool appendOnly = AppendOnly != VARIANT_FALSE;
        com::ComPtr<IPropertyList> docProperties;
        com::check(doc->get_Properties(docProperties.put()));
        // Null text pointers become empty text, so the pair may consist of empty names.
        const RawDocument input{textOf(Project), textOf(Experiment), textOf(description),
                                read<DATE>(doc, &IEDoc::get_DocDate),
                                scriptCopyOf(docProperties.get())};

        serialize::ReductionEngine& engine = m_engine;
        std::vector<PreparedSpectrum> rows;
        // When appending, the one spectrum that is the same object as Spec is prepared, so locks
        // on the others do not matter.
        for (const auto& spectrum : spectra)
            if (!appendOnly || sameObject(spectrum.get(), Spec))
                rows.push_back(prepare(spectrum, input, engine));
        // Takes the ID under which Spec is stored now; writeSpectra gives it a new one later, and
        // the old row could then no longer be found.
        ReplacedSpectrum spec;
        if (appendOnly && Spec)
            spec = {true, read<LONG>(Spec, &ISpectrumDataset::get_ID)};
        // The caller's group wins; otherwise the first spectrum decides, which is why the empty
        // case has to return earlier.
        const LONG groupId =
            GroupID ? *GroupID : read<LONG>(spectra.front().get(), &ISpectrumDataset::get_GroupID);
        com::Variant posTable;
        const bool hasPosTable = PropertyAccess::TryGetProperty(
            docProperties.get(), com::Variant("pos_table"), posTable);

        LONG key = 0;
        // All changes to the database lie between here and the commit, and all values from the
        // spectra have been read by now.
        database->BeginTrans();
        try {
            // The document type is the remainder of the group ID: 1234 is stored as 34. The key
            // returned here is needed by both writes that follow.
            key = writeRawDocument(*database, input, appendOnly, spec, groupId % 100);
            writeSpectra(*database, key, rows);
            if (hasPosTable)
                SavePosTable(*database, key, posTable);
            database->CommitTrans();
        } catch (...) {
            // A rollback that fails is swallowed, so that the caller gets the error that caused
            // it.
            try {
                database->Rollback();
            } catch (...) {
            }
            // Covers every prepared spectrum, including those not yet written, for which this sets
            // the ID they already have. Results are not checked, as the first error is the one to
            // report.
            for (const auto& p : rows)
                p.spectrum->put_ID(p.oldId);
            throw;
        }
        // Waits for the commit, so a failed save does not mark a spectrum as stored. When
        // appending, only the saved spectrum is marked.
        for (const auto& p : rows)
            PropertyAccess::SetProperty(propertiesOf(p.spectrum.get()).get(),
                                        com::Variant("isDirty"), com::Variant(false));
        *pVal = key;
        return S_OK;
    });
}

// Tells whether the pair is in use: 0 for no, 1 for yes, -1 when an analysis hangs on one of its
// raw documents. SaveRavudeImport treats each value other than 0 as taken.
HRESULT EDocSerializer2::CurDocExist(IDaoDatabase* db, BSTR* prj, BSTR* exp, LONG* pVal) {
    return guarded([&]() -> HRESULT {
        if (!pVal)
            return E_POINTER;
        *pVal = 0;
        const auto database = databaseOf(db);
        const com::Variant project(textOf(prj));
        const com::Variant experiment(textOf(exp));
        // Relies on a query saved in the database under this name, with its parameters called
        // pparm and eparm.
        auto stored = database->QueryDefs()("qryRawExperimentbyName");
        stored->Parameters()("pparm")->SetValue(project);
        stored->Parameters()("eparm")->SetValue(experiment);
        // This query alone decides between 0 and 1; the two that follow can only turn the answer
        // into -1.
        LONG result = stored->OpenRecordset(dao::dbOpenSnapshot)->Eof() ? 0 : 1;
        const std::initializer_list<Param> names = {{"prj", project}, {"exp", experiment}};
        // Without a raw document row no analysis can be joined to one, so the answer of the saved
        // query stands.
        if (!hasRows(*database,
                     "PARAMETERS prj Text ( 255 ), exp Text ( 255 ); SELECT RawtblDoc.DocID, "
                     "RawtblDoc.Experiment, RawtblDoc.Project From RawtblDoc WHERE "
                     "(((RawtblDoc.Experiment)=[exp]) AND ((RawtblDoc.Project)=[prj]));",
                     names)) {
            *pVal = result;
            return S_OK;
        }
        // The inner join yields a row only when the ParentID of some tblDoc row is the key of a
        // raw document of the pair.
        if (hasRows(*database,
                    "PARAMETERS prj Text ( 255 ), exp Text ( 255 ); SELECT RawtblDoc.DocID, "
                    "RawtblDoc.Experiment, RawtblDoc.Project, tblDoc.DocID FROM tblDoc INNER "
                    "JOIN RawtblDoc ON tblDoc.ParentID = RawtblDoc.DocID WHERE "
                    "(((RawtblDoc.Experiment)=[exp]) AND ((RawtblDoc.Project)=[prj]));",
                    names))
            result = -1;
        *pVal = result;
        return S_OK;
    });
}

// Writes the position object as the single saved position of the document. It runs inside the
// transaction of SaveRawDataUnit, so an error here undoes the whole raw save.
void EDocSerializer2::SavePosTable(dao::Database& db, int32_t docId, const VARIANT& value) {
    // A value that is no object is ignored, and a position stored earlier stays. punkVal serves
    // both types, because the two pointers share the VARIANT's union and IDispatch derives from
    // IUnknown.
    if ((value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN) || !value.punkVal)
        return;
    com::ComPtr<_PosTableInfo> record;
    // An object without this interface is passed over in the same way and does not fail the save.
    if (FAILED(value.punkVal->QueryInterface(_PosTableInfo::uuid, record.putVoid())) || !record)
        return;
    // A database may lack tblSavedPositions, so the upgrade comes before the recordset that
    // selects from it.
    MdbUtils::UpgradeSpectrumTables(db);
    const auto rows = db.OpenRecordset(
        "SELECT tblSavedPositions.* From tblSavedPositions WHERE (((tblSavedPositions.DocId)=" +
            std::to_string(docId) + "));",
        dao::dbOpenDynaset);
    // An existing row is overwritten rather than joined by a second one, which keeps one position
    // per document.
    if (rows->Eof()) {
        rows->AddNew();
    } else {
        rows->MoveFirst();
        rows->Edit();
    }
    // SaveToRS takes the automation form of the recordset and fills the row opened above. cursor
    // owns the reference and raw only borrows it, so cursor must live through the call.
    auto cursor = dao::toAutomation(rows);
    IDaoRecordset* raw = cursor.get();
    com::check(record->SaveToRS(&raw), CLSID_PosTableInfo);
    // Set after SaveToRS, so the row carries this document's key whatever the object wrote there.
    rows->Fields()("DocId")->SetValue(com::Variant(LONG(docId)));
    rows->Update();
}
