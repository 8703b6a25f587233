#include "platform/dao/detail/Connection.h"

#include "platform/dao/Error.h"
#include "platform/dao/detail/Paths.h"
#include "platform/dao/detail/Statement.h"

#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace dao::detail {

namespace {

constexpr int maxTransactionDepth = 5;
constexpr std::size_t maxKeptStatements = 64;

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool equalsWal(const std::string& mode) {
    return mode == "wal" || mode == "WAL";
}

std::string afterColon(const std::string& message) {
    const auto colon = message.find(": ");
    return colon == std::string::npos ? std::string() : message.substr(colon + 2);
}

// A trigger of the engine raises "dao:<number>:<argument>".
[[noreturn]] void raiseFromTrigger(const std::string& message) {
    const auto second = message.find(':', 4);
    const int32_t number = std::atoi(message.c_str() + 4);
    const std::string argument = second == std::string::npos ? "" : message.substr(second + 1);
    throw Error(number, argument);
}

bool mayWrite(const std::string& path) {
    return ::access(path.c_str(), W_OK) == 0;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The file's header names write-ahead logging (its read and write format numbers are 2). It is
// read through the engine's own file layer: a descriptor of our own, once closed, would give up
// every lock that this process's connections hold on the file.
bool walFile(const std::string& path) {
    sqlite3_vfs* const vfs = sqlite3_vfs_find(nullptr);
    if (!vfs)
        return false;
    const auto freeName = [](const char* created) { sqlite3_free_filename(created); };
    const std::unique_ptr<const char, decltype(freeName)> name(
        sqlite3_create_filename(path.c_str(), "", "", 0, nullptr), freeName);
    const std::unique_ptr<sqlite3_file, decltype(&sqlite3_free)> file(
        static_cast<sqlite3_file*>(sqlite3_malloc(vfs->szOsFile)), &sqlite3_free);
    if (!name || !file)
        return false;
    file->pMethods = nullptr;
    int opened = 0;
    const int rc = vfs->xOpen(vfs, name.get(), file.get(),
                              SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY, &opened);
    char header[20] = {};
    const bool read = rc == SQLITE_OK && file->pMethods &&
                      file->pMethods->xRead(file.get(), header, sizeof header, 0) == SQLITE_OK;
    if (file->pMethods) // closed even after a failed open that set it, as the layer asks
        file->pMethods->xClose(file.get());
    return read && header[18] == 2 && header[19] == 2;
}

// Neither the log nor the shared index of write-ahead logging is beside the file.
bool noLogBeside(const std::string& path) {
    return !fileExists(path + "-wal") && !fileExists(path + "-shm");
}

// A file name as the engine's URI form: the characters a URI gives a meaning escaped.
std::string fileUri(const std::string& path) {
    std::string uri = "file:";
    for (const unsigned char c : path) {
        if (c == '%' || c == '?' || c == '#' || c <= 0x20 || c >= 0x7f) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        } else {
            uri += char(c);
        }
    }
    return uri;
}

// A read-only connection cannot remove the log and index files beside a database in write-ahead
// logging, its own or those of writers that closed before it: the last read-write connection to
// close removes them. When the file may be written, one is opened, reads once (which opens the
// log) and closes; while another connection still has the file open, nothing is removed.
void removeLeftLog(const std::string& path) {
    if (noLogBeside(path) || !mayWrite(path) || !mayWrite(folderOf(path)))
        return;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
        SQLITE_OK)
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The connections open in the process, with the thread that opened each. Never destroyed: a
// connection may leave it at any moment of the process's end.
struct OpenConnections {
    std::mutex mutex;
    std::unordered_map<Connection*, std::thread::id> open;
};

OpenConnections& openConnections() {
    static auto* const connections = new OpenConnections;
    return *connections;
}

// A process ended by exit() while the owners of its databases still stand (the toolkit ends the
// program so when its display's connection is lost) never closes them, and each database left
// open keeps its log and index beside it. Made when the library loads, before the statics of the
// libraries that use it, this ends after theirs: it closes the connections still open then that
// the ending thread opened, whose pending work is rolled back as at any close; those of other
// threads, which may still be using them, are left alone.
class CloseAtExit {
public:
    CloseAtExit() = default;
    CloseAtExit(const CloseAtExit&) = delete;
    CloseAtExit& operator=(const CloseAtExit&) = delete;
    ~CloseAtExit() {
        std::vector<Connection*> own;
        {
            OpenConnections& connections = openConnections();
            const std::lock_guard lock(connections.mutex);
            for (const auto& [connection, thread] : connections.open)
                if (thread == std::this_thread::get_id())
                    own.push_back(connection);
        }
        for (Connection* connection : own)
            connection->close();
    }
};

const CloseAtExit closeAtExit;

} // namespace

