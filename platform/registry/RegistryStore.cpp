#include "platform/registry/RegistryStore.h"

#include "platform/registry/FoldName.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds BusyTimeout{5000};
// Opening tries a step again after these pauses, doubling, while another process is in the way.
constexpr std::chrono::milliseconds FirstPause{1};
constexpr std::chrono::milliseconds LongestPause{32};

// Key ids come from AUTOINCREMENT so that a deleted key's id never names another key. Values keep
// their creation order in `seq`. Deleting a key deletes its subkeys and values by cascade.
constexpr const char* Schema = R"sql(
CREATE TABLE IF NOT EXISTS reg_keys (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER REFERENCES reg_keys (id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    UNIQUE (parent, fold));
CREATE TABLE IF NOT EXISTS reg_values (
    seq INTEGER PRIMARY KEY,
    key INTEGER NOT NULL REFERENCES reg_keys (id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    UNIQUE (key, fold));
INSERT OR IGNORE INTO reg_keys (id, parent, name, fold) VALUES
    (1, NULL, 'HKEY_CLASSES_ROOT', 'hkey_classes_root'),
    (2, NULL, 'HKEY_CURRENT_USER', 'hkey_current_user'),
    (3, NULL, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine');
)sql";

[[noreturn]] void fail(int rc, LONG failure) {
    throw RegistryError((rc & 0xFF) == SQLITE_NOMEM ? ERROR_OUTOFMEMORY : failure);
}

void exec(sqlite3* db, const char* sql, LONG failure) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, failure);
}

// Prepared statements kept for reuse, per connection and statement text (the texts are literals,
// so their addresses name them): each registry call runs a handful, and compiling them anew
// costs more than running them. A statement is handed out to one user at a time.
class KeptStatements {
public:
    // Never destroyed: stores held by other statics close after static destruction has begun.
    static KeptStatements& instance() {
        static KeptStatements& kept = *new KeptStatements;
        return kept;
    }

    sqlite3_stmt* take(sqlite3* db, const char* sql) {
        const std::lock_guard lock(m_mutex);
        const auto it = m_statements.find({db, sql});
        if (it == m_statements.end())
            return nullptr;
        sqlite3_stmt* stmt = it->second;
        m_statements.erase(it);
        return stmt;
    }

    void keep(sqlite3* db, const char* sql, sqlite3_stmt* stmt) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        const std::lock_guard lock(m_mutex);
        if (!m_statements.emplace(std::pair{db, sql}, stmt).second)
            sqlite3_finalize(stmt);
    }

    // Finalizes the statements kept for a connection that is closing.
    void forget(sqlite3* db) {
        const std::lock_guard lock(m_mutex);
        for (auto it = m_statements.begin(); it != m_statements.end();) {
            if (it->first.first == db) {
                sqlite3_finalize(it->second);
                it = m_statements.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    std::mutex m_mutex;
    std::map<std::pair<sqlite3*, const char*>, sqlite3_stmt*> m_statements;
};

class Statement {
public:
    Statement(sqlite3* db, const char* sql, LONG failure)
        : m_db(db), m_sql(sql), m_failure(failure) {
        if ((m_stmt = KeptStatements::instance().take(db, sql)))
            return;
        const int rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
        check(rc);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() {
        if (m_stmt)
            KeptStatements::instance().keep(m_db, m_sql, m_stmt);
    }

    Statement& bind(int index, int64_t value) {
        check(sqlite3_bind_int64(m_stmt, index, value));
        return *this;
    }
    Statement& bind(int index, const std::string& text) {
        check(sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                  SQLITE_UTF8));
        return *this;
    }
    // An empty blob is bound as a zero-length blob, not as NULL.
    Statement& bind(int index, const std::vector<uint8_t>& bytes) {
        check(bytes.empty() ? sqlite3_bind_zeroblob(m_stmt, index, 0)
                            : sqlite3_bind_blob64(m_stmt, index, bytes.data(), bytes.size(),
                                                  SQLITE_TRANSIENT));
        return *this;
    }

    // True when a row is ready.
    bool step() {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail(rc, m_failure);
        return false;
    }

    int64_t integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    std::string text(int column) const {
        const auto* chars = sqlite3_column_text(m_stmt, column);
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column));
        return chars ? std::string(reinterpret_cast<const char*>(chars), size) : std::string();
    }
    std::vector<uint8_t> blob(int column) const {
        const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(m_stmt, column));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column));
        return bytes ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>();
    }

