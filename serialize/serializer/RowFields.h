// The fields of a recordset's current row, read by name: each name is found once for the
// recordset (once for every recordset of the same statement when the reader keeps the names),
// and a value is read in place, without a copy. For a loader that reads many rows of one
// recordset, or many recordsets of one statement, field by field, and a save that writes many
// rows of one cursor.
#pragma once

#include "platform/com/Variant.h"

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dao {
class Field;
class Recordset;
} // namespace dao

namespace serialize {

class RowFields {
public:
    // The positions of the names read, kept for the recordsets of one description.
    class Names {
    public:
        friend class RowFields;

    private:
        std::shared_ptr<const void> m_layout;
        // The names in the order they were first read, each with its field's position, and the
        // place of each name in that order, keyed by the name's address: the callers pass the
        // same literal for every row, mostly in the same order.
        std::vector<std::pair<const char*, std::size_t>> m_order;
        std::unordered_map<const char*, std::size_t> m_places;
    };

    explicit RowFields(dao::Recordset& recordset);
    // Finds the names through `names`, which outlives this reader and serves the next recordset
    // of the same description.
    RowFields(dao::Recordset& recordset, Names& names);
    RowFields(const RowFields&) = delete;
    RowFields& operator=(const RowFields&) = delete;

    dao::Recordset& recordset() const { return m_recordset; }
    // The field of the name (without regard to letter case), to write; the engine's error for a
    // missing item at every call with a name the recordset has not.
    dao::Field& field(const char* name);
    // The current row's value of the field of the name (without regard to letter case), as
    // Field::Value gives it; valid until the recordset moves. The engine's error for a missing
    // item at every read of a name the recordset has not.
    const com::Variant& value(const char* name);

private:
    dao::Recordset& m_recordset;
    Names m_own;
    Names& m_names;
    std::size_t m_next = 0; // the place of the name expected next
    // The fields asked for by field(), keyed by the name's address like the names read.
    std::unordered_map<const char*, std::shared_ptr<dao::Field>> m_fields;
};

} // namespace serialize
