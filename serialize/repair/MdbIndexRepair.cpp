// The upgrade and repair pass: document and peak tables brought to the current layout, loose
// spectra gathered into documents, orphans deleted.
#include "serialize/repair/MdbIndexRepair.h"

#include "platform/dao/Dao.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/schema/DataVersion.h"
#include "serialize/schema/FieldHelpers.h"
#include "serialize/schema/ProjectSchema.h"
#include "serialize/store/basDeclares.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace MdbIndexRepair {

namespace {

const char* const errorSource = "MdbIndex";

const char* const rawDocumentSql =
    "PARAMETERS id Long; SELECT RawtblDoc.*, DocID From RawtblDoc WHERE (((DocID)=[id])); ";
const char* const looseAnalysisSpectraSql =
    "PARAMETERS prj Text ( 255 ), exp Text ( 255 ); SELECT DataSets.ID, DataSets.Name, "
    "DataSets.[Project Name], DataSets.[Experiment Name], DataSets.[Experiment Comment], "
    "DataSets.DocDate, DataSets.Groupid, DataSets.DocID From DataSets WHERE "
    "(((DataSets.[Project Name])=[prj]) AND ((DataSets.[Experiment Name])=[exp]) AND "
    "((DataSets.DocID)=0) AND ((DataSets.obsolete)=False)); ";
const char* const looseRawSpectraSql =
    "SELECT RawDataSets.* From RawDataSets WHERE (((RawDataSets.obsolete)=No) AND "
    "((RawDataSets.DocId)=0)) ORDER BY RawDataSets.[Project Name], RawDataSets.[Experiment "
    "Name], RawDataSets.EndTime; ";
// Whether there is a loose raw spectrum: the rows of the grouping, as one key read from the
// engine's index of documents.
const char* const anyLooseRawSpectrumSql =
    "SELECT 1 From RawDataSets WHERE (((RawDataSets.obsolete)=No) AND "
    "((RawDataSets.DocId)=0));";
// The loose analysis spectra left after the raw spectra were grouped, and the raw documents
// they may join.
const char* const remainingAnalysisSpectraSql =
    "SELECT DataSets.ID, DataSets.[Project Name], DataSets.[Experiment Name], DataSets.DocDate, "
    "DataSets.GroupID, DataSets.DocID From DataSets WHERE (((DataSets.DocID)=0) AND "
    "((DataSets.obsolete)=False)) ORDER BY DataSets.[Project Name], DataSets.[Experiment Name], "
    "DataSets.EndTime, DataSets.ID;";
const char* const anyRemainingAnalysisSpectrumSql =
    "SELECT 1 From DataSets WHERE (((DataSets.DocID)=0) AND "
    "((DataSets.obsolete)=False));";
// As the engine compares texts: without regard to letter case.
const char* const rawDocumentByNameSql =
    "PARAMETERS prj Text ( 255 ), exp Text ( 255 ); SELECT RawtblDoc.DocID, RawtblDoc.DocDate, "
    "RawtblDoc.Project, RawtblDoc.Experiment From RawtblDoc WHERE "
    "(((UCase(Trim(RawtblDoc.Project)))=UCase([prj])) AND "
    "((UCase(Trim(RawtblDoc.Experiment)))=UCase([exp]))) ORDER BY RawtblDoc.DocID;";

// Annotations whose owner is gone, by kind: of an analysis spectrum, of a peak, of an analysis.
const char* const orphanedAnnotations[] = {
    "(((Annotations.Annotationtype)=0) AND NOT EXISTS (SELECT DataSets.ID FROM DataSets WHERE "
    "DataSets.ID = Annotations.Parent))",
    "(((Annotations.Annotationtype)=1) AND NOT EXISTS (SELECT PeakList.PeakID FROM PeakList WHERE "
    "PeakList.PeakID = Annotations.Parent))",
    "(((Annotations.Annotationtype)=2) AND NOT EXISTS (SELECT tblDoc.DocID FROM tblDoc WHERE "
    "tblDoc.DocID = Annotations.Parent))"};

const char* const propertyListDescription = "A string list in form of Key=Value with separator <;>";
const char* const docTypeDescription = "An enumeration that indicates type, e.g MRS, DPR";

struct DocField {
    const char* name;
    int16_t type;
    const char* description;
    int32_t size;
    bool required;
    bool allowZeroLength;
    std::optional<com::Variant> defaultValue;
};

std::vector<DocField> docFields(bool isRaw) {
    std::vector<DocField> fields = {
        {"PropertyList", dao::dbMemo, propertyListDescription, 0, false, false, std::nullopt},
        {"DocType", dao::dbLong, docTypeDescription, 0, true, false, com::Variant(LONG(0))}};
    if (isRaw)
        fields.push_back({"AggregateLink", dao::dbLong,
                          "Foreign key to Aggregate field for use with line scans, depth profiles",
                          0, true, false, com::Variant(LONG(0))});
    else
        fields.push_back({"ParentID", dao::dbLong, "Foreign key to RawtblDoc table", 0, true, false,
                          com::Variant(LONG(0))});
    fields.push_back(
        {"Project", dao::dbText, "", 255, true, false, com::Variant("Unknown Project")});
    fields.push_back(
        {"Experiment", dao::dbText, "", 255, true, false, com::Variant("Unknown Experiment")});
    return fields;
}

// The name default of a raw spectrum: loose ones with a Null name, and every one with an empty
// name.
std::string defaultNameCondition(const std::string& field) {
    return "(((RawDataSets.obsolete)=No) AND ((RawDataSets.DocID)=0) AND ((RawDataSets.[" + field +
           "]) Is Null)) OR (((RawDataSets.[" + field + "])=\"\"))";
}
std::string defaultNameSql(const std::string& field, const std::string& value) {
    return "UPDATE RawDataSets SET RawDataSets.[" + field + "] = \"" + value + "\" WHERE " +
           defaultNameCondition(field) + ";";
}

// Gives the names their defaults and trims them, each statement where it has rows to change.
void repairNames(dao::Database& db) {
    for (const auto& [field, value] :
         {std::pair{"Project Name", "Unknown Project"}, {"Experiment Name", "Unknown Experiment"}})
        MdbUtils::ExecuteWhereRows(db, defaultNameSql(field, value),
                                   "SELECT 1 FROM RawDataSets WHERE " +
                                       defaultNameCondition(field) + ";");
    for (const auto& [table, field] : {std::pair{"RawDatasets", "Project Name"},
                                       {"Datasets", "Project Name"},
                                       {"RawDatasets", "Experiment Name"},
                                       {"Datasets", "Experiment Name"}})
        MdbUtils::ExecuteWhereRows(db, TrimFieldSql(table, field),
                                   std::string("SELECT 1 FROM ") + table + " WHERE (" +
                                       serialize::schema::UntrimmedCondition(field) + ");");
}

bool isPlainIdentifier(std::string_view name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front())))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

