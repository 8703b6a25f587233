#include "capture/stage/PosTblUtilities.h"

#include "capture/schema/CaptureLayout.h"
#include "capture/schema/CaptureQueries.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

#include <algorithm>
#include <set>

namespace capture::stage {

namespace {

using capture::schema::OpenQuery;
using capture::schema::RunQuery;

constexpr const char* PositionType = "PT M";

// The fields a restore writes back into a position row, beside its key.
constexpr const char* positionFields[] = {"position", "Recipe", "tableName", "Sort",
                                          "X",        "Y",      "Z",         "R"};
// And into a header.
constexpr const char* headerFields[] = {"templateName", "default", "CreateDate", "Xms",
                                        "Yms",          "Zms",     "Rms"};

int32_t keyOf(const VARIANT& value) {
    return value.vt == VT_EMPTY || value.vt == VT_NULL ? 0 : vb::CLng(value);
}

// The largest ID of the rows of a table that pass the test.
template <typename Test> int32_t largestKey(dao::Database& db, const char* table, Test&& keep) {
    auto rs = db.OpenRecordset(table, dao::dbOpenTable);
    int32_t largest = 0;
    for (; !rs->Eof(); rs->MoveNext())
        if (keep(*rs))
            largest = std::max(largest, keyOf(rs->Fields()("ID")->Value()));
    return largest;
}

bool isHeader(dao::Recordset& rs) {
    return com::equalsNoCase(capture::schema::TextOf(rs.Fields()("TemplateType")->Value()),
                             PositionType);
}

// Rows in the snapshot by their key.
std::map<int32_t, std::size_t> rowsByKey(const Snapshot& snapshot) {
    std::map<int32_t, std::size_t> rows;
    for (std::size_t i = 0; i < snapshot.rows.size(); ++i)
        rows.emplace(keyOf(snapshot.value(i, "ID")), i);
    return rows;
}

// Brings the rows of a table that the test selects back to the snapshot: rows of the snapshot
// are rewritten, rows made after it deleted, rows it missed kept; then the snapshot rows that are
// gone are added again with their keys by the insert.
template <typename Test, typename Insert>
void restoreTable(dao::Database& db, const char* table, const Snapshot& snapshot,
                  const std::vector<const char*>& fields, Test&& keep, Insert&& insert) {
    const std::map<int32_t, std::size_t> wanted = rowsByKey(snapshot);
    std::set<int32_t> present;
    auto rs = db.OpenRecordset(table, dao::dbOpenTable);
    for (; !rs->Eof(); rs->MoveNext()) {
        if (!keep(*rs))
            continue;
        const int32_t key = keyOf(rs->Fields()("ID")->Value());
        const auto found = wanted.find(key);
        if (found != wanted.end()) {
            rs->Edit();
            for (const char* field : fields)
                rs->Fields()(field)->SetValue(snapshot.value(found->second, field));
            rs->Update();
            present.insert(key);
        } else if (key > snapshot.largestKey) {
            rs->Delete();
        }
    }
    for (const auto& [key, row] : wanted)
        if (!present.count(key))
            insert(row);
}

} // namespace

com::Variant Snapshot::value(std::size_t row, const std::string& field) const {
    for (std::size_t f = 0; f < fields.size(); ++f)
        if (com::equalsNoCase(fields[f], field))
            return rows[row][f];
    return {};
}

namespace PosTblUtilities {

Snapshot RecoverPositionRows(dao::Database& db, const std::string& query, int32_t limit) {
    Snapshot snapshot;
    auto rs = OpenQuery(db, query, {}, dao::dbOpenSnapshot);
    for (int32_t i = 0; i < rs->Fields().Count(); ++i)
        snapshot.fields.push_back(rs->Fields()(i)->Name());
    int32_t count = 0;
    if (!rs->Eof()) {
        rs->MoveLast();
        rs->MoveFirst();
        count = rs->RecordCount();
    }
    for (; !rs->Eof() && int32_t(snapshot.rows.size()) < std::min(count, limit); rs->MoveNext()) {
        std::vector<com::Variant> values;
        for (int32_t i = 0; i < rs->Fields().Count(); ++i)
            values.push_back(rs->Fields()(i)->Value());
        snapshot.rows.push_back(std::move(values));
    }
    rs->Close();
    if (int32_t(snapshot.rows.size()) < count) {
        snapshot.complete = false;
        MsgBox(ShortSnapshotMessage);
    }
    return snapshot;
}

void DeleteQueryRows(dao::Database& db, const std::string& query) {
    auto rs = OpenQuery(db, query);
    for (; !rs->Eof(); rs->MoveNext())
        rs->Delete();
}

Snapshot PositionRows(dao::Database& db, int32_t limit) {
    Snapshot snapshot = RecoverPositionRows(db, "qryAllPositionRows", limit);
    snapshot.largestKey =
        largestKey(db, capture::schema::PositionTable, [](dao::Recordset&) { return true; });
    return snapshot;
}

Snapshot PositionHeaders(dao::Database& db, int32_t limit) {
    Snapshot snapshot = RecoverPositionRows(db, "qryPositionHeaders", limit);
    snapshot.largestKey = largestKey(db, capture::schema::TemplateTable, isHeader);
    return snapshot;
}

void RestoreHeaderRows(dao::Database& db, const Snapshot& headers) {
    dao::inTransaction(db, [&] {
        restoreTable(db, capture::schema::TemplateTable, headers,
                     std::vector<const char*>(std::begin(headerFields), std::end(headerFields)),
                     isHeader, [&](std::size_t row) {
                         const auto v = [&](const char* field) {
                             return headers.value(row, field);
                         };
                         RunQuery(db, "qryRestorePositionHeader",
                                  {{"pid", v("ID")},
                                   {"pname", v("templateName")},
                                   {"pdefault", com::Variant(vb::CBool(v("default")))},
                                   {"pdate", v("CreateDate")},
                                   {"pxms", v("Xms")},
                                   {"pyms", v("Yms")},
                                   {"pzms", v("Zms")},
                                   {"prms", v("Rms")}});
                     });
    });
}

void RestorePositionRows(dao::Database& db, const Snapshot& positions) {
    dao::inTransaction(db, [&] {
        restoreTable(
            db, capture::schema::PositionTable, positions,
            std::vector<const char*>(std::begin(positionFields), std::end(positionFields)),
            [](dao::Recordset&) { return true; },
            [&](std::size_t row) {
                const auto v = [&](const char* field) { return positions.value(row, field); };
                RunQuery(db, "qryRestorePositionRow",
                         {{"pid", v("ID")},
                          {"pposition", v("position")},
                          {"precipe", v("Recipe")},
                          {"ptable", v("tableName")},
                          {"psort", v("Sort")},
                          {"px", v("X")},
                          {"py", v("Y")},
                          {"pz", v("Z")},
                          {"pr", v("R")}});
            });
    });
}

void RestoreAll(dao::Database& db, const Snapshot& headers, const Snapshot& positions) {
    dao::inTransaction(db, [&] {
        RestoreHeaderRows(db, headers);
        RestorePositionRows(db, positions);
    });
}

} // namespace PosTblUtilities

} // namespace capture::stage
