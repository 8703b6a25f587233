// A recordset: the rows of a table (table type, dbOpenTable, with dbAppendOnly only to add rows),
// of a query as an updatable dynaset (a SELECT from one table) or read-only (joins, snapshots).
// Its rows are fixed when it opens, so changing a row so that it no longer meets the query's
// condition neither drops it nor skips the next one; a row's values are read again from the
// table when the position lands on it. AddNew gives the new row's AutoNumber key at once,
// before Update. Clones share the rows and take their own position through Bookmark.
#pragma once

#include "platform/com/Variant.h"
#include "platform/dao/Collection.h"
#include "platform/dao/Field.h"
#include "platform/dao/JetSql.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace dao {

namespace detail {
class Connection;
class Criterion;
struct Cursor;
} // namespace detail

struct Bookmark {
    uint64_t set = 0;
    std::size_t row = 0;
    friend bool operator==(const Bookmark&, const Bookmark&) = default;
};

class Recordset {
public:
    // Opened by Database and QueryDef.
    static std::shared_ptr<Recordset> openTable(std::shared_ptr<detail::Connection> connection,
                                                const std::string& table, int32_t type,
                                                int32_t options);
    static std::shared_ptr<Recordset> openQuery(std::shared_ptr<detail::Connection> connection,
                                                const std::string& name,
                                                const JetTranslation& translation,
                                                const std::vector<com::Variant>& values,
                                                int32_t type, int32_t options);

    bool Eof() const; // EOF: after the last row
    bool Bof() const; // BOF: before the first row
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    // Table type: the rows of the table. Dynaset and snapshot: the rows visited so far, as the
    // engine counts them (0 for an empty recordset, at least 1 otherwise).
    int32_t RecordCount() const;
    dao::Fields Fields();
    // For a reader of many rows by field: the current row's value of the field at a position
    // (its OrdinalPosition), as that field's CurrentValue gives it, and the description of the
    // columns, which every opening of the same statement shares while its tables stand as they
    // were (a field's position holds for every recordset of the same description).
    const com::Variant& CurrentValue(std::size_t position) const;
    std::shared_ptr<const void> Layout() const;

    // The first, last, next or previous row (from the current one) that meets a Jet expression
    // over the recordset's columns: "DatasetID = 12", "[project name] = 'O''Hara' And cycle > 0";
    // texts compare without regard to case. The position moves to that row; when none meets it,
    // NoMatch is true and the position stays. Rows are tested as they were last read, and the
    // row found is read again and tested once more. Not for table-type recordsets (3251).
    void FindFirst(const std::string& criteria);
    void FindLast(const std::string& criteria);
    void FindNext(const std::string& criteria);
    void FindPrevious(const std::string& criteria);
    // Whether the last Find found no row; false until a Find ran.
    bool NoMatch() const;

    void AddNew();
    void Edit();
    void Update();
    void CancelUpdate();
    void Delete();
    void Close();

    std::shared_ptr<Recordset> Clone();
    dao::Bookmark Bookmark() const;
    void SetBookmark(const dao::Bookmark& bookmark);
    // The row added or changed last through this recordset.
    dao::Bookmark LastModified() const;

    const std::string& Name() const;
    int32_t Type() const;
    bool Updatable() const;
    int32_t EditMode() const;

    explicit Recordset(std::shared_ptr<detail::Cursor> cursor);

private:
    void land(std::ptrdiff_t position);
    void find(const std::string& criteria, std::ptrdiff_t start, std::ptrdiff_t step);
    void checkCurrent() const;
    void discardEdit();
    int64_t reserveKey();
    int64_t nextOfReserved();
    void insertBuffer();
    void updateBuffer();

    std::shared_ptr<detail::Cursor> m_cursor;
    std::shared_ptr<std::vector<std::shared_ptr<Field>>> m_fields; // each made when first asked for
    dao::Bookmark m_lastModified;
    std::shared_ptr<detail::Criterion> m_criterion; // the last Find's, kept for the next
    bool m_noMatch = false;
};

} // namespace dao
