#include "serialize/serializer/RowFields.h"

#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"

namespace serialize {

RowFields::RowFields(dao::Recordset& recordset)
    : m_recordset(recordset), m_fields(recordset.Fields()) {}

dao::Field& RowFields::field(const char* name) {
    const auto found = m_found.find(name);
    if (found != m_found.end())
        return *found->second;
    // Looked up before it is kept, so that a missing name fails at every read.
    auto field = m_fields(name);
    return *m_found.emplace(name, std::move(field)).first->second;
}

const com::Variant& RowFields::value(const char* name) {
    return field(name).CurrentValue();
}

} // namespace serialize
