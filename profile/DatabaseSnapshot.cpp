#include "profile/DatabaseSnapshot.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "serialize/interfaces/VDataSer.h"

#include <cstdlib>
#include <memory>
#include <set>
#include <sqlite3.h>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace profile {

namespace {

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

Db open(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    Db held(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("Cannot open the database '" + path +
                                 "': " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    sqlite3_busy_timeout(db, 10000);
    return held;
}

// The first column of every row a statement gives.
std::vector<std::string> column(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    std::vector<std::string> values;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(statement, 0);
        values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db));
    return values;
}

std::string quoted(const std::string& name) {
    std::string q = "\"";
    for (const char c : name)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

// The schema of a database (main or the attached "other"): type, name and statement of every
// table, index, view and trigger but SQLite's own.
std::set<std::string> schema(sqlite3* db, const std::string& which) {
    const auto rows = column(db, "SELECT type || '|' || name || '|' || ifnull(sql, '') FROM " +
                                     which + ".sqlite_master WHERE name NOT LIKE 'sqlite_%'");
    return {rows.begin(), rows.end()};
}

// A path as the path of a file URI: the characters a URI gives a meaning percent-encoded.
std::string uriPath(const std::string& path) {
    std::string encoded;
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            static const char digits[] = "0123456789ABCDEF";
            encoded += '%';
            encoded += digits[(static_cast<unsigned char>(c) >> 4) & 0xF];
            encoded += digits[static_cast<unsigned char>(c) & 0xF];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

} // namespace

TSnapshotFolder::TSnapshotFolder() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::string pattern = (base / "mirlprofile-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    m_path = pattern;
}

TSnapshotFolder::~TSnapshotFolder() {
    std::error_code ignored; // a folder that cannot be removed stays in the temporary folder
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path TSnapshotFolder::Snapshot(const std::string& database) {
    const std::filesystem::path copy = m_path / ("copy" + std::to_string(++m_copies) + ".mdb");
    const Db source = open(database, SQLITE_OPEN_READONLY);
    const Db target = open(copy.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", source.get(), "main");
    if (!backup)
        throw std::runtime_error("Cannot copy the database '" + database +
                                 "': " + sqlite3_errmsg(target.get()));
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        throw std::runtime_error("Cannot copy the database '" + database +
                                 "': " + sqlite3_errstr(rc));
    return copy;
}

bool SameContent(const std::string& first, const std::string& second) {
    const Db db = open(first, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    sqlite3_stmt* attach = nullptr;
    sqlite3_prepare_v2(db.get(), "ATTACH DATABASE ? AS other", -1, &attach, nullptr);
    const std::string uri = "file:" + uriPath(second) + "?mode=ro";
    sqlite3_bind_text(attach, 1, uri.c_str(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(attach);
    sqlite3_finalize(attach);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db.get()));
    if (schema(db.get(), "main") != schema(db.get(), "other"))
        return false;
    for (const std::string& table :
         column(db.get(), "SELECT name FROM main.sqlite_master WHERE type = 'table' AND name "
                          "NOT LIKE 'sqlite_%'")) {
        const std::string a = "main." + quoted(table);
        const std::string b = "other." + quoted(table);
        const auto differ = column(
            db.get(), "SELECT (SELECT count(*) FROM " + a + ") <> (SELECT count(*) FROM " + b +
                          ") OR EXISTS (SELECT * FROM " + a + " EXCEPT SELECT * FROM " + b +
                          ") OR EXISTS (SELECT * FROM " + b + " EXCEPT SELECT * FROM " + a + ")");
        if (differ.empty() || differ.front() != "0")
            return false;
    }
    return true;
}

bool ScanWouldChange(const std::string& database) {
    TSnapshotFolder folder;
    const std::filesystem::path copy = folder.Snapshot(database);
    {
        const auto index = com::createInstance<_MdbIndex>("VDataSer.MdbIndex");
        com::check(index->ScanFile(com::Bstr(copy.string()).get()));
    }
    return !SameContent(database, copy.string());
}

std::string UpdateQuestion(const std::string& database) {
    return "The database '" + database + "' is about to be updated." +
           "Some fields will be added to the tables, and spectra " +
           "marked obsolete will be removed.";
}

} // namespace profile
