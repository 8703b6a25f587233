// The capture program's tables, defined once: the function templates (tblTemplate), the regions
// of depth-profile templates (tblDepthProfile), the recipe libraries (tblExperiment and
// tblExpList), the saved recipe copies (all columns of tblSavedExperiment and tblSavedExpList),
// the position tables (tblPositionTabls), the mark of a project database (tblDBDesc) and its scans
// (tblscan); and the program database's field layout of the recipe grid (tblGridLayout). A recipe
// row has twenty parameters: caption o<n>, value ov<n> and lock flag P<n> (s<n> in a template).
#pragma once

#include "serialize/schema/ProjectSchema.h"

#include <string>
#include <vector>

namespace dao {
class Database;
}

namespace capture::schema {

using serialize::schema::FieldDefinition;
using serialize::schema::TableDefinition;

inline constexpr int ParameterCount = 20;

inline constexpr const char* TemplateTable = "tblTemplate";
inline constexpr const char* DepthProfileTable = "tblDepthProfile";
inline constexpr const char* ExperimentTable = "tblExperiment";
inline constexpr const char* ExpListTable = "tblExpList";
inline constexpr const char* SavedExperimentTable = "tblSavedExperiment";
inline constexpr const char* SavedExpListTable = "tblSavedExpList";
inline constexpr const char* PositionTable = "tblPositionTabls";
inline constexpr const char* DbDescTable = "tblDBDesc";
inline constexpr const char* GridLayoutTable = "tblGridLayout";
inline constexpr const char* ScanTable = "tblscan";

// The name of parameter field n of a prefix ("o", "ov", "P", "s"): "ov3".
std::string ParameterField(const char* prefix, int n);

// The tables a project database holds for the capture program, in the order they are made.
const std::vector<TableDefinition>& ProjectTables();
// The recipe tables of the program database and of aquick.mdb (tblExperiment, tblExpList).
const std::vector<TableDefinition>& RecipeTables();
// The program database's layout table of the recipe grid.
const TableDefinition& GridLayoutTableDefinition();

// Adds to a project database what it lacks of the capture's tables: a missing table whole, and
// the columns of the saved copies' and the depth-profile regions' tables that an older layout
// lacks. One transaction; true when
// something was added. Errors reach the caller, the database left as it was.
bool AddCaptureTables(dao::Database& db);

} // namespace capture::schema
