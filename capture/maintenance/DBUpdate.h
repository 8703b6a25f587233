// The upgrade that the capture program runs on every project database it loads: the capture's own
// tables where they are missing, the display offset and scale, the source energy and sensitivity
// exponent of every spectrum and the cross-section of every peak, the stage unit fields of the
// templates and the default position-table template, names trimmed of outer blanks, and the
// eight-column layout of region templates and recipe rows. The template database "VezoTemplate.mdb"
// of the program folder is never written (the program folder is read-only while the program runs):
// a database made from it is upgraded when it is loaded. Each step is done as far as the database's
// tables allow: a failure ends the step it happens in, and the upgrade goes on with the next. The
// version property of the project database model is neither read nor written.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace dao {
class Database;
class Recordset;
class TableDef;
} // namespace dao

namespace DBUpdate {

inline constexpr const char* TemplateDatabaseName = "VezoTemplate.mdb";

// True when the project database could be opened (whatever the steps then did), false when not.
bool UpgradeProjectDatabase(const std::string& path, const std::filesystem::path& programFolder);

// The steps; each raises at its first failure.
void UpgradePositionTables(dao::Database& db);
void TrimNameColumns(dao::Database& db);
std::string TrimColumnSql(const std::string& table, const std::string& column);
// Gives a text field at least size characters (its values kept) and the default, in one
// transaction; a missing field raises.
void WidenTextField(dao::Database& db, dao::TableDef& table, const std::string& field, int32_t size,
                    const std::string& defaultText);
void RepairTemplateLayouts(dao::Database& db);
void RepairLayoutsOfTable(const std::string& table, const std::string& typeColumn,
                          dao::Database& db);
std::string MakeTypeQuery(const std::string& table, const std::string& typeColumn);
// The layouts of the rows of a recordset; lockPrefix names its lock flags ("s" in templates,
// "P" in recipe rows).
void SetScannedLayout(dao::Recordset& rs);
void SetUnscannedLayout(dao::Recordset& rs, const char* lockPrefix);

// Adds a field group (YOffset and YScale, or SrcEnergy and SenFactorExp with the peak table's
// CrossSec) to a spectrum table that lacks its probe field, and writes the group's values into
// its rows; true when the group was added.
bool CheckFieldGroup(dao::Database& db, const std::string& spectra, const std::string& probe);

} // namespace DBUpdate
