#include "platform/dao/Parameter.h"

#include "platform/dao/QueryDef.h"

#include <utility>

namespace dao {

Parameter::Parameter(std::shared_ptr<QueryDef> query, std::size_t index)
    : m_query(std::move(query)), m_index(index) {}

const std::string& Parameter::Name() const {
    return m_query->translation().parameters[m_index].name;
}
int16_t Parameter::Type() const {
    return m_query->translation().parameters[m_index].type;
}
com::Variant Parameter::Value() const {
    return m_query->value(m_index);
}
void Parameter::SetValue(const VARIANT& value) {
    m_query->setValue(m_index, value);
}

} // namespace dao
