#include "capture/recipe/Fprop.h"

#include "platform/vb/Error.h"

namespace capture::recipe {

void CellFields::Add(const Fprop& prop) {
    const std::string key = Key(prop.Row, prop.Col);
    if (m_index.count(key))
        throw vb::Error(vb::errKeyAlreadyAssociated);
    m_index.emplace(key, m_items.size());
    m_items.push_back(prop);
}

std::optional<Fprop> CellFields::Find(int32_t row, int32_t col) const {
    const auto found = m_index.find(Key(row, col));
    if (found == m_index.end())
        return std::nullopt;
    return m_items[found->second];
}

void CellFields::reindex() {
    m_index.clear();
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_index.emplace(Key(m_items[i].Row, m_items[i].Col), i);
}

} // namespace capture::recipe
