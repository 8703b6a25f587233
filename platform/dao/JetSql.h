// Translation of Jet SQL statement texts into SQLite statements, token by token: the PARAMETERS
// clause, [bracketed] names, "double-quoted" texts, #date# literals, True/False/Yes/No,
// DISTINCTROW, DELETE * FROM and DELETE t.* FROM t, UPDATE t SET t.f = ..., the operators "&",
// "Mod" and "\" (with Jet's precedence), IIf, Is Null and the functions Len, UCase, LCase, Mid
// and IsNull. Names that are no column of the statement's tables are its parameters, declared
// or not, and a declared name is a parameter wherever it stands unqualified; they become bound
// SQLite parameters (":p1", ...), so values never enter the text.
// An UPDATE over a join and a DELETE through a join are refused: their callers write the
// equivalent statement themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dao {

struct JetParameter {
    std::string name;
    int16_t type = 0;        // the declared type, 0 when undeclared
    std::string placeholder; // ":p1", ...
};

struct JetTranslation {
    enum class Kind { Select, Insert, Update, Delete };
    Kind kind = Kind::Select;
    std::string sql;                      // the SQLite statement
    std::vector<JetParameter> parameters; // declared ones first, then the others in text order

    // A SELECT from one table without grouping, DISTINCT or aggregates: its rows can be
    // changed through the table's row key.
    struct SingleTable {
        std::string table;      // as written, unquoted
        std::string qualifier;  // the alias or table name, as an SQLite identifier
        std::string selectList; // SQLite text of the output columns
        std::string from;       // SQLite text of the FROM source
        std::string rest;       // SQLite text after the FROM source (WHERE, ORDER BY, ...)
    };
    std::optional<SingleTable> singleTable;
};

// What the translator asks of the database. `unresolved` answers for an SQLite text whether
// every name in it resolves: nullopt when it prepares, else the unresolved column name SQLite
// reported (other failures throw). `columns` gives the column names of a table, nullopt when
// the database has none of that name. SQLite also resolves names that Jet does not (the row key
// as rowid, oid or _rowid_, an output column's alias in WHERE, GROUP BY, HAVING and ORDER BY):
// such a name is a column only when a table of the statement has a column of that name.
struct NameResolver {
    std::function<std::optional<std::string>(const std::string& sqliteText)> unresolved;
    std::function<std::optional<std::vector<std::string>>(const std::string& table)> columns;
};

// Translates a Jet statement. Errors are the engine's: syntax errors (3075), a PARAMETERS clause
// it cannot read (3139), a statement that is no SELECT, INSERT, UPDATE or DELETE (3129), text
// after the statement (3142), a join in a DELETE (3086) or UPDATE (3073), a qualified name its
// table lacks or a name that stays unresolved although marked as a parameter (3061).
JetTranslation translateJetSql(std::string_view jet, const NameResolver& resolve);

} // namespace dao
