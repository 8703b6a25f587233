// A project database for scans: a copy of the generated template in a temporary folder, with the
// workgroup file and a private registry in which the workspace finds it, and helpers that write
// rows and read the file back.
#pragma once

#include "platform/com/Variant.h"
#include "platform/dao/Dao.h"
#include "platform/testsupport/TestSupport.h"
#include "serialize/index/tests/ScanWorkgroup.h"
#include "serialize/schema/DataVersion.h"
#include "serialize/schema/TemplateDatabase.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace indextest {

using Values = std::vector<std::pair<std::string, com::Variant>>;

inline com::Variant number(int32_t n) {
    return com::Variant(LONG(n));
}
inline com::Variant text(const std::string& s) {
    return com::Variant(s);
}

// Once built, it stands alone with its own folder and registry; `db` is usable until close() and
// again after reopen(). Rows go in parents first, since a child row takes the key that the
// parent's helper returned.
class ScanDatabase {
public:
    // The members are initialised before this body runs, so the private registry and the workgroup
    // file are in place before the server is registered and the file is opened.
    ScanDatabase() {
        const auto bin = testsupport::binDir();
        const std::string command =
            (bin / "regsvr").string() + " -s " + (bin / "libMirlReduce.so").string();
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("cannot register the reduction server");
        // Without copy options this throws when the target exists or the template is absent, so a
        // test never starts on a stale file.
        std::filesystem::copy_file(bin / serialize::schema::TemplateDatabase::fileName, m_path);
        db = dao::DBEngine::instance().OpenDatabase(m_path.string());
    }
    // `db` is declared ahead of the private members and would be destroyed after them. Resetting
    // it here drops this connection before the workgroup setting is put back and the folder goes.
    ~ScanDatabase() { db.reset(); }
    ScanDatabase(const ScanDatabase&) = delete;
    ScanDatabase& operator=(const ScanDatabase&) = delete;

    std::string path() const { return m_path.string(); }

    // Adds a row; the new AutoNumber key (of keyField) is returned.
    int32_t insert(const std::string& table, const std::string& keyField, const Values& values) {
        const auto rs = db->OpenRecordset(table, dao::dbOpenTable);
        rs->AddNew();
        // The engine gives out the AutoNumber at AddNew. It is read here because after Update the
        // new row is not the current one.
        const int32_t key = rs->Fields()(keyField)->Value().toLong();
        for (const auto& [name, value] : values)
            rs->Fields()(name)->SetValue(value);
        rs->Update();
        return key;
    }
    int32_t rawDocument(const std::string& project, const std::string& experiment,
                        Values more = {}) {
        // The defaults go in front and insert() sets fields in order, so a "Project" in `more` is
        // written later and wins. The .25 in the date is a quarter of a day, 06:00.
        more.insert(more.begin(), {{"Project", text(project)},
                                   {"Experiment", text(experiment)},
                                   {"DocDate", com::Variant(DATE(45000.25))}});
        return insert("RawtblDoc", "DocID", more);
    }
    // A spectrum row with every field the index reads set; `more` overrides or adds.
    int32_t spectrum(const std::string& table, int32_t docId, Values more = {}) {
        Values values{{"DocID", number(docId)},   {"Lbe", com::Variant(280.0)},
                      {"WW", com::Variant(20.0)}, {"NumScans", number(2)},
                      {"Npts", number(201)},      {"Cycle", number(0)},
                      {"GroupID", number(0)}};
        // With `more` = {{"DocID", number(0)}} the default entry is replaced and the spectrum
        // becomes a loose one. A name outside the defaults is appended.
        for (auto& [name, value] : more) {
            bool replaced = false;
            for (auto& existing : values)
                if (existing.first == name) {
                    existing.second = value;
                    replaced = true;
                }
            if (!replaced)
                values.emplace_back(name, value);
        }
        return insert(table, "ID", values);
    }
    int32_t rawSpectrum(int32_t docId, Values more = {}) {
        return spectrum("RawDataSets", docId, std::move(more));
    }
    // `parentId` is the key of a raw document. The project and experiment are "P" and "E" whatever
    // that parent is called.
    int32_t analysis(int32_t parentId, const std::string& name) {
        return insert("tblDoc", "DocID",
                      {{"ParentID", number(parentId)},
                       {"Project", text("P")},
                       {"Experiment", text("E")},
                       {"DocName", text(name)}});
    }
    int32_t analysisSpectrum(int32_t docId, Values more = {}) {
        return spectrum("DataSets", docId, std::move(more));
    }

    void removeVersion() { db->Properties().Delete(MdbUtils::dataVersionProperty); }
    bool hasVersion() {
        std::string version;
        return MdbUtils::ReadDataVersionText(*db, version);
    }
    // Reads the first column of the first row, so the query must yield a row, as SELECT COUNT(*)
    // does.
    int32_t count(const std::string& sql) {
        return db->OpenRecordset(sql, dao::dbOpenSnapshot)->Fields()(0)->Value().toLong();
    }
    // Lets go of the test's own connection, so the file is complete on disk.
    void close() { db.reset(); }
    void reopen() { db = dao::DBEngine::instance().OpenDatabase(m_path.string()); }
    // Reads the file, not the connection, so call close() first. A file that cannot be opened
    // gives an empty string.
    std::string bytes() const {
        std::ifstream in(m_path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::shared_ptr<dao::Database> db;

private:
    // The order of these members matters: the workgroup writes registry keys and files while it is
    // built, so the registry and the folder must exist before it.
    testsupport::ScopedRegistry m_registry;
    testsupport::TempDir m_dir;
    ScanWorkgroup m_workgroup{m_dir / "workgroup"};
    std::filesystem::path m_path = m_dir / "Project.mdb";
};

} // namespace indextest
