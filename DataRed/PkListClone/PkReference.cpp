#include "DataRed/PkListClone/PkReference.h"

#include "common/Exception.h"

namespace PKFIT {

PkReference::PkReference(int32_t capacity) : m_capacity(capacity > 0 ? capacity : 0) {
    m_items.reserve(static_cast<size_t>(m_capacity));
}

void PkReference::Add(PkParam* param) {
    if (Count() == m_capacity) {
        m_capacity += m_capacity >= 5 ? m_capacity / 4 : 1;
        m_items.reserve(static_cast<size_t>(m_capacity));
    }
    m_items.push_back(param);
}

PkParam* PkReference::operator[](int32_t index) const {
    if (index < 0 || index >= Count())
        throw Exception("PkReference index out of range");
    return m_items[static_cast<size_t>(index)];
}

} // namespace PKFIT
