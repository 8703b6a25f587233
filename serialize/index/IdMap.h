// The index's maps from a row's key (a Long identifier) to the object of the tree that stands
// for the row: ordered by insertion, one element per identifier. Elements are links of the map's
// owner (ScanLifetime.h).
#pragma once

#include "platform/vb/Error.h"
#include "serialize/index/OpenTable.h"
#include "serialize/index/ScanLifetime.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace serialize::index {

template <typename I> class IdMap {
public:
    std::size_t size() const { return m_items.size(); }
    I* at(std::size_t position) const { return m_items[position].get(); }
    // Makes room for this many elements in all, so that adding them allocates nothing more.
    void reserve(std::size_t count) {
        m_items.reserve(count);
        if (!fits(count))
            rehash(count);
    }

    // The element of an identifier; null when there is none.
    I* find(int32_t id) const {
        if (m_slots.empty())
            return nullptr;
        const Slot& slot = m_slots[slotOf(id)];
        return slot.position ? at(slot.position - 1) : nullptr;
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
        if (!fits(m_items.size() + 1))
            rehash(m_items.size() + 1);
        Slot& slot = m_slots[slotOf(id)];
        if (slot.position)
            return false;
        m_items.emplace_back();
        try {
            m_items.back().set(owner, item);
        } catch (...) {
            m_items.pop_back();
            throw;
        }
        slot = Slot{id, static_cast<uint32_t>(m_items.size())};
        return true;
    }

private:
    // An identifier and its element's position + 1; position 0 marks a free slot.
    struct Slot {
        int32_t id = 0;
        uint32_t position = 0;
    };

    // Whether the table has room for this many elements (filled to three quarters at most).
    bool fits(std::size_t count) const { return openTable::fits(count, m_slots.size()); }
    // The slot that holds id, or the free slot where it goes (open addressing, probed in turn;
    // the table is never more than three quarters full).
    std::size_t slotOf(int32_t id) const {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t i = (uint64_t(uint32_t(id)) * 0x9E3779B97F4A7C15ull >> 32) & mask;
        while (m_slots[i].position && m_slots[i].id != id)
            i = (i + 1) & mask;
        return i;
    }

    // A table (of a power of two slots) with room for this many elements, holding those there
    // are.
    void rehash(std::size_t count) {
        std::vector<Slot> old(openTable::slotsFor(count, 16));
        old.swap(m_slots);
        for (const Slot& slot : old)
            if (slot.position)
                m_slots[slotOf(slot.id)] = slot;
    }

    std::vector<Link<I>> m_items;
    std::vector<Slot> m_slots;
};

} // namespace serialize::index
