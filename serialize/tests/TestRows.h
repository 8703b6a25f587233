// Helpers of the library's tests: the rows of a query as texts, and packed counts as the
// reduction server's spectra take them.
#pragma once

#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"
#include "platform/dao/Dao.h"

#include <string>
#include <vector>

namespace serializetest {

// Rows of a query, each as its columns' texts joined by "|"; Null reads "null".
inline std::vector<std::string> rowsOf(dao::Database& db, const std::string& sql) {
    std::vector<std::string> out;
    const auto rs = db.OpenRecordset(sql, dao::dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext()) {
        std::string row;
        auto fields = rs->Fields();
        for (int32_t i = 0; i < fields.Count(); ++i) {
            const com::Variant v = fields(i)->Value();
            row += (i ? "|" : "") + (v.isNull() ? std::string("null") : v.toString());
        }
        out.push_back(row);
    }
    return out;
}

// A one-dimensional array of counts.
inline com::Variant counts(std::vector<LONG> values) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, ULONG(values.size()));
    for (LONG i = 0; i < LONG(values.size()); ++i)
        SafeArrayPutElement(array, &i, &values[std::size_t(i)]);
    return com::Variant::fromArray(array);
}

} // namespace serializetest
