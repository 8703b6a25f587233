#include "serialize/schema/FieldHelpers.h"

#include "platform/com/CaseInsensitive.h"
#include "platform/dao/Dao.h"
#include "platform/vb/Error.h"
#include "serialize/schema/ProjectSchema.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace MdbUtils {

namespace {

const char* const errorSource = "UpdateDocTables";
const char* const descriptionProperty = "Description";

const char* const beShiftDescription = "charge shift for this spectrum";
const char* const satelliteDescription =
    "Indicates that the spectrum has been satellite-subtracted previously";
const char* const spotTypeDescription =
    "Case 0 means not a mono configuration. Case 1-5 defines various spot and or line profiles.";
const char* const xrayDescription = "Has meaning to spectra imported from Ravude";
const char* const xrayTypeDescription = "string representation of a source and satellites";

[[noreturn]] void raiseAdding(const std::string& field, const std::string& table,
                              const std::string& reason) {
    throw vb::Error(errSerialize,
                    "Error adding " + field + " Field to " + table + " table: " + reason,
                    errorSource);
}

void addXRayTypeMemo(dao::TableDef& table) {
    AddFieldIfMissing(table, "XRayType", dao::dbMemo, xrayTypeDescription, 255, false,
                      com::Variant(""), true);
}

// A field name the table does not use yet.
std::string freeFieldName(dao::TableDef& table, const std::string& base) {
    auto fields = table.Fields();
    std::string name = base;
    for (int i = 2; fields.Contains(name); ++i)
        name = base + std::to_string(i);
    return name;
}

// Whether the database holds the relation as CreateRelationOf makes it: the same tables, the one
// pair of fields and the attributes, names compared without regard to letter case.
bool holdsRelation(dao::Database& db, const std::string& name, const std::string& table,
                   const std::string& foreignTable, const std::string& field,
                   const std::string& foreignField) {
    auto relations = db.Relations();
    if (!relations.Contains(name))
        return false;
    const auto relation = relations(name);
    auto fields = relation->Fields();
    return com::equalsNoCase(relation->Table(), table) &&
           com::equalsNoCase(relation->ForeignTable(), foreignTable) &&
           relation->Attributes() == relationAttributes && fields.Count() == 1 &&
           com::equalsNoCase(fields(0)->Name(), field) &&
           com::equalsNoCase(fields(0)->ForeignName(), foreignField);
}

} // namespace

void AppendField(dao::TableDef& table, const std::string& name, int16_t type,
                 const std::string& description, int32_t size, bool required, bool allowZeroLength,
                 const std::optional<com::Variant>& defaultValue) {
    auto field = table.CreateField(name, type, size);
    field->SetRequired(required);
    if (type == dao::dbText || type == dao::dbMemo)
        field->SetAllowZeroLength(allowZeroLength);
    if (defaultValue)
        field->SetDefaultValue(*defaultValue);
    table.Fields().Append(field);
    if (!description.empty())
        field->Properties().Append(
            field->CreateProperty(descriptionProperty, dao::dbText, com::Variant(description)));
}

std::vector<std::string> FieldNames(dao::TableDef& table) {
    std::vector<std::string> names;
    for (const auto& field : table.Fields().Items())
        names.push_back(field->Name());
    return names;
}

std::vector<std::string> IndexNames(dao::TableDef& table) {
    std::vector<std::string> names;
    for (const auto& index : table.Indexes().Items())
        names.push_back(index->Name());
    return names;
}

bool HasName(const std::vector<std::string>& names, std::string_view name) {
    return std::any_of(names.begin(), names.end(),
                       [name](const std::string& n) { return com::equalsNoCase(n, name); });
}

bool AddFieldIfMissing(dao::TableDef& table, const std::string& name, int16_t type,
                       const std::string& description, int32_t size, bool required,
                       const std::optional<com::Variant>& defaultValue, bool allowZeroLength) {
    if (table.Fields().Contains(name))
        return false;
    try {
        AppendField(table, name, type, description, size, required, allowZeroLength, defaultValue);
    } catch (const vb::Error& e) {
        raiseAdding(name, table.Name(), e.description());
    }
    return true;
}

