// One open database file: the SQLite connection behind a Database (and the workgroup file behind
// a workspace logon), configured as the engine's files are: WAL journal, a busy timeout, no
// double-quoted string literals, the engine's SQL functions. Maps SQLite failures to the
// engine's errors and keeps the nesting of transactions.
#pragma once

#include "platform/dao/JetSql.h"
#include "platform/dao/detail/Cursor.h"
#include "platform/dao/detail/Schema.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace dao::detail {

// The SQLite application id of the engine's databases ("DAO1").
inline constexpr int32_t databaseApplicationId = 0x44414F31;

struct OpenMode {
    bool create = false;    // make a new file; refused when the file exists
    bool exclusive = false; // hold the file for this connection alone
    bool readOnly = false;
    int busyTimeoutMs = 10000;
    // Given, an existing file must carry this application id or the engine's catalog: any other
    // file (an empty one, another program's database) is refused with "Unrecognized database
    // format" before anything is written to it.
    int32_t applicationId = 0;
};

class Connection {
public:
    // path must be the file's full path; see resolveDatabasePath.
    static std::shared_ptr<Connection> open(const std::string& path, const OpenMode& mode);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    sqlite3* handle() const { return m_db; }
    const std::string& path() const { return m_path; }
    bool isOpen() const { return m_db != nullptr && !m_closed; }
    bool readOnly() const { return m_readOnly; }
    // Raises "Object invalid or no longer set." once the connection is closed.
    void checkOpen() const;
    void close();

    // Runs statements that take no parameters and return no rows.
    void exec(std::string_view sql);
    int64_t changes() const;
    int64_t lastInsertRowid() const;
    bool inTransaction() const;

    // Nested transactions of the workspace: BEGIN IMMEDIATE, then savepoints.
    void beginTrans();
    void commitTrans();
    void rollback();
    int transactionDepth() const { return m_depth; }

    // The rows changed by the last Execute on this database.
    int32_t recordsAffected = 0;

    // Throws the engine's error for a failed SQLite call on this connection.
    [[noreturn]] void fail(int rc, std::string_view sql = {}) const;

    // Prepared statements kept for reuse, so that a statement run once per row is compiled once:
    // takePrepared hands out a kept statement of that text (nullptr when there is none), and
    // keepPrepared takes one back, reset and without bindings, or finalizes it.
    sqlite3_stmt* takePrepared(const std::string& sql);
    void keepPrepared(std::string sql, sqlite3_stmt* stmt);

    // Descriptions of tables kept between the catalog's reads while nothing changed them: a
    // change of the catalog through this connection, a rollback, a change of the schema or a
    // commit of another connection forgets them all.
    const TableInfo* keptTable(std::string_view name);
    void keepTable(std::string_view name, const TableInfo& table);
    void forgetTables() {
        m_tables.clear();
        m_descriptions.clear();
        m_columns.clear();
        m_layoutSchemaVersion = -1; // a rollback may give an earlier number to another layout
    }

    // The columns of a statement as describeColumns gave them (by the statement's text, its first
    // column and its base table), kept as the descriptions of tables are.
    const Columns* keptDescription(const std::string& key);
    void keepDescription(const std::string& key, const Columns& columns);

    // Marks that a caller puts on the layout as it stands, kept for every connection to a file
    // of the same layout (by its fingerprint): another layout, a rollback's among others, has
    // none of them.
    bool hasLayoutMark(const std::string& mark);
    void markLayout(const std::string& mark);

    // The column names of tables (by the name folded to lower case) kept while the schema stays
    // as it was.
    const std::vector<std::string>* keptColumns(std::string_view table);
    void keepColumns(std::string_view table, const std::vector<std::string>& columns);

    // Translations of Jet statements, kept for every connection to a file of the same layout.
    std::optional<JetTranslation> keptTranslation(const std::string& jet);
    void keepTranslation(const std::string& jet, const JetTranslation& translation);

private:
    Connection() = default;
    void configure(const OpenMode& mode);
    void finalizeKept();
    void probe();
    void checkApplication(int32_t applicationId);
    std::string journalMode();
    // Whether the kept descriptions of tables and statements still hold; forgets them if not.
    bool tablesKept();
    // The fingerprint of the file's layout as it stands.
    const std::string& layout();

    sqlite3* m_db = nullptr;
    std::string m_path;
    bool m_closed = false;
    bool m_readOnly = false;
    bool m_removeLog = false; // a read-only connection, which cannot remove the log itself
    int m_depth = 0;
    std::unordered_multimap<std::string, sqlite3_stmt*> m_kept;
    std::unordered_map<std::string, TableInfo> m_tables; // by the name folded to lower case
    int64_t m_tablesSchemaVersion = -1;
    int64_t m_tablesDataVersion = -1;
    std::unordered_map<std::string, Columns> m_descriptions;
    std::unordered_map<std::string, std::vector<std::string>> m_columns;
    int64_t m_columnsSchemaVersion = -1;
    std::string m_layout; // the fingerprint of the layout, as of m_layoutSchemaVersion
    int64_t m_layoutSchemaVersion = -1;
};

// Raises the engine's error for a failed SQLite call whose message is in text.
[[noreturn]] void raiseSqliteError(int rc, const std::string& message, const std::string& path,
                                   std::string_view sql);

// A step of the engine's own that must change the database all or not at all: a transaction
// of its own, or a savepoint inside the caller's transaction. Rolled back unless committed.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    void commit();

private:
    Connection& m_connection;
    bool m_savepoint = false;
    bool m_done = false;
};

// Registers the engine's SQL functions (integer division, Mod and & of the translated Jet
// statements) on a connection.
void registerJetFunctions(sqlite3* db);

} // namespace dao::detail
