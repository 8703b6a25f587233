#include "platform/dao/detail/Sql.h"

#include "platform/dao/detail/Catalog.h"
#include "platform/dao/detail/Connection.h"
#include "platform/dao/detail/Statement.h"
#include "platform/dao/detail/Text.h"
#include "platform/dao/detail/Values.h"

#include <cctype>
#include <optional>
#include <sqlite3.h>
#include <string>

namespace dao::detail {

namespace {

JetTranslation translateFresh(Connection& connection, std::string_view jet);

} // namespace

JetTranslation translate(Connection& connection, std::string_view jet) {
    connection.checkOpen();
    const std::string text(jet);
    if (auto kept = connection.keptTranslation(text))
        return std::move(*kept);
    JetTranslation translation = translateFresh(connection, jet);
    connection.keepTranslation(text, translation);
    return translation;
}

namespace {

// The connection's triggers switched off while it lives. A statement prepared only to see
// whether its names resolve then compiles without the triggers of its table, which for an
// UPDATE or DELETE of a table with checks and relations cost many times the statement itself.
// Switching them changes the connection's flags, so SQLite prepares its other statements again
// before they next start; running ones run on.
class TriggersOff {
public:
    explicit TriggersOff(sqlite3* db) : m_db(db) {
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &m_was);
        if (m_was)
            sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    }
    ~TriggersOff() {
        if (m_was)
            sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
    }
    TriggersOff(const TriggersOff&) = delete;
    TriggersOff& operator=(const TriggersOff&) = delete;

private:
    sqlite3* m_db;
    int m_was = 0;
};

JetTranslation translateFresh(Connection& connection, std::string_view jet) {
    const TriggersOff triggersOff(connection.handle());
    NameResolver resolve;
    resolve.unresolved = [&](const std::string& sql) -> std::optional<std::string> {
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v2(connection.handle(), sql.c_str(),
                                          static_cast<int>(sql.size()), &stmt, nullptr);
        sqlite3_finalize(stmt);
        if (rc == SQLITE_OK)
            return std::nullopt;
        const std::string message = sqlite3_errmsg(connection.handle());
        static const std::string noColumn = "no such column: ";
        if (message.rfind(noColumn, 0) == 0)
            return message.substr(noColumn.size());
        raiseSqliteError(sqlite3_extended_errcode(connection.handle()), message, connection.path(),
                         std::string(jet));
    };
    resolve.columns = [&](const std::string& table) {
        return Catalog(connection).columnNames(table);
    };
    return translateJetSql(jet, resolve);
}

} // namespace

namespace {

bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The offsets of the blank-delimited words outside quotes and parentheses that equal `word`
// without regard to letter case.
std::vector<std::size_t> topLevelWords(std::string_view sql, std::string_view word) {
    std::vector<std::size_t> found;
    int depth = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            const std::size_t end = sql.find(c, i + 1);
            if (end == std::string_view::npos)
                return found;
            i = end; // a doubled quote reads as two quoted texts side by side
            continue;
        }
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (depth == 0 && (i == 0 || !isWordChar(sql[i - 1])) &&
                 i + word.size() <= sql.size() && equalsNoCase(sql.substr(i, word.size()), word) &&
                 (i + word.size() == sql.size() || !isWordChar(sql[i + word.size()])))
            found.push_back(i);
    }
    return found;
}

std::optional<std::size_t> onlyTopLevelWord(std::string_view sql, std::string_view word) {
    const auto found = topLevelWords(sql, word);
    if (found.size() != 1)
        return std::nullopt;
    return found.front();
}

} // namespace