com::Variant value(dao::Recordset& rs, const char* field) {
    return rs.Fields()(field)->Value();
}
void setValue(dao::Recordset& rs, const char* field, const VARIANT& v) {
    rs.Fields()(field)->SetValue(v);
}

int32_t documentType(int32_t groupId) {
    return groupId % 100;
}

// Whether the current row's names are the group's, letter case included.
bool inGroup(dao::Recordset& rs, const RawUnitValues& ru) {
    const com::Variant project = value(rs, "Project Name");
    const com::Variant experiment = value(rs, "Experiment Name");
    return !project.isNull() && !experiment.isNull() && project.toString() == ru.Project &&
           experiment.toString() == ru.Experiment;
}

RawUnitValues unitOfGroup(dao::Recordset& rs) {
    RawUnitValues ru;
    ru.Project = vb::CStr(value(rs, "Project Name"));
    ru.Experiment = vb::CStr(value(rs, "Experiment Name"));
    ru.comment = vb::CStr(basDeclares::Nz(value(rs, "Experiment Comment"), com::Variant("")));
    ru.GroupID = vb::CLng(value(rs, "GroupID"));
    ru.expDate = vb::CDate(value(rs, "DocDate"));
    return ru;
}

// Gathers the loose raw spectra into new raw documents, group by group, and gives each group's
// loose analysis spectra an analysis under it.
void groupLooseRawSpectra(dao::Database& db, dao::QueryDef& qryRawDoc,
                          dao::QueryDef& qryAnalysisSpectra) {
    auto query = db.CreateQueryDef("", looseRawSpectraSql);
    auto rs = query->OpenRecordset(dao::dbOpenDynaset);
    while (!rs->Eof()) {
        RawUnitValues ru = unitOfGroup(*rs);
        do {
            FixUpRawTblDoc(db, *rs, ru, qryRawDoc);
            rs->MoveNext();
        } while (!rs->Eof() && inGroup(*rs, ru));
        AttachAnalysisSpectra(db, qryAnalysisSpectra, ru);
    }
}

