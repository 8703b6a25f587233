// Snapshots of the position tables of a project database and their restore: what the position
// table editor takes when it opens and brings back when the operator cancels. A snapshot holds
// the rows of a query, field by field, at most 32767 of them (its row count is a 16-bit number).
// A restore brings every snapshot row back as it was, with its own key, and removes the rows made
// since the snapshot; it never removes a row it cannot bring back, and it runs in one transaction,
// so a failure leaves the database as it was before the restore.
#pragma once

#include "platform/com/Variant.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dao {
class Database;
}

namespace capture::stage {

struct Snapshot {
    std::vector<std::string> fields;             // the query's field names, in its order
    std::vector<std::vector<com::Variant>> rows; // one entry per row, values in field order
    bool complete = true;                        // every row the query counted was read
    int32_t largestKey = 0;                      // the largest ID of the table when taken

    // The value of a row's field by name (compared without case); Empty when there is none.
    com::Variant value(std::size_t row, const std::string& field) const;
};

namespace PosTblUtilities {

inline constexpr int32_t SnapshotRowLimit = 32767;
inline constexpr const char* ShortSnapshotMessage =
    "The number of rows recovered was less then the Number of Database Records.  The cancel "
    "function may not fully restore the database.";

// The rows of the capture query of that name (CaptureQueries.h). A query that counts more rows
// than the limit keeps the first ones, shows the short-snapshot message and is marked incomplete.
Snapshot RecoverPositionRows(dao::Database& db, const std::string& query,
                             int32_t limit = SnapshotRowLimit);
// Deletes every row that the capture query returns.
void DeleteQueryRows(dao::Database& db, const std::string& query);

// The snapshots behind the position table editor's Cancel: all position rows and all headers.
Snapshot PositionRows(dao::Database& db, int32_t limit = SnapshotRowLimit);
Snapshot PositionHeaders(dao::Database& db, int32_t limit = SnapshotRowLimit);
// The restore of both, in one transaction.
void RestoreHeaderRows(dao::Database& db, const Snapshot& headers);
void RestorePositionRows(dao::Database& db, const Snapshot& positions);
void RestoreAll(dao::Database& db, const Snapshot& headers, const Snapshot& positions);

} // namespace PosTblUtilities

} // namespace capture::stage
