#include "Viewer/store/ScofieldTable.h"

#include "platform/com/Error.h"
#include "platform/com/SafeArray.h"
#include "platform/com/VariantArrays.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/vb/Error.h"

#include <array>
#include <vector>

namespace viewer {

com::Variant LoadScofieldTable(dao::Database& db) {
    const auto rs = db.OpenRecordset(ScofieldQuery);
    rs->MoveLast(); // the record count is complete; an empty table fails here
    rs->MoveFirst();
    const auto fields = rs->Fields().Items();
    std::vector<std::vector<com::Variant>> rows;
    for (; !rs->Eof(); rs->MoveNext()) {
        std::vector<com::Variant> row;
        row.reserve(fields.size());
        for (const auto& field : fields)
            row.push_back(field->Value());
        rows.push_back(std::move(row));
    }
    const SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(fields.size()), 0},
                                      {static_cast<ULONG>(rows.size()), 0}};
    SAFEARRAY* table = SafeArrayCreate(VT_VARIANT, 2, bounds);
    com::Variant result = com::Variant::fromArray(table);
    for (LONG r = 0; r < static_cast<LONG>(rows.size()); ++r)
        for (LONG f = 0; f < static_cast<LONG>(fields.size()); ++f) {
            const LONG at[2] = {f, r};
            SafeArrayPutElement(table, at, &rows[r][f]);
        }
    return result;
}

ScofieldRows::ScofieldRows(const VARIANT& table) : m_rows(com::arrayOf(table)) {
    if (!m_rows || SafeArrayGetDim(m_rows) != 2)
        throw vb::Error(vb::errTypeMismatch);
    LONG first = 0;
    LONG last = -1;
    com::check(SafeArrayGetLBound(m_rows, 2, &first));
    com::check(SafeArrayGetUBound(m_rows, 2, &last));
    m_first = first;
    m_last = last;
}

com::Variant ScofieldRows::cell(int32_t column, int32_t row) const {
    const std::array<LONG, 2> at{column, row};
    com::Variant value;
    com::check(SafeArrayGetElement(m_rows, at.data(), value.out()));
    return value;
}

} // namespace viewer