// Places the raw documents on the first whose trimmed names equal the two texts exactly, or on the
// first of all when none does.
void moveToExactMatch(dao::Recordset& documents, const std::string& project,
                      const std::string& experiment) {
    const auto trimmed = [](const com::Variant& v) {
        std::string t = v.isNull() ? std::string() : v.toString();
        t.erase(0, t.find_first_not_of(' '));
        t.erase(t.find_last_not_of(' ') + 1);
        return t;
    };
    for (; !documents.Eof(); documents.MoveNext()) {
        if (trimmed(value(documents, "Project")) == project &&
            trimmed(value(documents, "Experiment")) == experiment)
            return;
    }
    documents.MoveFirst();
}

// Loose analysis spectra whose project and experiment had no loose raw spectra join a new
// analysis under an existing raw document of that project and experiment, when there is one.
void attachToExistingRawDocuments(dao::Database& db, dao::QueryDef& qryAnalysisSpectra) {
    auto rawDocument = db.CreateQueryDef("", rawDocumentByNameSql);
    auto rs = db.OpenRecordset(remainingAnalysisSpectraSql, dao::dbOpenDynaset);
    for (; !rs->Eof(); rs->MoveNext()) {
        // Rows are read again when visited: spectra attached meanwhile are skipped.
        if (vb::CLng(basDeclares::Nz(value(*rs, "DocID"), com::Variant(LONG(0)))) != 0)
            continue;
        const com::Variant project = value(*rs, "Project Name");
        const com::Variant experiment = value(*rs, "Experiment Name");
        if (project.isNull() || experiment.isNull())
            continue;
        rawDocument->Parameters()("prj")->SetValue(project);
        rawDocument->Parameters()("exp")->SetValue(experiment);
        auto document = rawDocument->OpenRecordset(dao::dbOpenSnapshot);
        if (document->Eof())
            continue;
        moveToExactMatch(*document, project.toString(), experiment.toString());
        const com::Variant date =
            basDeclares::Nz(value(*rs, "DocDate"), value(*document, "DocDate"));
        if (date.isNull())
            continue; // no date for the analysis: the spectra stay loose
        RawUnitValues ru;
        ru.Project = project.toString();
        ru.Experiment = experiment.toString();
        ru.ID = vb::CLng(value(*document, "DocID"));
        ru.GroupID = vb::CLng(basDeclares::Nz(value(*rs, "GroupID"), com::Variant(LONG(0))));
        ru.expDate = vb::CDate(date);
        AttachAnalysisSpectra(db, qryAnalysisSpectra, ru);
    }
}

// Whether some analysis spectrum names no analysis: one join that the engine runs along the key
// of the analyses, where the deletion's own check looks the analysis up for each spectrum.
bool hasOrphanedSpectra(dao::Database& db) {
    return MdbUtils::YieldsRow(db, "SELECT 1 FROM Datasets LEFT JOIN TblDoc ON TblDoc.DocId = "
                                   "Datasets.DocId WHERE (((TblDoc.DocId) Is Null));");
}

// The three deletions are asked first in one question, one walk of the annotations' index (none
// where there are no annotations); a database opened read-only runs them, and refuses them.
void deleteOrphanedAnnotations(dao::Database& db) {
    std::string any = "SELECT 1 FROM Annotations WHERE ";
    for (const char* condition : orphanedAnnotations)
        any += std::string(condition == orphanedAnnotations[0] ? "" : " OR ") + condition;
    if (db.Updatable() && !MdbUtils::YieldsRow(db, any + ";"))
        return;
    for (const char* condition : orphanedAnnotations)
        db.CreateQueryDef("", std::string("DELETE FROM Annotations WHERE ") + condition + ";")
            ->Execute();
}

