// A project database for the tests of the repair pass and the merge: a copy of the generated
// template in a temporary folder, rows added field by field, and snapshots of tables and layout
// to compare before and after.
#pragma once

#include "platform/com/SafeArray.h"
#include "platform/com/VariantArrays.h"
#include "platform/dao/Dao.h"
#include "platform/testsupport/TestSupport.h"
#include "serialize/schema/TemplateDatabase.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace repairtest {

using Row = std::vector<std::pair<std::string, com::Variant>>;

// Gives a text value even for a string without characters; a test that needs Null passes
// com::Variant::null() instead, and the repair pass treats the two differently.
inline com::Variant text(const char* s) {
    return com::Variant(s);
}
inline com::Variant number(int32_t n) {
    return com::Variant(LONG(n));
}
// An automation date counts days in its whole part and the time of day in its fraction, so 45001
// is exactly one day after 45000.
inline com::Variant date(double d) {
    return com::Variant(DATE(d));
}

// Packed data of n bytes, each seed + i.
inline com::Variant packed(int seed, int n = 8) {
    // A one-dimensional byte array with lower bound 0. The cast keeps the low eight bits, so
    // values wrap after 255; packed(1) renders as 0x0102030405060708.
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(n));
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    for (int i = 0; i < n; ++i)
        static_cast<unsigned char*>(data)[i] = static_cast<unsigned char>(seed + i);
    // Access locks the array, and a locked array cannot be destroyed or resized, so the lock has
    // to be given back before the Variant gets it.
    SafeArrayUnaccessData(array);
    return com::Variant::fromArray(array);
}

// A value as text: Null as <null>, packed bytes in hexadecimal.
inline std::string render(const com::Variant& v) {
    // Null gets a text of its own so that comparisons can tell it from a field holding text of no
    // length.
    if (v.isNull())
        return "<null>";
    if (auto vector = com::vectorOf(v)) {
        void* data = nullptr;
        SafeArrayAccessData(vector->array, &data);
        std::string out = "0x";
        const auto* bytes = static_cast<const unsigned char*>(data);
        const char* digits = "0123456789abcdef";
        for (std::size_t i = 0; i < vector->count; ++i) {
            // High half first: the byte 31 gives 31 >> 4 = 1 and 31 & 15 = 15, hence "1f".
            out += digits[bytes[i] >> 4];
            out += digits[bytes[i] & 15];
        }
        SafeArrayUnaccessData(vector->array);
        return out;
    }
    return v.toString();
}

// Gives each test object a database file of its own, so tests can change layout and rows without
// touching the template or one another.
class ProjectDatabase {
public:
    ProjectDatabase() {
        std::filesystem::copy_file(testsupport::binDir() /
                                       serialize::schema::TemplateDatabase::fileName,
                                   m_dir / "Project.mdb");
        db = dao::DBEngine::instance().OpenDatabase((m_dir / "Project.mdb").string());
    }

    // Adds a row to a table and answers its key (the field key).
    int32_t add(const std::string& table, const std::string& key, const Row& values) {
        // Fields that values does not name keep the defaults of the table.
        auto rs = db->OpenRecordset(table, dao::dbOpenTable);
        rs->AddNew();
        for (const auto& [field, value] : values)
            rs->Fields()(field)->SetValue(value);
        // The key is read while the new record is still being edited; after Update the recordset
        // no longer stands on that record.
        const int32_t id = rs->Fields()(key)->Value().toLong();
        rs->Update();
        return id;
    }
    int32_t rawDocument(const char* project, const char* experiment, Row more = {}) {
        // The names go in front because add sets fields in order: a Project repeated in more is
        // written later and wins.
        more.insert(more.begin(), {{"Project", text(project)}, {"Experiment", text(experiment)}});
        return add("RawtblDoc", "DocID", more);
    }
    int32_t analysis(int32_t parent, const com::Variant& name, Row more = {}) {
        more.insert(more.begin(), {{"ParentID", number(parent)}, {"DocName", name}});
        return add("tblDoc", "DocID", more);
    }
    // A spectrum with its names, its end time, group 1203, document date 45000 + end time and
    // packed data of its own.
    int32_t spectrum(const char* table, const com::Variant& project, const com::Variant& experiment,
                     double endTime, Row more = {}) {
        // DocID 0 and obsolete false make this a loose, current spectrum unless more says
        // otherwise. The seed grows with each spectrum, so neighbouring rows never hold the same
        // bytes and a mix-up shows.
        Row values = {{"Project Name", project},          {"Experiment Name", experiment},
                      {"EndTime", date(45000 + endTime)}, {"DocDate", date(45000 + endTime)},
                      {"GroupID", number(1203)},          {"DocID", number(0)},
                      {"obsolete", com::Variant(false)},  {"Data", packed(++m_seed)}};
        // An entry of more replaces the default of the same field name, compared letter for
        // letter, or is added as a further field: GroupID 1207 takes the place of 1203, while
        // Experiment Comment is appended.
        for (auto& [field, value] : more) {
            bool replaced = false;
            for (auto& [f, v] : values) {
                if (f == field) {
                    v = value;
                    replaced = true;
                }
            }
            if (!replaced)
                values.emplace_back(field, value);
        }
        return add(table, "ID", values);
    }
    int32_t rawSpectrum(const char* project, const char* experiment, double endTime,
                        Row more = {}) {
        return spectrum("RawDataSets", text(project), text(experiment), endTime, std::move(more));
    }
    int32_t analysisSpectrum(const char* project, const char* experiment, int32_t docId,
                             Row more = {}) {
        // Appended last, so docId overrides both the default 0 and a DocID already in more.
        more.emplace_back("DocID", number(docId));
        return spectrum("DataSets", text(project), text(experiment), 0, std::move(more));
    }

