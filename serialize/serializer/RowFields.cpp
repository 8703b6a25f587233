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
        m_names.m_order.clear();
        m_names.m_places.clear();
        m_names.m_layout = std::move(layout);
    }
}

dao::Field& RowFields::field(const char* name) {
    const auto found = m_fields.find(name);
    if (found != m_fields.end())
        return *found->second;
    // Looked up before it is kept, so that a missing name fails at every call.
    auto field = m_recordset.Fields()(name);
    return *m_fields.emplace(name, std::move(field)).first->second;
}

const com::Variant& RowFields::value(const char* name) {
    auto& order = m_names.m_order;
    if (m_next >= order.size() || order[m_next].first != name) {
        const auto found = m_names.m_places.find(name);
        if (found != m_names.m_places.end()) {
            m_next = found->second;
        } else {
            // Looked up before it is kept, so that a missing name fails at every read.
            const auto position =
                static_cast<std::size_t>(m_recordset.Fields()(name)->OrdinalPosition());
            m_next = order.size();
            order.emplace_back(name, position);
            m_names.m_places.emplace(name, m_next);
        }
    }
    return m_recordset.CurrentValue(order[m_next++].second);
}

} // namespace serialize
