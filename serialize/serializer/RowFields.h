// The fields of a recordset's current row, read by name: each name is found once for the
// recordset, and a value is read in place, without a copy. For a loader that reads many rows of
// one recordset field by field, and a save that writes many rows of one cursor.
#pragma once

#include "platform/com/Variant.h"
#include "platform/dao/Collection.h"

#include <memory>
#include <unordered_map>

namespace dao {
class Field;
class Recordset;
} // namespace dao

namespace serialize {

class RowFields {
public:
    explicit RowFields(dao::Recordset& recordset);

    dao::Recordset& recordset() const { return m_recordset; }
    // The field of the name (without regard to letter case); the engine's error for a missing
    // item where the recordset has none.
    dao::Field& field(const char* name);
    // The current row's value of the field, as Field::Value gives it; valid until the recordset
    // moves.
    const com::Variant& value(const char* name);

private:
    dao::Recordset& m_recordset;
    dao::Fields m_fields;
    // Keyed by the name's address: the callers pass the same literal for every row.
    std::unordered_map<const char*, std::shared_ptr<dao::Field>> m_found;
};

} // namespace serialize
