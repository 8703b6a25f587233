#include "serialize/schema/ProjectSchema.h"

#include "platform/dao/Collection.h"
#include "platform/dao/Constants.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/TableDef.h"
#include "serialize/schema/DataVersion.h"
#include "serialize/schema/FieldHelpers.h"

#include <string_view>
#include <utility>

namespace serialize::schema {

namespace {

// Fields whose size the layout leaves open hold texts of up to 255 characters, or are Memo where
// a value may grow longer (file paths, histories, tags). Packed arrays keep raw bytes.
constexpr int32_t textSize = 255;

FieldDefinition key(const char* name) {
    FieldDefinition f{name, dao::dbLong};
    f.autoNumber = true;
    return f;
}
FieldDefinition text(const char* name, int32_t size = textSize) {
    FieldDefinition f{name, dao::dbText, size};
    f.allowZeroLength = true;
    return f;
}
FieldDefinition memo(const char* name) {
    FieldDefinition f{name, dao::dbMemo};
    f.allowZeroLength = true;
    return f;
}
FieldDefinition longField(const char* name) {
    return FieldDefinition{name, dao::dbLong};
}
FieldDefinition doubleField(const char* name) {
    return FieldDefinition{name, dao::dbDouble};
}
FieldDefinition yesNo(const char* name) {
    return FieldDefinition{name, dao::dbBoolean};
}
FieldDefinition date(const char* name) {
    return FieldDefinition{name, dao::dbDate};
}
FieldDefinition packed(const char* name) {
    return FieldDefinition{name, dao::dbLongBinary};
}

FieldDefinition described(FieldDefinition f, const char* description) {
    f.description = description;
    return f;
}

FieldDefinition withDefault(FieldDefinition f, DefaultValue value) {
    f.defaultValue = std::move(value);
    return f;
}

FieldDefinition required(FieldDefinition f) {
    f.required = true;
    return f;
}

FieldDefinition noEmptyText(FieldDefinition f) {
    f.allowZeroLength = false;
    return f;
}

const char* const docTypeDescription = "An enumeration that indicates type, e.g MRS, DPR";
const char* const propertyListDescription = "A string list in form of Key=Value with separator <;>";

FieldDefinition docType() {
    return described(required(withDefault(longField("DocType"), 0)), docTypeDescription);
}
FieldDefinition project() {
    return required(noEmptyText(withDefault(text("Project"), std::string("Unknown Project"))));
}
FieldDefinition experiment() {
    return required(
        noEmptyText(withDefault(text("Experiment"), std::string("Unknown Experiment"))));
}
FieldDefinition documentProperties() {
    return noEmptyText(described(memo("PropertyList"), propertyListDescription));
}

TableDefinition rawDocuments() {
    return {"RawtblDoc",
            {key("DocID"), text("DocName"), memo("DocPath"), date("DocDate"), text("DocDesc"),
             docType(), project(), experiment(), documentProperties(),
             described(required(withDefault(longField("AggregateLink"), 0)),
                       "Foreign key to Aggregate field for use with line scans, depth profiles")}};
}

TableDefinition analyses() {
    return {"tblDoc",
            {key("DocID"), text("DocName"), memo("DocPath"), date("DocDate"), text("DocDesc"),
             docType(),
             described(required(withDefault(longField("ParentID"), 0)),
                       "Foreign key to RawtblDoc table"),
             project(), experiment(), documentProperties()}};
}

// The indexes of the spectrum tables. A row holds its packed array in the middle, and the
// columns after it are reached only through the array's overflow pages: without them every
// open of a project (the upgrade's statements, the project index's lists) and every load of
// an experiment would read all the arrays of the database.
//   "SpectrumList": every column that the upgrade and the project index read, in key order,
//   so that their statements read the index alone;
//   "Experiment": the spectra of one project and experiment, as the loaders and deletions ask;
//   "Document" (raw spectra): the spectra of one raw document, as the raw load and the upgrade's
//   search for loose spectra ask. The analysis spectra have the index of their relation;
//   "ChargeShift" and "ExperimentName": the rows the upgrade's conditions look for at every open
//   (a charge shift that is Null, an empty experiment name), found without a walk of all rows.
} // namespace

std::vector<IndexDefinition> SpectrumIndexes(bool isRaw) {
    std::vector<IndexDefinition> indexes = {
        {"SpectrumList",
         {"ID", "DocID", "GroupID", "name", "Region", "Lbe", "WW", "NumScans", "Npts", "Cycle",
          "obsolete", "Project Name", "Experiment Name", "EndTime", "BEShift"}},
        {"Experiment", {"Project Name", "Experiment Name"}},
        {"ChargeShift", {"BEShift"}},
        {"ExperimentName", {"Experiment Name"}}};
    if (isRaw)
        indexes.push_back({"Document", {"DocID", "obsolete"}});
    return indexes;
}

std::string UntrimmedCondition(const std::string& field) {
    return "Len([" + field + "])<>Len(Trim([" + field + "]))";
}

std::vector<ConditionIndexDefinition> ConditionIndexes(std::string_view table) {
    if (table != "RawDataSets" && table != "DataSets")
        return {};
    return {{"UntrimmedProject", "Project Name", UntrimmedCondition("Project Name")},
            {"UntrimmedExperiment", "Experiment Name", UntrimmedCondition("Experiment Name")}};
}

std::vector<IndexDefinition> LookupIndexes(std::string_view table) {
    if (table == "RawDataSets" || table == "DataSets")
        return SpectrumIndexes(table == "RawDataSets");
    if (table == "CompositionGroups" || table == "RawCompositionGroups")
        return {{"Spectrum", {"DatasetID"}}};
    if (table == "PeakList" || table == "RawPeakList")
        return {{"PeakGroup", {"PeakGroupID"}}};
    if (table == "PeakFitConstraints")
        return {{"Peak", {"PeakID"}}};
    if (table == "Annotations")
        return {{"Parent", {"Parent", "annotationtype"}}};
    return {};
}

namespace {

// RawDataSets and DataSets share their fields.
TableDefinition spectra(const char* name) {
    return {name,
            {key("ID"),
             longField("DocID"),
             yesNo("obsolete"),
             text("name"),
             text("Project Name"),
             text("Experiment Name"),
             text("Experiment Comment"),
             date("DocDate"),
             memo("History"),
             text("comment"),
             text("user"),
             doubleField("Lbe"),
             doubleField("cbe"),
             doubleField("XShift"),
             doubleField("YOffset"),
             doubleField("YScale"),
             doubleField("WW"),
             date("StartTime"),
             date("EndTime"),
             longField("res"),
             described(withDefault(memo("XRayType"), std::string()),
                       "string representation of a source and satellites"),
             described(withDefault(longField("Xray"), 0),
                       "Has meaning to spectra imported from Ravude"),
             longField("GroupID"),
             longField("SpotSize"),
             yesNo("Sig"),
             yesNo("Dither"),
             yesNo("Hlin"),
             longField("NumScans"),
             doubleField("EvStep/dbe"),
             longField("DataType"),
             packed("Data"),
             longField("Npts"),
             text("Method"),
             text("Template"),
             longField("scriptlinenum"),
             memo("Tag"),
             yesNo("IsScanned"),
             longField("DwellMs"),
             doubleField("DetWidth"),
             yesNo("Visible"),
             doubleField("FGeV"),
             text("Region"),
             text("Recipe"),
             longField("Color"),
             longField("LineStyle"),
             date("EtchTime"),
             longField("Cycle"),
             doubleField("SrcEnergy"),
             doubleField("SenFactorExp"),
             described(doubleField("BEShift"), "charge shift for this spectrum"),
             described(withDefault(yesNo("SatelliteSubtracted"), false),
                       "Indicates that the spectrum has been satellite-subtracted previously"),
             described(withDefault(longField("SpotType"), 0),
                       "Case 0 means not a mono configuration. Case 1-5 defines various spot and "
                       "or line profiles."),
             longField("ScriptCopyID"),
             memo("PropertyList")},
            LookupIndexes(name)};
}

// CompositionGroups and RawCompositionGroups share their fields.
TableDefinition compositionGroups(const char* name) {
    return {name,
            {key("CompositionGroupID"), longField("DatasetID"), longField("LowBEIndex"),
             longField("MidBEIndex"), longField("HighBEIndex"), doubleField("Area"),
             yesNo("MultiFlg"), longField("BackgroundType"), longField("BackgroundDataType"),
             packed("BackgroundYValues"), packed("BackgroundXValues"),
             longField("CompositeDataType"), packed("CompositeArray"), yesNo("WasFitted"),
             doubleField("Chisquare"), longField("NumIterations"), text("XpsLine"), memo("Tag")},
            LookupIndexes(name)};
}

// PeakList and RawPeakList share their fields.
TableDefinition peaks(const char* name) {
    return {name,
            {key("PeakID"),
             longField("PeakGroupID"),
             text("DisplayName"),
             described(text("ChemicalID"), "For future use"),
             described(text("XpsLine", xpsLineSize), "E.g. 'C 1s', 'S 2p'"),
             doubleField("Sensitivity Factor"),
             doubleField("Be"),
             yesNo("IsFitted"),
             doubleField("Fwhm"),
             doubleField("Height"),
             doubleField("Area"),
             doubleField("GaussPct"),
             doubleField("AsymmPct"),
             doubleField("SrcEnergy"),
             doubleField("CrossSec"),
             doubleField("SensFactorExponent"),
             longField("EnvDataType"),
             packed("EnvelopeArray"),
             text("IsIncluded"),
             memo("Tag")},
            LookupIndexes(name)};
}

TableDefinition constraints() {
    return {"PeakFitConstraints",
            {key("constraintid"), longField("PeakID"), longField("PkParam"), yesNo("IsFixed"),
             longField("MasterPeakID"), longField("MasterPeakParam"), longField("RelationType"),
             doubleField("ConstValue"), memo("Tag")},
            LookupIndexes("PeakFitConstraints")};
}

TableDefinition annotations() {
    return {"Annotations",
            {key("annotationid"), longField("Parent"), longField("annotationtype"),
             doubleField("BeCoord"), longField("YCoord"), doubleField("XOffset"),
             longField("YOffset"), longField("Angle"), longField("Attrib"), longField("Color"),
             longField("Alignment"), longField("Pitch"), text("Caption"), text("FontName"),
             longField("FontSize"), memo("Tag")},
            LookupIndexes("Annotations")};
}

// As MdbUtils.CreateSavedPositionsTable makes it.
TableDefinition savedPositions() {
    TableDefinition t{
        "tblSavedPositions",
        {described(
             required(longField("DocId")),
             "Reference to rawtbldoc.DocId, coordinates in this row apply to that experiment"),
         described(
             required(longField("Id")),
             "Row Id from position table, but row in position table may have been modified or "
             "deleted"),
         noEmptyText(text("Position", 50)), noEmptyText(text("Recipe", 128)), doubleField("X"),
         doubleField("Y"), doubleField("Z"), doubleField("R"), noEmptyText(text("TableName", 128)),
         longField("Sort")}};
    t.indexes.push_back({"PrimaryKey", {"DocId"}, true, true});
    return t;
}

// The older writer's marking of a spectrum's earlier row obsolete: the row it was stored in last
// (iparm), when it belongs to the same project (pparm) and experiment (eparm).
QueryDefinition markOld(const char* name, const std::string& table) {
    return {name, "PARAMETERS pparm Text ( 255 ), eparm Text ( 255 ), iparm Long; UPDATE " + table +
                      " SET " + table + ".obsolete = True WHERE (((" + table +
                      ".[Project Name])=[pparm]) AND ((" + table +
                      ".[Experiment Name])=[eparm]) AND ((" + table + ".ID)=[iparm]));"};
}

// The raw data of one project (pparm) and experiment (eparm): the RawDataSets rows the raw loader
// reads. Their groups, peaks and annotations are no longer read (the loaders take only those of
// rows in use); the raw document row stays for the writer to use again.
QueryDefinition deleteRawExperiment() {
    return {"qryDelRawExperiment",
            "PARAMETERS pparm Text ( 255 ), eparm Text ( 255 ); DELETE FROM RawDataSets WHERE "
            "(((RawDataSets.[Project Name])=[pparm]) AND ((RawDataSets.[Experiment "
            "Name])=[eparm]));"};
}

// The reduced data of one project (pparm) and experiment (eparm): its DataSets rows.
QueryDefinition deleteReducedExperiment() {
    return {"qryDelExperiment",
            "PARAMETERS pparm Text ( 255 ), eparm Text ( 255 ); DELETE FROM DataSets WHERE "
            "(((DataSets.[Project Name])=[pparm]) AND ((DataSets.[Experiment Name])=[eparm]));"};
}

// The saved recipe copies (tblSavedExperiment, key ID) with their lines (tblSavedExpList, linked
// by ExperimentLink), and the raw experiments that name them: the ScriptCopyID of their spectra,
// which the loader reads back into the document. The lists select from one table, so rows are
// appended and deleted through them. A script list gives one row per raw document, with the
// copy its first spectrum names; deleting a row deletes that raw document (the document panel
// deletes its spectra with it).
std::vector<QueryDefinition> savedRecipeQueries() {
    const std::string listColumns =
        "SELECT RawtblDoc.DocID, RawtblDoc.Project, RawtblDoc.Experiment, (SELECT "
        "RawDataSets.ScriptCopyID FROM RawDataSets WHERE RawDataSets.DocID = RawtblDoc.DocID "
        "ORDER BY RawDataSets.ID) AS ScriptCopyID FROM RawtblDoc";
    return {{"qrySaveExperimentbyID",
             "PARAMETERS eparm Long; SELECT tblSavedExperiment.* FROM "
             "tblSavedExperiment WHERE (((tblSavedExperiment.ID)=[eparm]));"},
            {"qrytblsavedExperimentOnly",
             "SELECT tblSavedExperiment.* FROM tblSavedExperiment ORDER BY tblSavedExperiment.ID;"},
            {"qrySaveExplistbyLink",
             "PARAMETERS eparm Long; SELECT tblSavedExpList.* FROM tblSavedExpList WHERE "
             "(((tblSavedExpList.ExperimentLink)=[eparm])) ORDER BY tblSavedExpList.ID;"},
            {"qrytblSavedExpList",
             "SELECT tblSavedExpList.* FROM tblSavedExpList ORDER BY tblSavedExpList.ID;"},
            {"qryListSavedScriptsfromDoc", "PARAMETERS pparm Text ( 255 ); " + listColumns +
                                               " WHERE (((RawtblDoc.Project)=[pparm])) "
                                               "ORDER BY RawtblDoc.DocID;"},
            {"qryListSavedScriptsfromDocExp",
             "PARAMETERS pparm Text ( 255 ), eparm Text ( 255 ); " + listColumns +
                 " WHERE (((RawtblDoc.Project)=[pparm]) AND ((RawtblDoc.Experiment)=[eparm])) "
                 "ORDER BY RawtblDoc.DocID;"}};
}

// The projects and experiments of the raw (prefix "Raw") or the reduced spectra in use, one row
// per pair, ordered by project; the first key of a pair stands for it.
QueryDefinition listProjects(const std::string& prefix) {
    const std::string t = prefix + "DataSets";
    return {"qryList" + prefix + "Projects",
            "SELECT " + t + ".[Project Name] AS [project name], " + t +
                ".[Experiment Name] AS [experiment name], Min(" + t +
                ".[Experiment Comment]) AS [Experiment Comment], Min(" + t +
                ".ID) AS firstofID FROM " + t + " WHERE " + t + ".obsolete = False GROUP BY " + t +
                ".[Project Name], " + t + ".[Experiment Name] ORDER BY " + t + ".[Project Name], " +
                t + ".[Experiment Name];"};
}

// The loaders' queries for the raw (prefix "Raw") or the reduced tables. Obsolete spectra and
// what hangs from them are left out; rows come in the order they were stored. Constraints and
// annotations are one table for both kinds, told apart by the table of their parent.
std::vector<QueryDefinition> loaderQueries(const std::string& prefix,
                                           const LoaderQueryNames& names) {
    const std::string spectra = prefix + "DataSets";
    const std::string groups = prefix + "CompositionGroups";
    const std::string peaks = prefix + "PeakList";
    const std::string liveSpectra =
        "SELECT " + spectra + ".ID FROM " + spectra + " WHERE " + spectra + ".obsolete = False";
    const std::string liveGroups =
        "SELECT " + groups + ".CompositionGroupID FROM " + groups + " INNER JOIN " + spectra +
        " ON " + groups + ".DatasetID = " + spectra + ".ID WHERE " + spectra + ".obsolete = False";
    const std::string livePeaks =
        "SELECT " + peaks + ".PeakID FROM (" + peaks + " INNER JOIN " + groups + " ON " + peaks +
        ".PeakGroupID = " + groups + ".CompositionGroupID) INNER JOIN " + spectra + " ON " +
        groups + ".DatasetID = " + spectra + ".ID WHERE " + spectra + ".obsolete = False";
    return {{names.spectra, "PARAMETERS pparm Text ( 255 ), eparm Text ( 255 ); SELECT " + spectra +
                                ".* FROM " + spectra + " WHERE (((" + spectra +
                                ".[Project Name])=[pparm]) AND ((" + spectra +
                                ".[Experiment Name])=[eparm]) AND ((" + spectra +
                                ".obsolete)=False)) ORDER BY " + spectra + ".ID;"},
            {names.groups, "SELECT " + groups + ".* FROM " + groups + " WHERE " + groups +
                               ".DatasetID IN (" + liveSpectra + ") ORDER BY " + groups +
                               ".CompositionGroupID;"},
            {names.peaks, "SELECT " + peaks + ".* FROM " + peaks + " WHERE " + peaks +
                              ".PeakGroupID IN (" + liveGroups + ") ORDER BY " + peaks +
                              ".PeakID;"},
            {names.constraints, "SELECT PeakFitConstraints.* FROM PeakFitConstraints WHERE "
                                "PeakFitConstraints.PeakID IN (" +
                                    livePeaks + ") ORDER BY PeakFitConstraints.constraintid;"},
            {names.annotations,
             "SELECT Annotations.* FROM Annotations WHERE (Annotations.annotationtype <> 1 AND "
             "Annotations.Parent IN (" +
                 liveSpectra + ")) OR (Annotations.annotationtype = 1 AND Annotations.Parent IN (" +
                 livePeaks + ")) ORDER BY Annotations.annotationid;"}};
}

ProjectSchema makeSchema() {
    ProjectSchema s;
    s.tables = {rawDocuments(),
                spectra("RawDataSets"),
                analyses(),
                spectra("DataSets"),
                compositionGroups("CompositionGroups"),
                compositionGroups("RawCompositionGroups"),
                peaks("PeakList"),
                peaks("RawPeakList"),
                constraints(),
                annotations(),
                savedPositions(),
                {"tblSavedExperiment",
                 {key("ID"), text("CProject Name"), text("CExperiment Name"), text("CComment")}},
                {"tblSavedExpList", {key("ID"), longField("ExperimentLink")}}};
    s.relations = {
        {"TblDocDatasets", "TblDoc", "Datasets", "DocId", "DocId", MdbUtils::relationAttributes}};
    s.queries = {
        // The raw spectra of the experiment, whose ScriptCopyID the loaders read back.
        {"qryRawExperimentbyName",
         "PARAMETERS pparm Text ( 255 ), eparm Text ( 255 ); SELECT RawDataSets.* FROM "
         "RawDataSets WHERE (((RawDataSets.[Project Name])=[pparm]) AND ((RawDataSets.[Experiment "
         "Name])=[eparm]) AND ((RawDataSets.obsolete)=False)) ORDER BY RawDataSets.ID;"},
        markOld("qryMarkOld", "DataSets"),
        markOld("qryRawMarkOld", "RawDataSets"),
        deleteRawExperiment(),
        deleteReducedExperiment()};
    for (auto& query : savedRecipeQueries())
        s.queries.push_back(std::move(query));
    for (const char* prefix : {"Raw", ""})
        s.queries.push_back(listProjects(prefix));
    for (const auto& [prefix, names] :
         {std::pair{"Raw", rawLoaderQueries}, std::pair{"", reducedLoaderQueries}}) {
        for (auto& query : loaderQueries(prefix, names))
            s.queries.push_back(std::move(query));
    }
    s.version = std::to_string(MdbUtils::currentMajor) + "." +
                std::to_string(MdbUtils::currentMinor) + "." +
                std::to_string(MdbUtils::currentBuild);
    return s;
}

} // namespace

const ProjectSchema& projectSchema() {
    static const ProjectSchema schema = makeSchema();
    return schema;
}

void RequireProjectTables(dao::Database& db) {
    const auto tables = db.TableDefs();
    for (const char* table : requiredProjectTables) {
        if (!tables.Contains(table))
            throw vb::Error(dao::errNoSuchTable, "The file '" + db.Name() +
                                                     "' is not a project database: it has no "
                                                     "table '" +
                                                     table + "'.");
    }
}

} // namespace serialize::schema