// Written only when it differs, so that the pass leaves a repaired database as it is.
void setChemicalIdDescription(dao::Database& db, const char* table) {
    const auto description =
        db.TableDefs()(table)->Fields()("ChemicalID")->Properties()("Description");
    const std::string text = "For future use";
    const com::Variant& current = description->Value();
    if (current.vt != VT_BSTR || current.toString() != text)
        description->SetValue(com::Variant(text));
}

} // namespace

void UpdateDb(dao::Database& db) {
    dao::inTransaction(db, [&db] {
        UpdateDocTables(db);
        UpdatePeakList(db);
        repairNames(db);
        // Each step is taken when its rows are there: without them it would change nothing. The
        // queries of the groups are made for the steps that use them.
        std::shared_ptr<dao::QueryDef> qryAnalysisSpectra;
        const auto analysisSpectraQuery = [&db, &qryAnalysisSpectra]() -> dao::QueryDef& {
            if (!qryAnalysisSpectra)
                qryAnalysisSpectra = db.CreateQueryDef("", looseAnalysisSpectraSql);
            return *qryAnalysisSpectra;
        };
        if (MdbUtils::YieldsRow(db, anyLooseRawSpectrumSql)) {
            auto qryRawDoc = db.CreateQueryDef("", rawDocumentSql);
            groupLooseRawSpectra(db, *qryRawDoc, analysisSpectraQuery());
        }
        if (MdbUtils::YieldsRow(db, anyRemainingAnalysisSpectrumSql))
            attachToExistingRawDocuments(db, analysisSpectraQuery());
        if (hasOrphanedSpectra(db))
            deleteOrphans(db, "TblDoc", "Datasets", "DocId", "DocId");
        MdbUtils::CreateRelationOf(db, "TblDocDatasets", "TblDoc", "Datasets", "DocId", "DocId");
        deleteOrphanedAnnotations(db);
    });
}

void UpdateDocTables(dao::Database& db) {
    // The fields are looked for once while the layout stands.
    const std::string complete = "document tables complete";
    if (db.HasLayoutMark(complete)) {
        MdbUtils::UpgradeSpectrumTables(db);
        MdbUtils::EnsureDataVersion(db, 2, 0, 2);
        return;
    }
    for (const bool isRaw : {true, false}) {
        auto table = db.TableDefs()(isRaw ? "RawtblDoc" : "tblDoc");
        const auto names = MdbUtils::FieldNames(*table);
        for (const auto& f : docFields(isRaw)) {
            if (!MdbUtils::HasName(names, f.name))
                MdbUtils::AddFieldIfMissing(*table, f.name, f.type, f.description, f.size,
                                            f.required, f.defaultValue, f.allowZeroLength);
        }
    }
    MdbUtils::UpgradeSpectrumTables(db); // its result tells nothing the pass needs
    db.MarkLayout(complete);             // each field is there now: a failure to add one raised
    MdbUtils::EnsureDataVersion(db, 2, 0, 2);
}

void UpdatePeakList(dao::Database& db) {
    // The line fields are looked for once while the layout stands.
    const std::string complete = "peak lists complete";
    if (!db.HasLayoutMark(complete)) {
        for (const bool isRaw : {true, false}) {
            auto table = db.TableDefs()(isRaw ? "RawPeakList" : "PeakList");
            if (MdbUtils::AddFieldIfMissing(*table, "XpsLine", dao::dbText, "E.g. 'C 1s', 'S 2p'",
                                            serialize::schema::xpsLineSize, false, std::nullopt,
                                            true))
                CopyGroupXpsLines(db, isRaw);
        }
        db.MarkLayout(complete);
    }
    try {
        setChemicalIdDescription(db, "RawPeakList");
        setChemicalIdDescription(db, "PeakList");
        MdbUtils::EnsureDataVersion(db, 2, 0, 2);
    } catch (const com::Error&) {
        // A ChemicalID without a description ends the step; the database keeps its state.
    }
}

