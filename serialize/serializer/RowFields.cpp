#include "serialize/serializer/RowFields.h"

#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"

namespace serialize {

RowFields::RowFields(dao::Recordset& recordset) : m_recordset(recordset), m_names(m_own) {
    m_own.m_layout = recordset.Layout();
}

RowFields::RowFields(dao::Recordset& recordset, Names& names)
    : m_recordset(recordset), m_names(names) {
    auto layout = recordset.Layout();
    if (m_names.m_layout != layout) {
        m_names.m_positions.clear();
        m_names.m_layout = std::move(layout);
    }
}

const com::Variant& RowFields::value(const char* name) {
    auto found = m_names.m_positions.find(name);
    if (found == m_names.m_positions.end()) {
        // Looked up before it is kept, so that a missing name fails at every read.
        const auto position =
            static_cast<std::size_t>(m_recordset.Fields()(name)->OrdinalPosition());
        found = m_names.m_positions.emplace(name, position).first;
    }
    return m_recordset.CurrentValue(found->second);
}

} // namespace serialize