void raiseSqliteError(int rc, const std::string& message, const std::string& path,
                      std::string_view sql) {
    if (startsWith(message, "dao:"))
        raiseFromTrigger(message);
    switch (rc) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_ROWID:
        throw Error(errDuplicateKey);
    case SQLITE_CONSTRAINT_NOTNULL:
        throw Error(errRequired, afterColon(message));
    default:
        break;
    }
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw Error(errLocked);
    case SQLITE_READONLY:
        throw Error(errReadOnly);
    case SQLITE_FULL:
        throw Error(errDiskFull);
    case SQLITE_IOERR:
        throw Error(errDiskError);
    case SQLITE_NOTADB:
        throw Error(errUnrecognizedFormat, path);
    case SQLITE_CORRUPT:
        throw Error(errCorruptDatabase, path);
    case SQLITE_CANTOPEN:
        throw Error(errCannotOpenFile, path);
    case SQLITE_TOOBIG:
        throw Error(errFieldTooSmall);
    case SQLITE_MISMATCH:
        throw Error(errTypeMismatch);
    case SQLITE_RANGE:
        throw Error(errInvalidArgument);
    case SQLITE_CONSTRAINT:
        throw Error(errInvalidOperation);
    default:
        break;
    }
    if (startsWith(message, "no such table: "))
        throw Error(errNoSuchTable, afterColon(message));
    if (startsWith(message, "no such column: "))
        throw Error(errTooFewParameters, "1");
    throw Error(errSyntax, message, sql);
}

std::shared_ptr<Connection> Connection::open(const std::string& path, const OpenMode& mode) {
    std::shared_ptr<Connection> connection(new Connection());
    connection->m_path = path;
    connection->m_readOnly = mode.readOnly;
    int flags = mode.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (mode.create)
        flags |= SQLITE_OPEN_CREATE;
    std::string name = path;
    if (mode.readOnly && !mode.create && walFile(path)) {
        if (noLogBeside(path) && !mayWrite(folderOf(path))) {
            // No connection has the file open (it would keep its log beside it) and none can
            // open it for writing in this folder: it is read as it stands, with nothing beside.
            name = fileUri(path) + "?immutable=1";
            flags |= SQLITE_OPEN_URI;
        } else {
            // The log and index go when the last connection closes, also when that is this one
            // and they were made by a writer that closed before it.
            connection->m_removeLog = true;
        }
    }
    const int rc =
        sqlite3_open_v2(name.c_str(), &connection->m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = connection->m_db ? sqlite3_errmsg(connection->m_db) : "";
        sqlite3_close_v2(std::exchange(connection->m_db, nullptr));
        raiseSqliteError(rc, message, path, {});
    }
    connection->configure(mode);
    {
        OpenConnections& connections = openConnections();
        const std::lock_guard lock(connections.mutex);
        connections.open.emplace(connection.get(), std::this_thread::get_id());
    }
    return connection;
}

