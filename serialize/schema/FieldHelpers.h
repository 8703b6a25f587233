// The additions that bring a project database to the current layout on the fly, in MdbUtils: a
// field appended with all its settings, a field added only when missing, a relation made
// anew, and UpgradeSpectrumTables, which gives both spectrum tables their newer fields and
// creates the saved-position table. Each addition is made only when it is missing.
#pragma once

#include "platform/com/Variant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dao {
class Database;
class TableDef;
} // namespace dao

namespace MdbUtils {

// The number of the errors the library raises itself.
inline constexpr int32_t errSerialize = 6666;
// The attributes of the relation TblDocDatasets: cascade updates and deletes, left join.
inline constexpr int32_t relationAttributes = 16781568;

// Creates the field with its settings and appends it; a non-empty description becomes the
// field's "Description" property. Errors reach the caller.
void AppendField(dao::TableDef& table, const std::string& name, int16_t type,
                 const std::string& description, int32_t size, bool required, bool allowZeroLength,
                 const std::optional<com::Variant>& defaultValue = std::nullopt);
// False when the table has the field already (its settings are not compared). A failure raises
// error 6666 "Error adding <name> Field to <table> table: <engine's text>".
bool AddFieldIfMissing(dao::TableDef& table, const std::string& name, int16_t type,
                       const std::string& description, int32_t size, bool required,
                       const std::optional<com::Variant>& defaultValue, bool allowZeroLength);
// The names of the table's fields or of its indexes, read from the file once, for the checks of
// one step; and whether such a list holds a name, compared without regard to letter case.
std::vector<std::string> FieldNames(dao::TableDef& table);
std::vector<std::string> IndexNames(dao::TableDef& table);
bool HasName(const std::vector<std::string>& names, std::string_view name);
// Drops a relation of that name when there is one and makes it again.
void CreateRelationOf(dao::Database& db, const std::string& name, const std::string& table,
                      const std::string& foreignTable, const std::string& field,
                      const std::string& foreignField);

bool UpgradeSpectrumTables(dao::Database& db);
// Gives each table of indexedTables the indexes of a new database (LookupIndexes) that it lacks,
// where the table has every field of the index; the file changes once, when they are made. Never
// fails its caller: a table that is missing or whose index cannot be made goes without (and
// the result is false).
bool AddLookupIndexes(dao::Database& db);
void AddBeShiftFields(dao::Database& db);
std::string BeShiftDefaultSql(bool isRaw);
// Runs BeShiftDefaultSql where a charge shift is Null. A database that can be written and holds
// no Null charge shift is left without the statement: the question is asked of an index, the
// rows are not read.
void SetNullChargeShifts(dao::Database& db, bool isRaw);
// Executes the action statement when the SELECT rows (its rows, as a constant column) yields a
// row, or when the database is opened read-only (which refuses it): a statement that would change
// nothing is not run.
void ExecuteWhereRows(dao::Database& db, const std::string& statement, const std::string& rows);
// Whether the SELECT (no parameters) yields a row, learnt from its first row alone, without a
// recordset. A constant column (SELECT 1 FROM ...) spares the reading of the table's fields.
bool YieldsRow(dao::Database& db, const std::string& sql);
void AddSpectrumFlagFields(dao::Database& db);
// Gives the table a Memo field XRayType. A field of another type is replaced in one transaction
// that keeps its values; a failure raises error 6666 and leaves the table as it was.
void EnsureXRayTypeMemo(dao::Database& db, dao::TableDef& table);
bool CreateSavedPositionsTable(dao::Database& db);

} // namespace MdbUtils