private:
    void check(int rc) const {
        if (rc != SQLITE_OK)
            fail(rc, m_failure);
    }

    sqlite3* m_db;
    const char* m_sql;
    sqlite3_stmt* m_stmt = nullptr;
    LONG m_failure;
};

// Reads take a snapshot; writes take the write lock at once, so that the busy timeout applies.
// Rolled back unless committed.
class Transaction {
public:
    enum Mode { Read, Write };

    Transaction(sqlite3* db, Mode mode)
        : m_db(db), m_failure(mode == Write ? ERROR_CANTWRITE : ERROR_CANTREAD) {
        exec(m_db, mode == Write ? "BEGIN IMMEDIATE" : "BEGIN", m_failure);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() {
        if (m_open)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); // nothing more to undo
    }

    LONG failure() const { return m_failure; }
    void commit() {
        exec(m_db, "COMMIT", m_failure);
        m_open = false;
    }

private:
    sqlite3* m_db;
    LONG m_failure;
    bool m_open = true;
};

// Makes the missing folders of the path, private to the user. A folder that another process
// makes at the same moment is there as well.
void makeFolders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        std::error_code ignored;
        if (std::filesystem::is_directory(partial, ignored))
            continue;
        if (::mkdir(partial.c_str(), 0700) != 0 &&
            !(errno == EEXIST && std::filesystem::is_directory(partial, ignored)))
            throw RegistryError(ERROR_CANTOPEN);
    }
}

bool isBusy(int rc) {
    const int primary = rc & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Runs `step` of opening the store (it returns an SQLite result code) again while it answers busy,
// until `deadline`; a failure leaves the store unopened. SQLite's busy handler waits only for a
// connection that holds no lock yet: one that reads and then asks to write is answered busy at
// once, since two of them waiting for each other would never go on. Such a step is tried afresh,
// holding nothing, once the other process is done.
template <typename Step> void retryWhileBusy(Step&& step, Clock::time_point deadline) {
    for (auto pause = FirstPause;; pause = std::min(2 * pause, LongestPause)) {
        const int rc = step();
        if (rc == SQLITE_OK)
            return;
        if (!isBusy(rc) || Clock::now() + pause > deadline)
            fail(rc, ERROR_CANTOPEN);
        std::this_thread::sleep_for(pause);
    }
}

// Turns the file to WAL and sets *mode to the journal mode it is in afterwards. The switch reads
// the file's header and then writes it, unless it is WAL already: the write is what processes
// making a new file at once contend for.
int switchToWal(sqlite3* db, std::string* mode) {
    const auto keepMode = [](void* out, int columns, char** values, char**) {
        if (columns > 0 && values[0])
            *static_cast<std::string*>(out) = values[0];
        return 0;
    };
    return sqlite3_exec(db, "PRAGMA journal_mode = WAL", keepMode, mode, nullptr);
}

// Sets *found when the tables are there, and with them the hive keys, which are never deleted.
int findTables(sqlite3* db, bool* found) {
    const auto keepFound = [](void* out, int columns, char** values, char**) {
        *static_cast<bool*>(out) = columns > 0 && values[0] && std::string(values[0]) == "2";
        return 0;
    };
    return sqlite3_exec(db,
                        "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                        "('reg_keys', 'reg_values')",
                        keepFound, found, nullptr);
}

// Sets *foreign when the file holds something (tables, indexes, views) but not the store's tables:
// another program's database, which the store must neither change nor take over.
int findForeignContent(sqlite3* db, bool* foreign) {
    const auto keepForeign = [](void* out, int columns, char** values, char**) {
        *static_cast<bool*>(out) = columns > 1 && values[0] && values[1] &&
                                   std::string(values[0]) != "0" && std::string(values[1]) != "2";
        return 0;
    };
    return sqlite3_exec(db,
                        "SELECT count(*), count(CASE WHEN type = 'table' AND name IN "
                        "('reg_keys', 'reg_values') THEN 1 END) FROM sqlite_master",
                        keepForeign, foreign, nullptr);
}

// Makes the missing tables and hive keys in one write transaction, taken at once so that the
// busy handler applies.
int createTables(sqlite3* db) {
    int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    rc = sqlite3_exec(db, Schema, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); // ignored: the failure is rc
    return rc;
}

std::optional<int64_t> findChild(sqlite3* db, int64_t parent, const std::string& name,
                                 LONG failure) {
    Statement find(db, "SELECT id FROM reg_keys WHERE parent = ?1 AND fold = ?2", failure);
    find.bind(1, parent).bind(2, reg::foldName(name));
    if (!find.step())
        return std::nullopt;
    return find.integer(0);
}

bool hasSubKeys(sqlite3* db, int64_t key, LONG failure) {
    Statement find(db, "SELECT 1 FROM reg_keys WHERE parent = ?1 LIMIT 1", failure);
    find.bind(1, key);
    return find.step();
}

} // namespace

