#include "serialize/schema/TemplateDatabase.h"

#include "platform/dao/Dao.h"
#include "serialize/schema/DataVersion.h"
#include "serialize/schema/FieldHelpers.h"
#include "serialize/schema/ProjectSchema.h"

#include <filesystem>
#include <optional>

namespace serialize::schema {

namespace {

namespace fs = std::filesystem;

std::optional<com::Variant> defaultOf(const FieldDefinition& f) {
    if (const auto* n = std::get_if<int32_t>(&f.defaultValue))
        return com::Variant(static_cast<LONG>(*n));
    if (const auto* b = std::get_if<bool>(&f.defaultValue))
        return com::Variant(*b);
    if (const auto* t = std::get_if<std::string>(&f.defaultValue))
        return com::Variant(*t);
    return std::nullopt;
}

void appendKey(dao::TableDef& table, const FieldDefinition& f) {
    auto field = table.CreateField(f.name, dao::dbLong);
    field->SetAttributes(dao::dbAutoIncrField);
    table.Fields().Append(field);
    auto index = table.CreateIndex("PrimaryKey");
    index->Fields().Append(index->CreateField(f.name));
    index->SetPrimary(true);
    index->SetUnique(true);
    table.Indexes().Append(index);
}

void removeFile(const fs::path& path) {
    std::error_code ignored; // a file that is not there is fine
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(path.string() + suffix, ignored);
}

} // namespace

void AppendField(dao::TableDef& table, const FieldDefinition& f) {
    MdbUtils::AppendField(table, f.name, f.type, f.description, f.size, f.required,
                          f.allowZeroLength, defaultOf(f));
}

void CreateTable(dao::Database& db, const TableDefinition& definition) {
    auto table = db.CreateTableDef(definition.name);
    for (const auto& f : definition.fields) {
        if (f.autoNumber)
            appendKey(*table, f);
        else
            AppendField(*table, f);
    }
    for (const auto& i : definition.indexes) {
        auto index = table->CreateIndex(i.name);
        for (const auto& name : i.fields)
            index->Fields().Append(index->CreateField(name));
        index->SetPrimary(i.primary);
        index->SetUnique(i.unique);
        table->Indexes().Append(index);
    }
    db.TableDefs().Append(table);
}

void TemplateDatabase::Build(dao::Database& db) {
    const ProjectSchema& schema = projectSchema();
    db.BeginTrans();
    try {
        for (const auto& table : schema.tables)
            CreateTable(db, table);
        for (const auto& r : schema.relations)
            MdbUtils::CreateRelationOf(db, r.name, r.table, r.foreignTable, r.field,
                                       r.foreignField);
        for (const auto& q : schema.queries)
            db.CreateQueryDef(q.name, q.sql);
        MdbUtils::AddLookupIndexes(db); // the engine's condition indexes
        db.Properties().Append(db.CreateProperty(MdbUtils::dataVersionProperty, dao::dbText,
                                                 com::Variant(schema.version)));
        db.CommitTrans();
    } catch (...) {
        db.Rollback();
        throw;
    }
}

void TemplateDatabase::Create(const std::string& path) {
    const fs::path target(path);
    const fs::path partial = target.string() + ".partial";
    removeFile(partial);
    try {
        auto db = dao::DBEngine::instance().CreateDatabase(partial.string());
        Build(*db);
        db->Close();
        fs::rename(partial, target);
    } catch (...) {
        removeFile(partial);
        throw;
    }
}

} // namespace serialize::schema