void Connection::configure(const OpenMode& mode) {
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, mode.busyTimeoutMs);
    // A name in double quotes is a name, never a text: a missing column must fail, not match.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    registerJetFunctions(m_db);
    if (mode.exclusive)
        exec("PRAGMA locking_mode=EXCLUSIVE");
    probe();
    if (!mode.create && mode.applicationId != 0)
        checkApplication(mode.applicationId);
    if (!mode.readOnly && !equalsWal(journalMode()))
        exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA recursive_triggers=OFF");
    if (mode.exclusive) {
        // Taking the write lock once keeps it for the life of the connection; it is refused
        // while any other connection has the file open.
        exec("BEGIN EXCLUSIVE");
        exec("COMMIT");
    }
}

std::string Connection::journalMode() {
    Statement journal(*this, "PRAGMA journal_mode");
    return journal.step() ? journal.columnText(0) : std::string();
}

// A first read: a file that is no database, or one held exclusively elsewhere, fails here.
void Connection::probe() {
    const int rc =
        sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        return;
    const int code = sqlite3_extended_errcode(m_db);
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
        throw Error(errCannotOpenFile, m_path);
    fail(code);
}

void Connection::checkApplication(int32_t applicationId) {
    Statement id(*this, "PRAGMA application_id");
    if (id.step() && id.columnInt(0) == applicationId)
        return;
    Statement catalog(*this, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = "
                             "'dao_queries'");
    if (catalog.step() && catalog.columnInt(0) > 0)
        return;
    throw Error(errUnrecognizedFormat, m_path);
}

Connection::~Connection() {
    {
        OpenConnections& connections = openConnections();
        const std::lock_guard lock(connections.mutex);
        connections.open.erase(this);
    }
    finalizeKept();
    if (m_db) {
        sqlite3_close_v2(m_db);
        if (m_removeLog)
            removeLeftLog(m_path);
    }
}

void Connection::finalizeKept() {
    for (auto& [sql, stmt] : m_kept)
        sqlite3_finalize(stmt);
    m_kept.clear();
}