void CreateRelationOf(dao::Database& db, const std::string& name, const std::string& table,
                      const std::string& foreignTable, const std::string& field,
                      const std::string& foreignField) {
    // A relation already made so is kept as it is: made again, it would be the same, and the
    // database would be written at every open.
    if (holdsRelation(db, name, table, foreignTable, field, foreignField))
        return;
    auto relations = db.Relations();
    if (relations.Contains(name))
        relations.Delete(name);
    auto relation = db.CreateRelation(name, table, foreignTable, relationAttributes);
    auto relationField = relation->CreateField(field);
    relationField->SetForeignName(foreignField);
    relation->Fields().Append(relationField);
    relations.Append(relation);
}

bool UpgradeSpectrumTables(dao::Database& db) {
    // What is added only when missing is looked for once while the layout stands; the charge
    // shifts are set at every call.
    const std::string complete = "spectrum tables complete";
    if (db.HasLayoutMark(complete)) {
        for (const bool isRaw : {false, true})
            SetNullChargeShifts(db, isRaw);
        return true;
    }
    AddBeShiftFields(db);
    AddSpectrumFlagFields(db);
    const bool indexed = AddLookupIndexes(db);
    const bool result = CreateSavedPositionsTable(db);
    if (result && indexed)
        db.MarkLayout(complete);
    return result;
}

bool AddLookupIndexes(dao::Database& db) {
    bool complete = true;
    for (const char* name : serialize::schema::indexedTables) {
        try {
            auto table = db.TableDefs()(name);
            const auto fields = FieldNames(*table);
            const auto indexes = IndexNames(*table);
            for (const auto& definition : serialize::schema::LookupIndexes(name)) {
                if (HasName(indexes, definition.name) ||
                    !std::all_of(definition.fields.begin(), definition.fields.end(),
                                 [&](const std::string& f) { return HasName(fields, f); }))
                    continue;
                auto index = table->CreateIndex(definition.name);
                for (const auto& field : definition.fields)
                    index->Fields().Append(index->CreateField(field));
                table->Indexes().Append(index);
            }
            for (const auto& definition : serialize::schema::ConditionIndexes(name))
                if (HasName(fields, definition.field))
                    db.KeepConditionIndex(name, definition.name, definition.field,
                                          definition.condition);
        } catch (const com::Error&) {
            // The table goes without: the indexes only spare reads.
            complete = false;
        }
    }
    return complete;
}

void AddBeShiftFields(dao::Database& db) {
    for (const bool isRaw : {false, true}) {
        auto table = db.TableDefs()(isRaw ? "RawDatasets" : "Datasets");
        AddFieldIfMissing(*table, "BeShift", dao::dbDouble, beShiftDescription, 0, false,
                          std::nullopt, false);
        SetNullChargeShifts(db, isRaw);
    }
}

void SetNullChargeShifts(dao::Database& db, bool isRaw) {
    const std::string table = isRaw ? "RawDatasets" : "Datasets";
    ExecuteWhereRows(db, BeShiftDefaultSql(isRaw),
                     "SELECT 1 FROM " + table + " WHERE (((" + table + ".BeShift) Is Null));");
}

void ExecuteWhereRows(dao::Database& db, const std::string& statement, const std::string& rows) {
    // A database opened read-only refuses the statement, whatever rows it would change.
    if (!db.Updatable() || YieldsRow(db, rows))
        db.Execute(statement);
}

bool YieldsRow(dao::Database& db, const std::string& sql) {
    dao::RowReader rows(db, sql);
    return rows.next();
}

std::string BeShiftDefaultSql(bool isRaw) {
    const std::string table = isRaw ? "RawDatasets" : "Datasets";
    return "UPDATE " + table + " SET " + table + ".BeShift = 0 " + "WHERE (((" + table +
           ".BeShift) Is Null));";
}