namespace {

// The parts of a conditioned UPDATE or DELETE: the text before its WHERE, the target table as
// written (with any alias) and the WHERE clause to the end.
struct ConditionedParts {
    std::string_view head;
    std::string_view target;
    std::string_view condition;
};

std::optional<ConditionedParts> conditionedParts(std::string_view sql) {
    const bool isUpdate = sql.size() > 6 && equalsNoCase(sql.substr(0, 6), "UPDATE");
    const bool isDelete = sql.size() > 6 && equalsNoCase(sql.substr(0, 6), "DELETE");
    if (!isUpdate && !isDelete)
        return std::nullopt;
    const auto where = onlyTopLevelWord(sql, "WHERE");
    // An UPDATE names its table first and has no FROM; a DELETE names it after its one FROM.
    const auto targetStart =
        isUpdate ? std::optional<std::size_t>(0) : onlyTopLevelWord(sql, "FROM");
    const auto targetEnd = isUpdate ? onlyTopLevelWord(sql, "SET") : where;
    if (!where || !targetStart || !targetEnd || *targetEnd > *where ||
        (isUpdate && !topLevelWords(sql, "FROM").empty()))
        return std::nullopt;
    for (const char* clause : {"ORDER", "LIMIT", "RETURNING"}) {
        if (!topLevelWords(sql, clause).empty())
            return std::nullopt;
    }
    const std::size_t begin = *targetStart + (isUpdate ? 6 : 4);
    if (begin >= *targetEnd)
        return std::nullopt;
    return ConditionedParts{sql.substr(0, *where), sql.substr(begin, *targetEnd - begin),
                            sql.substr(*where)};
}

// Whether the table has a column named rowid, which the row-key forms would read instead of
// the key; nullopt when the table is unknown.
std::optional<bool> hasRowidColumn(Connection& connection, const JetTranslation& translation) {
    // The target's name as rendered, without its alias: the text after the first word.
    const std::size_t from = translation.kind == JetTranslation::Kind::Update
                                 ? 6
                                 : *onlyTopLevelWord(translation.sql, "FROM") + 4;
    std::string table(translation.sql.substr(from + 1));
    if (!table.empty() && table.front() == '"')
        table = table.substr(1, table.find('"', 1) - 1);
    else
        table = table.substr(0, table.find(' '));
    const auto columns = Catalog(connection).columnNames(table);
    if (!columns)
        return std::nullopt;
    for (const auto& column : *columns) {
        if (equalsNoCase(column, "rowid"))
            return true;
    }
    return false;
}

} // namespace

std::string rowKeyForm(std::string_view sql) {
    const auto parts = conditionedParts(sql);
    if (!parts)
        return {};
    return std::string(parts->head) + "WHERE rowid IN (SELECT rowid FROM" +
           std::string(parts->target) + std::string(parts->condition) + ")";
}

std::string rowsProbe(std::string_view sql) {
    const auto parts = conditionedParts(sql);
    if (!parts)
        return {};
    return "SELECT EXISTS (SELECT rowid FROM" + std::string(parts->target) +
           std::string(parts->condition) + ")";
}

ExecutedSql executedSql(Connection& connection, const JetTranslation& translation) {
    if (translation.kind != JetTranslation::Kind::Update &&
        translation.kind != JetTranslation::Kind::Delete)
        return {translation.sql, {}};
    std::string form = rowKeyForm(translation.sql);
    if (form.empty() || hasRowidColumn(connection, translation).value_or(true))
        return {translation.sql, {}};
    return {std::move(form), rowsProbe(translation.sql)};
}

bool selectsNoRow(Connection& connection, const ExecutedSql& executed,
                  const JetTranslation& translation, const std::vector<com::Variant>& values) {
    // A read-only database refuses the statement itself, whatever rows it would change.
    if (executed.probe.empty() || connection.readOnly())
        return false;
    Statement probe(connection, executed.probe);
    bindParameters(probe, translation, values);
    const bool none = probe.step() && probe.columnInt(0) == 0;
    probe.reset();
    return none;
}

void bindParameters(Statement& statement, const JetTranslation& translation,
                    const std::vector<com::Variant>& values) {
    for (std::size_t i = 0; i < translation.parameters.size() && i < values.size(); ++i) {
        const auto& p = translation.parameters[i];
        const int index = statement.parameterIndex(p.placeholder);
        if (index > 0)
            bindValue(statement, index, values[i], p.type);
    }
}

} // namespace dao::detail