    com::Variant value(const std::string& sql) {
        // Answers the first field of the first row; a query without rows gives a default Variant
        // and no error.
        auto rs = db->OpenRecordset(sql, dao::dbOpenSnapshot);
        return rs->Eof() ? com::Variant() : rs->Fields()(0)->Value();
    }
    int32_t count(const std::string& sql) { return value(sql).toLong(); }
    // The values of one field of a SELECT, as text.
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> out;
        for (auto rs = db->OpenRecordset(sql, dao::dbOpenSnapshot); !rs->Eof(); rs->MoveNext())
            out.push_back(render(rs->Fields()(0)->Value()));
        return out;
    }
    // Field by field value of one row of a table.
    std::string field(const std::string& table, const std::string& key, int32_t id,
                      const std::string& name) {
        // The field name is bracketed because names such as Project Name contain a blank. Table
        // and key are not, so they must be plain identifiers.
        return render(value("SELECT [" + name + "] FROM " + table + " WHERE " + key + " = " +
                            std::to_string(id)));
    }

    // Every row of a table, ordered by its key, as text.
    std::vector<std::string> rows(const std::string& table, const std::string& key) {
        std::vector<std::string> out;
        auto rs =
            db->OpenRecordset("SELECT * FROM " + table + " ORDER BY " + key, dao::dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            std::string row;
            // Field names are part of the text, so a field added or dropped changes every row as
            // well as the layout lines.
            for (const auto& f : rs->Fields().Items())
                row += f->Name() + "=" + render(f->Value()) + ";";
            out.push_back(row);
        }
        return out;
    }
    // The packed data of every spectrum of a table, by key.
    std::map<int32_t, std::string> packedData(const std::string& table) {
        // Keyed by ID, so comparisons do not depend on the order of reading and a test can erase
        // the spectra it expects to be deleted.
        std::map<int32_t, std::string> out;
        auto rs = db->OpenRecordset("SELECT ID, Data FROM " + table, dao::dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            out[rs->Fields()("ID")->Value().toLong()] = render(rs->Fields()("Data")->Value());
        return out;
    }

    // Rows, fields, relations and the version of the whole file.
    std::vector<std::string> snapshot() {
        // Rows are taken from these seven tables, whereas the layout below is taken from every
        // table.
        const std::pair<const char*, const char*> tables[] = {
            {"RawtblDoc", "DocID"},         {"tblDoc", "DocID"},
            {"RawDataSets", "ID"},          {"DataSets", "ID"},
            {"PeakList", "PeakID"},         {"RawPeakList", "PeakID"},
            {"Annotations", "annotationid"}};
        std::vector<std::string> out;
        for (const auto& [table, key] : tables) {
            for (auto& r : rows(table, key))
                out.push_back(std::string(table) + ": " + r);
        }
        for (const auto& table : db->TableDefs().Items()) {
            for (const auto& f : table->Fields().Items())
                out.push_back(table->Name() + "." + f->Name() + " " + std::to_string(f->Type()) +
                              " " + std::to_string(f->Size()) + (f->Required() ? " req" : ""));
        }
        for (const auto& relation : db->Relations().Items())
            out.push_back("relation " + relation->Name());
        auto properties = db->Properties();
        // The property may be missing, so it is looked for before it is read; "none" then records
        // its absence, and a pass that adds it changes the snapshot.
        out.push_back("version " + (properties.Contains("NorvaneDataVersion")
                                        ? render(properties("NorvaneDataVersion")->Value())
                                        : std::string("none")));
        return out;
    }

    // Declared before db so that it is constructed first and destroyed last: the folder exists
    // when the constructor copies into it, and the database handle is released before the folder
    // object goes.
    testsupport::TempDir m_dir;
    std::shared_ptr<dao::Database> db;

private:
    int m_seed = 0;
};

} // namespace repairtest
