#include "Viewer/ScofieldTable.h"

#include "platform/com/SafeArray.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"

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

} // namespace viewer
