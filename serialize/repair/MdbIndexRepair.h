// The upgrade and repair pass that the project index runs on a database before it reads it, and
// the merge of raw documents that share project and experiment. Each routine works on the tables
// of an open project database; the names of tables and fields are those of the project schema.
#pragma once

#include "serialize/repair/RawUnitValues.h"

#include <string>

namespace dao {
class Database;
class QueryDef;
class Recordset;
} // namespace dao

namespace MdbIndexRepair {

// The whole pass: document-table fields, peak-list line field, default and trimmed names, raw
// documents for loose raw spectra, analyses for loose analysis spectra, orphans deleted, the
// relation TblDocDatasets made again. Runs in one transaction (nested in the caller's, if any):
// the database is upgraded whole or left as it was.
void UpdateDb(dao::Database& db);
void UpdateDocTables(dao::Database& db);
void UpdatePeakList(dao::Database& db);

// Attaches the loose raw spectrum on the current row of rs to the raw document of ru, making the
// document first when ru.ID is 0 (ru.ID is then set). qryRawDoc is the raw-document query.
void FixUpRawTblDoc(dao::Database& db, dao::Recordset& rs, RawUnitValues& ru,
                    dao::QueryDef& qryRawDoc);

// Deletes the rows of foreignTable whose foreignField matches no primaryField of primaryTable.
// The names come from code, never from data; a name that is no plain identifier is refused.
void deleteOrphans(dao::Database& db, const std::string& primaryTable,
                   const std::string& foreignTable, const std::string& primaryField,
                   const std::string& foreignField);

// The statement that trims the blanks around table.[field] where there are any.
std::string TrimFieldSql(const std::string& table, const std::string& field);

// Folds raw documents of the same project and experiment into the first of them, in one
// transaction (nested in the caller's, if any).
void MergeDuplicateRawDocs(dao::Database& db);

// The steps of the pass and of the merge, for the index's own use and for tests.

// Makes one analysis under the raw document ru.ID for the loose analysis spectra that query (the
// loose-analysis-spectra query, parameters prj and exp) yields for ru's project and experiment;
// none when there are no such spectra.
void AttachAnalysisSpectra(dao::Database& db, dao::QueryDef& query, const RawUnitValues& ru);
// The statement that gives each peak the line of its composition group (Null when the group's
// line is Null or empty), of the raw tables or of the analysis tables.
std::string CopyGroupXpsLinesSql(bool isRaw);
// Runs CopyGroupXpsLinesSql; a failure leaves the peaks as they were and is not reported.
void CopyGroupXpsLines(dao::Database& db, bool isRaw);

// False when atEnd, else whether the current row's Project and Experiment equal the two texts,
// letter case included (a Null equals nothing).
bool SameProjectAndExperiment(bool atEnd, dao::Recordset& rs, const std::string& project,
                              const std::string& experiment);
// Moves the raw spectra and the analyses of raw document duplicate to raw document primary.
void MoveToPrimaryRawDoc(int32_t primary, int32_t duplicate, dao::QueryDef& moveSpectra,
                         dao::QueryDef& moveAnalyses);
// Renames analyses under primary whose names equal an earlier sibling's without regard to letter
// case; each new name ("DR" and the key, or a variant of it) differs from every sibling's.
// children is the children query (parameter parent).
void FixDuplicateAnalysisNames(int32_t primary, dao::QueryDef& children);

} // namespace MdbIndexRepair
