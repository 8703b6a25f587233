// The layout of a project database at version 2.0.3, defined once: every table with its fields,
// types and settings, the keys, the relation TblDocDatasets, the version property and the stored
// queries (qryRawExperimentbyName, the older writer's qryMarkOld and qryRawMarkOld, the view's
// deletion of a raw experiment qryDelRawExperiment, and the document loaders' queries of datasets,
// groups, peaks, fit constraints and annotations, raw and reduced). The template database is made
// from it, and tests compare files with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dao {
class Database;
} // namespace dao

namespace serialize::schema {

// The size of the peak tables' XpsLine: room for line labels such as "Fe 2p3/2".
inline constexpr int32_t xpsLineSize = 32;

// No default, a number (Long fields), a Yes/No value, or a text.
using DefaultValue = std::variant<std::monostate, int32_t, bool, std::string>;

struct FieldDefinition {
    std::string name;
    int16_t type = 0; // the engine's type code
    int32_t size = 0; // Text only
    bool required = false;
    bool allowZeroLength = false; // Text and Memo only
    DefaultValue defaultValue{};
    std::string description{}; // the field's "Description"; none when empty
    bool autoNumber = false;   // the table's AutoNumber key, with the primary index "PrimaryKey"
};

struct IndexDefinition {
    std::string name;
    std::vector<std::string> fields;
    bool primary = false;
    bool unique = false;
};

struct TableDefinition {
    std::string name;
    std::vector<FieldDefinition> fields;
    std::vector<IndexDefinition> indexes{}; // besides the AutoNumber key's
};

struct RelationDefinition {
    std::string name;
    std::string table;
    std::string foreignTable;
    std::string field;
    std::string foreignField;
    int32_t attributes = 0;
};

struct QueryDefinition {
    std::string name;
    std::string sql;
};

struct ProjectSchema {
    std::vector<TableDefinition> tables;
    std::vector<RelationDefinition> relations;
    std::vector<QueryDefinition> queries;
    std::string version; // the value of NorvaneDataVersion
};

// The stored queries the document loaders read: the spectra of one project (pparm) and
// experiment (eparm), and the groups, peaks, fit constraints and annotations of spectra in use.
struct LoaderQueryNames {
    const char* spectra;
    const char* groups;
    const char* peaks;
    const char* constraints;
    const char* annotations;
};

inline constexpr LoaderQueryNames rawLoaderQueries{
    "qrytblrawdatasets", "qryRawCompGroups", "qrytblrawPeakList", "qrytblrawPeakFitconstraints",
    "qryRawDataSetAnnotations"};
inline constexpr LoaderQueryNames reducedLoaderQueries{"qrytbldatasets", "qryCompGroups",
                                                       "qrytblPeakList", "qrytblPeakFitconstraints",
                                                       "qryDataSetAnnotations"};

const ProjectSchema& projectSchema();

// The indexes of a spectrum table (RawDataSets when isRaw, else DataSets) that let opening a
// project and loading an experiment read the rows they need without the packed arrays.
std::vector<IndexDefinition> SpectrumIndexes(bool isRaw);
// The indexes of a table of groups, peaks, fit constraints or annotations by the row its rows
// belong to, so that loading a document reads its own rows and not the whole table; the spectrum
// tables' for those; none for another table.
std::vector<IndexDefinition> LookupIndexes(std::string_view table);
// The condition under which the upgrade trims a text field: its text has blanks at an end.
std::string UntrimmedCondition(const std::string& field);
// An index of the engine of a field over the rows of a table that meet a condition
// (dao::Database::KeepConditionIndex).
struct ConditionIndexDefinition {
    std::string name;
    std::string field;
    std::string condition;
};
// The condition indexes of a table: of the spectrum tables, the rows whose project or
// experiment name the upgrade would trim, so that opening a project asks each question of an
// index that holds no row instead of reading every name.
std::vector<ConditionIndexDefinition> ConditionIndexes(std::string_view table);
// The tables that have indexes of LookupIndexes.
inline constexpr const char* indexedTables[] = {
    "RawDataSets", "DataSets",    "CompositionGroups",  "RawCompositionGroups",
    "PeakList",    "RawPeakList", "PeakFitConstraints", "Annotations"};

// The tables that every project database holds, of any version: the documents, spectra and peak
// lists, raw and reduced, that a scan reads and upgrades.
inline constexpr const char* requiredProjectTables[] = {"RawtblDoc", "RawDataSets", "tblDoc",
                                                        "DataSets",  "RawPeakList", "PeakList"};
// Raises error 3078 for a database that lacks one of them, naming it: "The file '<path>' is not a
// project database: it has no table '<name>'."
void RequireProjectTables(dao::Database& db);

} // namespace serialize::schema