void RegistryStore::Closer::operator()(sqlite3* db) const {
    KeptStatements::instance().forget(db);
    sqlite3_close_v2(db);
}

RegistryStore::RegistryStore(const std::string& path) : m_path(path) {
    if (path.empty())
        throw RegistryError(ERROR_CANTOPEN);
    makeFolders(std::filesystem::path(path).parent_path());
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    m_db.reset(db);
    if (rc != SQLITE_OK)
        throw RegistryError(ERROR_CANTOPEN);
    sqlite3_busy_timeout(m_db.get(), static_cast<int>(BusyTimeout.count()));
    createSchema();
}

RegistryStore::~RegistryStore() = default;

void RegistryStore::createSchema() {
    sqlite3* db = m_db.get();
    const auto deadline = Clock::now() + BusyTimeout;
    // Read before anything is written: a foreign file is left byte for byte as it was.
    bool foreign = false;
    retryWhileBusy([&] { return findForeignContent(db, &foreign); }, deadline);
    if (foreign)
        throw RegistryError(ERROR_CANTOPEN);
    std::string mode;
    retryWhileBusy([&] { return switchToWal(db, &mode); }, deadline);
    if (mode != "wal") // a file system without shared memory, say
        throw RegistryError(ERROR_CANTOPEN);
    // With WAL this cannot corrupt the file; a power cut may lose the last writes, as the
    // Windows registry's lazy flushing may.
    exec(db, "PRAGMA synchronous = NORMAL", ERROR_CANTOPEN);
    exec(db, "PRAGMA foreign_keys = ON", ERROR_CANTOPEN);
    // A store that has its tables is opened without taking the write lock.
    bool found = false;
    retryWhileBusy([&] { return findTables(db, &found); }, deadline);
    if (!found)
        retryWhileBusy([&] { return createTables(db); }, deadline);
}

void RegistryStore::requireKey(int64_t id, LONG failure) {
    Statement find(m_db.get(), "SELECT 1 FROM reg_keys WHERE id = ?1", failure);
    find.bind(1, id);
    if (!find.step())
        throw RegistryError(ERROR_KEY_DELETED);
}

int64_t RegistryStore::walk(int64_t base, const std::vector<std::string>& path, LONG failure) {
    requireKey(base, failure);
    int64_t id = base;
    for (const std::string& name : path) {
        const auto child = findChild(m_db.get(), id, name, failure);
        if (!child)
            throw RegistryError(ERROR_FILE_NOT_FOUND);
        id = *child;
    }
    return id;
}

int64_t RegistryStore::openKey(int64_t base, const std::vector<std::string>& path) {
    Transaction transaction(m_db.get(), Transaction::Read);
    const int64_t id = walk(base, path, transaction.failure());
    transaction.commit();
    return id;
}

RegistryStore::CreatedKey
RegistryStore::createKey(int64_t base, const std::vector<std::string>& path, bool mayCreate) {
    Transaction transaction(m_db.get(), Transaction::Write);
    requireKey(base, transaction.failure());
    CreatedKey key{base, false};
    for (const std::string& name : path) {
        if (const auto child = findChild(m_db.get(), key.id, name, transaction.failure())) {
            key = {*child, false};
            continue;
        }
        if (!mayCreate)
            throw RegistryError(ERROR_ACCESS_DENIED);
        Statement insert(m_db.get(),
                         "INSERT INTO reg_keys (parent, name, fold) VALUES (?1, ?2, ?3)",
                         transaction.failure());
        insert.bind(1, key.id).bind(2, name).bind(3, reg::foldName(name)).step();
        key = {sqlite3_last_insert_rowid(m_db.get()), true};
    }
    transaction.commit();
    return key;
}