namespace {

int64_t pragmaValue(Connection& connection, const char* sql) {
    Statement s(connection, sql);
    return s.step() ? s.columnInt(0) : -1;
}

std::string folded(std::string_view name) {
    std::string text(name);
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

bool Connection::tablesKept() {
    const int64_t schemaVersion = pragmaValue(*this, "PRAGMA schema_version");
    const int64_t dataVersion = pragmaValue(*this, "PRAGMA data_version");
    if (schemaVersion != m_tablesSchemaVersion || dataVersion != m_tablesDataVersion) {
        m_tables.clear();
        m_descriptions.clear();
        m_tablesSchemaVersion = schemaVersion;
        m_tablesDataVersion = dataVersion;
        return false;
    }
    return true;
}

const TableInfo* Connection::keptTable(std::string_view name) {
    if (!tablesKept())
        return nullptr;
    const auto it = m_tables.find(folded(name));
    return it == m_tables.end() ? nullptr : &it->second;
}

const Columns* Connection::keptDescription(const std::string& key) {
    if (!tablesKept())
        return nullptr;
    const auto it = m_descriptions.find(key);
    return it == m_descriptions.end() ? nullptr : &it->second;
}

void Connection::keepDescription(const std::string& key, const Columns& columns) {
    // Statements built with their values in the text would gather without end.
    constexpr std::size_t maxKept = 512;
    if (m_tablesSchemaVersion < 0)
        return;
    if (m_descriptions.size() >= maxKept)
        m_descriptions.clear();
    m_descriptions.insert_or_assign(key, columns);
}

const std::vector<std::string>* Connection::keptColumns(std::string_view table) {
    const int64_t schemaVersion = pragmaValue(*this, "PRAGMA schema_version");
    if (schemaVersion != m_columnsSchemaVersion) {
        m_columns.clear();
        m_columnsSchemaVersion = schemaVersion;
        return nullptr;
    }
    const auto it = m_columns.find(folded(table));
    return it == m_columns.end() ? nullptr : &it->second;
}

void Connection::keepColumns(std::string_view table, const std::vector<std::string>& columns) {
    m_columns.insert_or_assign(folded(table), columns);
}

namespace {

// Translations shared by the process's connections: a translation depends on the layout of the
// file alone, so each is kept under a fingerprint of the layout's text (its tables, indexes,
// views and triggers, the connection's temporary ones too) and serves every connection whose
// file has that layout.
class SharedTranslations {
public:
    std::optional<JetTranslation> find(const std::string& layout, const std::string& jet) {
        const std::lock_guard lock(m_mutex);
        const auto it = m_translations.find(key(layout, jet));
        if (it == m_translations.end())
            return std::nullopt;
        return it->second;
    }
    void keep(const std::string& layout, const std::string& jet,
              const JetTranslation& translation) {
        constexpr std::size_t maxKept = 1024;
        const std::lock_guard lock(m_mutex);
        if (m_translations.size() >= maxKept)
            m_translations.clear();
        m_translations.insert_or_assign(key(layout, jet), translation);
    }

private:
    static std::string key(const std::string& layout, const std::string& jet) {
        std::string k = layout;
        k += '\0';
        k += jet;
        return k;
    }
    std::mutex m_mutex;
    std::unordered_map<std::string, JetTranslation> m_translations;
};

// A second hash of a text, taken eight bytes at a step (the layout's text runs to some hundred
// thousand bytes, read at every new connection).
uint64_t wordHash(std::string_view text) {
    uint64_t h = 14695981039346656037ull;
    std::size_t i = 0;
    for (; i + sizeof(uint64_t) <= text.size(); i += sizeof(uint64_t)) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + i, sizeof word);
        h = std::rotl((h ^ word) * 0x9E3779B97F4A7C15ull, 29);
    }
    for (; i < text.size(); ++i)
        h = (h ^ static_cast<unsigned char>(text[i])) * 1099511628211ull;
    return h;
}

// Marks on layouts, shared by the process's connections as the translations are.
class SharedMarks {
public:
    bool contains(const std::string& layout, const std::string& mark) {
        const std::lock_guard lock(m_mutex);
        return m_marks.contains(layout + '\0' + mark);
    }
    void add(const std::string& layout, const std::string& mark) {
        constexpr std::size_t maxKept = 1024;
        const std::lock_guard lock(m_mutex);
        if (m_marks.size() >= maxKept)
            m_marks.clear();
        m_marks.insert(layout + '\0' + mark);
    }

private:
    std::mutex m_mutex;
    std::unordered_set<std::string> m_marks;
};

SharedMarks& sharedMarks() {
    static SharedMarks marks;
    return marks;
}

SharedTranslations& sharedTranslations() {
    static SharedTranslations translations;
    return translations;
}

} // namespace

const std::string& Connection::layout() {
    const int64_t schemaVersion = pragmaValue(*this, "PRAGMA schema_version");
    if (schemaVersion != m_layoutSchemaVersion) {
        // Two hashes of the layout's text and its length stand for it.
        std::string text;
        {
            Statement s(*this, "SELECT type || name || ':' || coalesce(sql, '') FROM sqlite_schema "
                               "UNION ALL SELECT type || name || ':' || coalesce(sql, '') FROM "
                               "sqlite_temp_schema");
            while (s.step()) {
                text += s.columnText(0);
                text += '\n';
            }
        }
        m_layout = std::to_string(std::hash<std::string>{}(text)) + "/" +
                   std::to_string(wordHash(text)) + "/" + std::to_string(text.size());
        m_layoutSchemaVersion = schemaVersion;
    }
    return m_layout;
}

bool Connection::hasLayoutMark(const std::string& mark) {
    return sharedMarks().contains(layout(), mark);
}

void Connection::markLayout(const std::string& mark) {
    sharedMarks().add(layout(), mark);
}

