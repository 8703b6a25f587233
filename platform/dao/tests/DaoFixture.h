// A database in a temporary folder for the engine's tests, with helpers to define tables and to
// check the engine's error numbers.
#pragma once

#include "platform/dao/Dao.h"
#include "platform/testsupport/TestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace dao::testing {

// The engine error number f raised; 0 when it raised none.
inline int32_t daoError(const std::function<void()>& f) {
    try {
        f();
    } catch (const dao::Error& e) {
        return e.number();
    }
    return 0;
}

inline std::string daoMessage(const std::function<void()>& f) {
    try {
        f();
    } catch (const dao::Error& e) {
        return e.what();
    }
    return {};
}

struct FieldSpec {
    const char* name;
    int16_t type;
    int32_t size = 0;
    bool required = false;
    bool allowZeroLength = true;
    com::Variant defaultValue = com::Variant();
    bool autoNumber = false;
};

inline FieldSpec autoKey(const char* name) {
    FieldSpec f{name, dbLong};
    f.autoNumber = true;
    return f;
}

class DaoTest : public ::testing::Test {
protected:
    DaoTest() { m_db = engine().CreateDatabase(path("test.mdb")); }

    static DBEngine& engine() { return DBEngine::instance(); }
    std::string path(const std::string& name) const { return (m_dir / name).string(); }
    std::shared_ptr<Database>& db() { return m_db; }

    // Creates a table; the AutoNumber field, when there is one, is its primary key.
    void createTable(const std::string& name, const std::vector<FieldSpec>& fields) {
        auto table = m_db->CreateTableDef(name);
        for (const auto& spec : fields) {
            auto f = table->CreateField(spec.name, spec.type, spec.size);
            f->SetRequired(spec.required);
            if (spec.type == dbText || spec.type == dbMemo)
                f->SetAllowZeroLength(spec.allowZeroLength);
            if (spec.defaultValue.vt != VT_EMPTY)
                f->SetDefaultValue(spec.defaultValue);
            if (spec.autoNumber)
                f->SetAttributes(dbAutoIncrField);
            table->Fields().Append(f);
            if (spec.autoNumber) {
                auto index = table->CreateIndex("PrimaryKey");
                index->Fields().Append(index->CreateField(spec.name));
                index->SetPrimary(true);
                table->Indexes().Append(index);
            }
        }
        m_db->TableDefs().Append(table);
    }

    // Adds a row through an append-only table recordset and returns its AutoNumber key (0 when
    // the table has none).
    int32_t addRow(const std::string& table,
                   const std::vector<std::pair<std::string, com::Variant>>& values,
                   const std::string& key = {}) {
        auto rs = m_db->OpenRecordset(table, dbOpenTable, dbAppendOnly);
        rs->AddNew();
        for (const auto& [field, value] : values)
            rs->Fields()(field)->SetValue(value);
        const int32_t id = key.empty() ? 0 : rs->Fields()(key)->Value().toLong();
        rs->Update();
        return id;
    }

    int64_t count(const std::string& sql) {
        auto rs = m_db->OpenRecordset(sql);
        return rs->Eof() ? 0 : rs->Fields()(0)->Value().toLong();
    }

    testsupport::TempDir m_dir;
    std::shared_ptr<Database> m_db;
};

} // namespace dao::testing