void RegistryStore::deleteKey(int64_t base, const std::vector<std::string>& path) {
    Transaction transaction(m_db.get(), Transaction::Write);
    const int64_t id = walk(base, path, transaction.failure());
    if (id <= LocalMachine || hasSubKeys(m_db.get(), id, transaction.failure()))
        throw RegistryError(ERROR_ACCESS_DENIED);
    Statement(m_db.get(), "DELETE FROM reg_keys WHERE id = ?1", transaction.failure())
        .bind(1, id)
        .step();
    transaction.commit();
}

void RegistryStore::deleteTree(int64_t base, const std::vector<std::string>& path) {
    Transaction transaction(m_db.get(), Transaction::Write);
    const int64_t id = walk(base, path, transaction.failure());
    if (path.empty()) {
        Statement(m_db.get(), "DELETE FROM reg_keys WHERE parent = ?1", transaction.failure())
            .bind(1, id)
            .step();
        Statement(m_db.get(), "DELETE FROM reg_values WHERE key = ?1", transaction.failure())
            .bind(1, id)
            .step();
    } else {
        Statement(m_db.get(), "DELETE FROM reg_keys WHERE id = ?1", transaction.failure())
            .bind(1, id)
            .step();
    }
    transaction.commit();
}

std::string RegistryStore::subKeyName(int64_t key, DWORD index) {
    Transaction transaction(m_db.get(), Transaction::Read);
    requireKey(key, transaction.failure());
    Statement find(m_db.get(),
                   "SELECT name FROM reg_keys WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2",
                   transaction.failure());
    find.bind(1, key).bind(2, int64_t(index));
    if (!find.step())
        throw RegistryError(ERROR_NO_MORE_ITEMS);
    std::string name = find.text(0);
    transaction.commit();
    return name;
}

std::string RegistryStore::valueName(int64_t key, DWORD index, DWORD* type) {
    Transaction transaction(m_db.get(), Transaction::Read);
    requireKey(key, transaction.failure());
    Statement find(
        m_db.get(),
        "SELECT name, type FROM reg_values WHERE key = ?1 ORDER BY seq LIMIT 1 OFFSET ?2",
        transaction.failure());
    find.bind(1, key).bind(2, int64_t(index));
    if (!find.step())
        throw RegistryError(ERROR_NO_MORE_ITEMS);
    std::string name = find.text(0);
    *type = static_cast<DWORD>(find.integer(1));
    transaction.commit();
    return name;
}

RegistryStore::Value RegistryStore::queryValue(int64_t key, const std::string& name) {
    Transaction transaction(m_db.get(), Transaction::Read);
    requireKey(key, transaction.failure());
    Statement find(m_db.get(), "SELECT type, data FROM reg_values WHERE key = ?1 AND fold = ?2",
                   transaction.failure());
    find.bind(1, key).bind(2, reg::foldName(name));
    if (!find.step())
        throw RegistryError(ERROR_FILE_NOT_FOUND);
    Value value{static_cast<DWORD>(find.integer(0)), find.blob(1)};
    transaction.commit();
    return value;
}

// An existing value keeps its spelling and its place; only its type and data change.
void RegistryStore::setValue(int64_t key, const std::string& name, const Value& value) {
    Transaction transaction(m_db.get(), Transaction::Write);
    requireKey(key, transaction.failure());
    Statement(m_db.get(),
              "INSERT INTO reg_values (key, name, fold, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
              "ON CONFLICT (key, fold) DO UPDATE SET type = excluded.type, data = excluded.data",
              transaction.failure())
        .bind(1, key)
        .bind(2, name)
        .bind(3, reg::foldName(name))
        .bind(4, int64_t(value.type))
        .bind(5, value.data)
        .step();
    transaction.commit();
}

void RegistryStore::deleteValue(int64_t key, const std::string& name) {
    Transaction transaction(m_db.get(), Transaction::Write);
    requireKey(key, transaction.failure());
    Statement(m_db.get(), "DELETE FROM reg_values WHERE key = ?1 AND fold = ?2",
              transaction.failure())
        .bind(1, key)
        .bind(2, reg::foldName(name))
        .step();
    if (sqlite3_changes(m_db.get()) == 0)
        throw RegistryError(ERROR_FILE_NOT_FOUND);
    transaction.commit();
}
