// The index's maps from a row's key (a Long identifier) to the object of the tree that stands
// for the row: ordered by insertion, one element per identifier. Elements are links of the map's
// owner (ScanLifetime.h).
#pragma once

#include "platform/vb/Error.h"
#include "serialize/index/ScanLifetime.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace serialize::index {

template <typename I> class IdMap {
public:
    std::size_t size() const { return m_items.size(); }
    I* at(std::size_t position) const { return m_items[position].get(); }

    // The element of an identifier; null when there is none.
    I* find(int32_t id) const {
        const auto found = m_positions.find(id);
        return found == m_positions.end() ? nullptr : at(found->second);
    }

    // Adds item under id; vb::Error 457 when the identifier is taken.
    template <typename T>
    requires std::is_convertible_v<T*, I*>
    void add(IndexObject& owner, T* item, int32_t id) {
        if (!addIfAbsent(owner, item, id))
            throw vb::Error(vb::errKeyAlreadyAssociated);
    }

    // Adds item under id when no element has it, and returns true; otherwise false (the first
    // element of an identifier stays).
    template <typename T>
    requires std::is_convertible_v<T*, I*>
    bool addIfAbsent(IndexObject& owner, T* item, int32_t id) {
        const auto [found, inserted] = m_positions.try_emplace(id, m_items.size());
        if (!inserted)
            return false;
        try {
            m_items.emplace_back();
        } catch (...) {
            m_positions.erase(found);
            throw;
        }
        m_items.back().set(owner, item);
        return true;
    }

private:
    std::vector<Link<I>> m_items;
    std::unordered_map<int32_t, std::size_t> m_positions;
};

} // namespace serialize::index