void FixUpRawTblDoc(dao::Database& db, dao::Recordset& rs, RawUnitValues& ru,
                    dao::QueryDef& qryRawDoc) {
    if (ru.ID == 0) {
        qryRawDoc.Parameters()("id")->SetValue(value(rs, "DocID"));
        auto document = qryRawDoc.OpenRecordset(dao::dbOpenDynaset);
        if (!document->Eof()) {
            ru.ID = vb::CLng(value(*document, "DocID"));
        } else {
            document->AddNew();
            setValue(*document, "DocPath", com::Variant(db.Name()));
            setValue(*document, "DocDate", value(rs, "DocDate"));
            setValue(*document, "Project", com::Variant(ru.Project));
            setValue(*document, "Experiment", com::Variant(ru.Experiment));
            setValue(*document, "DocDesc", com::Variant(ru.comment));
            setValue(*document, "DocType",
                     com::Variant(LONG(documentType(vb::CLng(value(rs, "GroupID"))))));
            document->Update();
            // The key as stored: the query names DocID twice, and the key read during the
            // addition is that of its first column only.
            document->SetBookmark(document->LastModified());
            ru.ID = vb::CLng(value(*document, "DocID"));
        }
    }
    rs.Edit();
    setValue(rs, "DocID", com::Variant(LONG(ru.ID)));
    rs.Update();
}

void AttachAnalysisSpectra(dao::Database& db, dao::QueryDef& query, const RawUnitValues& ru) {
    query.Parameters()("prj")->SetValue(com::Variant(ru.Project));
    query.Parameters()("exp")->SetValue(com::Variant(ru.Experiment));
    auto spectra = query.OpenRecordset(dao::dbOpenDynaset);
    if (spectra->Eof())
        return;
    auto analyses = db.OpenRecordset("tblDoc", dao::dbOpenTable, dao::dbAppendOnly);
    analyses->AddNew();
    setValue(*analyses, "DocDate", com::Variant(ru.expDate));
    setValue(*analyses, "Project", com::Variant(ru.Project));
    setValue(*analyses, "Experiment", com::Variant(ru.Experiment));
    setValue(*analyses, "DocType", com::Variant(LONG(documentType(ru.GroupID))));
    setValue(*analyses, "ParentID", com::Variant(LONG(ru.ID)));
    const int32_t id = vb::CLng(value(*analyses, "DocID"));
    setValue(*analyses, "DocName", com::Variant("DataReduction" + std::to_string(id)));
    analyses->Update();
    for (; !spectra->Eof(); spectra->MoveNext()) {
        spectra->Edit();
        setValue(*spectra, "DocID", com::Variant(LONG(id)));
        spectra->Update();
    }
}

void deleteOrphans(dao::Database& db, const std::string& primaryTable,
                   const std::string& foreignTable, const std::string& primaryField,
                   const std::string& foreignField) {
    for (const auto* name : {&primaryTable, &foreignTable, &primaryField, &foreignField}) {
        if (!isPlainIdentifier(*name))
            throw vb::Error(vb::errInvalidProcedureCall,
                            "deleteOrphans: \"" + *name + "\" is no table or field name",
                            errorSource);
    }
    db.Execute("DELETE FROM " + foreignTable + " WHERE NOT EXISTS (SELECT " + primaryTable + "." +
               primaryField + " FROM " + primaryTable + " WHERE " + primaryTable + "." +
               primaryField + " = " + foreignTable + "." + foreignField + ");");
}

std::string TrimFieldSql(const std::string& table, const std::string& field) {
    return "UPDATE " + table + " SET " + table + ".[" + field + "] = (Trim([" + field + "])) " +
           "WHERE(" + serialize::schema::UntrimmedCondition(field) + ");";
}

std::string CopyGroupXpsLinesSql(bool isRaw) {
    const std::string groups = isRaw ? "RawCompositionGroups" : "CompositionGroups";
    const std::string peaks = isRaw ? "RawPeakList" : "PeakList";
    return "UPDATE " + peaks + " SET " + peaks + ".XpsLine = (SELECT IIf(IsNull(" + groups +
           ".XPSLine) Or (" + groups + ".XPSLine=\"\"), Null, " + groups + ".XPSLine) FROM " +
           groups + " WHERE " + groups + ".CompositionGroupID = " + peaks + ".PeakGroupID) WHERE " +
           peaks + ".PeakGroupID In (SELECT " + groups + ".CompositionGroupID FROM " + groups +
           ");";
}

void CopyGroupXpsLines(dao::Database& db, bool isRaw) {
    try {
        db.Execute(CopyGroupXpsLinesSql(isRaw));
    } catch (const com::Error&) {
        // The peaks keep their lines: a group line that does not fit the peak field, or tables
        // of another layout.
    }
}

} // namespace MdbIndexRepair
