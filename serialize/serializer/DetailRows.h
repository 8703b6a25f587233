// The rows of one of the loader's detail tables (annotations, groups, peaks, constraints) for one
// parent: those of a recordset opened for that parent alone, or that parent's rows of a Batch,
// a recordset read once with the rows of every parent of a document, ordered by parent and then
// by key (the order of the recordset of one parent).
#pragma once

#include "platform/dao/Recordset.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace serialize {

class DetailRows {
public:
    class Batch {
    public:
        // Reads every row of the recordset; `parentField` names the column of each row's parent.
        Batch(std::shared_ptr<dao::Recordset> recordset, const char* parentField);

    private:
        friend class DetailRows;
        std::shared_ptr<dao::Recordset> m_recordset;
        std::unordered_map<int32_t, std::vector<dao::Bookmark>> m_rows; // by parent, in order
    };

    // Every row of a recordset opened for the parent.
    explicit DetailRows(std::shared_ptr<dao::Recordset> recordset);
    // The parent's rows of the batch.
    DetailRows(const Batch& batch, int32_t parent);

    // Moves to the next row, the first at the first call; false after the last.
    bool next();
    dao::Recordset& recordset() const { return *m_recordset; }

private:
    std::shared_ptr<dao::Recordset> m_recordset;
    const std::vector<dao::Bookmark>* m_bookmarks = nullptr; // none: every row of the recordset
    std::size_t m_next = 0;
    bool m_started = false;
};

} // namespace serialize
