// Jet statements against one connection: translation with SQLite resolving the names, and the
// binding of parameter values.
#pragma once

#include "platform/com/Variant.h"
#include "platform/dao/JetSql.h"

#include <string>
#include <string_view>
#include <vector>

namespace dao::detail {

class Connection;
class Statement;

JetTranslation translate(Connection& connection, std::string_view jet);

// An UPDATE or DELETE with a condition as it is run: its rows chosen by their row keys,
// "... WHERE rowid IN (SELECT rowid FROM <table> WHERE <condition>)", the same rows and the same
// changes as the translation's text. For the rows of its own table an UPDATE or DELETE reads the
// table, every row whole up to the last column it needs (the columns behind a packed array only
// through the array's pages), where SQLite answers the SELECT from an index that holds every
// column the condition reads. Any other statement, and one on a table with a column named rowid,
// is run as translated.
//   probe: for the row-key form, "SELECT EXISTS (SELECT rowid FROM <table> WHERE <condition>)",
//   which tells whether the statement would change any row at all; empty otherwise.
struct ExecutedSql {
    std::string sql;
    std::string probe;
};
ExecutedSql executedSql(Connection& connection, const JetTranslation& translation);

// The text of the row-key form of a translated UPDATE or DELETE (tokens apart by blanks, texts
// in single and names in double quotes); empty when it has no condition, or has something after
// it.
std::string rowKeyForm(std::string_view sqlite);
// The probe of the same statement; empty where rowKeyForm is.
std::string rowsProbe(std::string_view sqlite);

// Whether the statement's condition selects no row, by its probe with the parameter values
// bound: such a statement would change nothing, and is neither compiled (with the triggers of
// its table, the costly part) nor run. False without a probe and on a read-only database,
// which refuses the statement whatever it would change.
bool selectsNoRow(Connection& connection, const ExecutedSql& executed,
                  const JetTranslation& translation, const std::vector<com::Variant>& values);

// Binds the values of the translation's parameters (in the order of its list) where the
// statement uses them.
void bindParameters(Statement& statement, const JetTranslation& translation,
                    const std::vector<com::Variant>& values);

} // namespace dao::detail