void AddSpectrumFlagFields(dao::Database& db) {
    auto datasets = db.TableDefs()("Datasets");
    auto rawDatasets = db.TableDefs()("RawDatasets");
    // The fields are looked for in one reading of each table; a table that has them all is
    // left alone.
    const char* const flagFields[] = {"SatelliteSubtracted", "SpotType", "Xray"};
    bool complete = true;
    for (auto* table : {datasets.get(), rawDatasets.get()}) {
        const auto names = FieldNames(*table);
        complete = complete &&
                   std::all_of(std::begin(flagFields), std::end(flagFields),
                               [&](const char* f) { return HasName(names, f); }) &&
                   HasName(names, "XRayType") && table->Fields()("XRayType")->Type() == dao::dbMemo;
    }
    if (complete)
        return;
    for (auto* table : {datasets.get(), rawDatasets.get()})
        AddFieldIfMissing(*table, "SatelliteSubtracted", dao::dbBoolean, satelliteDescription, 0,
                          false, com::Variant(false), false);
    for (auto* table : {datasets.get(), rawDatasets.get()})
        AddFieldIfMissing(*table, "SpotType", dao::dbLong, spotTypeDescription, 0, false,
                          com::Variant(LONG(0)), false);
    for (auto* table : {datasets.get(), rawDatasets.get()})
        AddFieldIfMissing(*table, "Xray", dao::dbLong, xrayDescription, 0, false,
                          com::Variant(LONG(0)), false);
    EnsureXRayTypeMemo(db, *datasets);
    EnsureXRayTypeMemo(db, *rawDatasets);
}

void EnsureXRayTypeMemo(dao::Database& db, dao::TableDef& table) {
    auto fields = table.Fields();
    if (!fields.Contains("XRayType")) {
        addXRayTypeMemo(table);
        return;
    }
    if (fields("XRayType")->Type() == dao::dbMemo)
        return;
    // Replace the field and keep its values: the old field is set aside under another name, the
    // Memo field is added, the values are copied over and the old field is deleted.
    const std::string old = freeFieldName(table, "XRayType_old");
    db.BeginTrans();
    try {
        fields("XRayType")->SetName(old);
        addXRayTypeMemo(table);
        db.Execute("UPDATE [" + table.Name() + "] SET [XRayType] = [" + old + "]");
        table.Fields().Delete(old);
        db.CommitTrans();
    } catch (const vb::Error& e) {
        db.Rollback();
        if (e.number() == errSerialize)
            throw;
        raiseAdding("XRayType", table.Name(), e.description());
    }
}

bool CreateSavedPositionsTable(dao::Database& db) {
    if (db.TableDefs().Contains("tblSavedPositions"))
        return true;
    struct Field {
        const char* name;
        int16_t type;
        int32_t size;
        bool required;
    };
    const Field fields[] = {
        {"DocId", dao::dbLong, 255, true},      {"Id", dao::dbLong, 255, true},
        {"Position", dao::dbText, 50, false},   {"Recipe", dao::dbText, 128, false},
        {"X", dao::dbDouble, 255, false},       {"Y", dao::dbDouble, 255, false},
        {"Z", dao::dbDouble, 255, false},       {"R", dao::dbDouble, 255, false},
        {"TableName", dao::dbText, 128, false}, {"Sort", dao::dbLong, 255, false}};
    auto table = db.CreateTableDef("tblSavedPositions");
    bool added = true;
    for (const auto& f : fields)
        added = AddFieldIfMissing(*table, f.name, f.type, "", f.size, f.required, std::nullopt,
                                  false) &&
                added;
    if (!added)
        return false;
    // The table, its key and its descriptions are made together or not at all.
    db.BeginTrans();
    try {
        db.TableDefs().Append(table);
        auto key = table->CreateIndex("PrimaryKey");
        key->Fields().Append(key->CreateField("DocId"));
        key->SetUnique(true);
        key->SetPrimary(true);
        table->Indexes().Append(key);
        const std::pair<const char*, const char*> descriptions[] = {
            {"DocId",
             "Reference to rawtbldoc.DocId, coordinates in this row apply to that experiment"},
            {"Id", "Row Id from position table, but row in position table may have been modified "
                   "or deleted"}};
        for (const auto& [name, text] : descriptions) {
            auto field = table->Fields()(name);
            field->Properties().Append(
                field->CreateProperty(descriptionProperty, dao::dbText, com::Variant(text)));
        }
        db.CommitTrans();
    } catch (...) {
        db.Rollback();
        throw;
    }
    return true;
}

} // namespace MdbUtils