std::optional<JetTranslation> Connection::keptTranslation(const std::string& jet) {
    return sharedTranslations().find(layout(), jet);
}

void Connection::keepTranslation(const std::string& jet, const JetTranslation& translation) {
    sharedTranslations().keep(layout(), jet, translation);
}

void Connection::keepTable(std::string_view name, const TableInfo& table) {
    m_tables.insert_or_assign(folded(name), table);
}

sqlite3_stmt* Connection::takePrepared(const std::string& sql) {
    const auto it = m_kept.find(sql);
    if (it == m_kept.end())
        return nullptr;
    sqlite3_stmt* stmt = it->second;
    m_kept.erase(it);
    return stmt;
}

void Connection::keepPrepared(std::string sql, sqlite3_stmt* stmt) {
    if (!stmt)
        return;
    if (!isOpen() || m_kept.size() >= maxKeptStatements) {
        sqlite3_finalize(stmt);
        return;
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    m_kept.emplace(std::move(sql), stmt);
}

void Connection::checkOpen() const {
    if (!isOpen())
        throw Error(errObjectInvalid);
}

void Connection::close() {
    if (!m_db || m_closed)
        return;
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); // pending work is discarded
    m_depth = 0;
    m_closed = true;
    forgetTables();
    finalizeKept();
    sqlite3_close_v2(std::exchange(m_db, nullptr));
    if (std::exchange(m_removeLog, false))
        removeLeftLog(m_path);
}

void Connection::exec(std::string_view sql) {
    checkOpen();
    const std::string text(sql);
    const int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(sqlite3_extended_errcode(m_db), sql);
}

int64_t Connection::changes() const {
    return m_db ? sqlite3_changes64(m_db) : 0;
}
int64_t Connection::lastInsertRowid() const {
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}
bool Connection::inTransaction() const {
    return m_db && !sqlite3_get_autocommit(m_db);
}

void Connection::beginTrans() {
    checkOpen();
    if (m_depth >= maxTransactionDepth)
        throw Error(errTooManyTransactions);
    if (m_depth == 0)
        exec("BEGIN IMMEDIATE");
    else
        exec("SAVEPOINT dao_trans_" + std::to_string(m_depth));
    ++m_depth;
}

void Connection::commitTrans() {
    checkOpen();
    if (m_depth == 0)
        throw Error(errNotInTransaction);
    if (m_depth == 1)
        exec("COMMIT");
    else
        exec("RELEASE dao_trans_" + std::to_string(m_depth - 1));
    --m_depth;
}

void Connection::rollback() {
    checkOpen();
    if (m_depth == 0)
        throw Error(errNotInTransaction);
    --m_depth;
    forgetTables();
    if (m_depth == 0) {
        exec("ROLLBACK");
        return;
    }
    const std::string name = "dao_trans_" + std::to_string(m_depth);
    exec("ROLLBACK TO " + name);
    exec("RELEASE " + name);
}

void Connection::fail(int rc, std::string_view sql) const {
    const std::string message = m_db ? sqlite3_errmsg(m_db) : "";
    raiseSqliteError(rc, message, m_path, sql);
}

Transaction::Transaction(Connection& connection) : m_connection(connection) {
    m_savepoint = connection.inTransaction();
    connection.exec(m_savepoint ? "SAVEPOINT dao_step" : "BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (m_done || !m_connection.isOpen())
        return;
    // Undoing must not throw from a destructor; a failed rollback leaves SQLite's own state.
    m_connection.forgetTables();
    sqlite3* db = m_connection.handle();
    if (m_savepoint) {
        sqlite3_exec(db, "ROLLBACK TO dao_step", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "RELEASE dao_step", nullptr, nullptr, nullptr);
    } else {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Transaction::commit() {
    m_connection.exec(m_savepoint ? "RELEASE dao_step" : "COMMIT");
    m_done = true;
}

} // namespace dao::detail
