// The numeric library's table of the blocks it has handed out and not yet released, so that its
// release routines free only blocks of its own. The table starts with 20 slots at the first
// registration and doubles whenever every slot is taken; it never shrinks.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace numeric {

class AllocationRegistry {
public:
    static constexpr std::size_t InitialSlots = 20;

    // Puts the address into the first empty slot, growing the table when it is full. False when
    // the table could not grow (the address is then not registered).
    bool add(const void* block);
    // Empties the address's slot. False when the address is null or not in the table.
    bool remove(const void* block);
    bool contains(const void* block) const;
    // Number of slots: 0 before the first registration.
    std::size_t capacity() const;
    // Number of slots in use.
    std::size_t size() const;

private:
    mutable std::mutex m_lock;
    std::vector<const void*> m_slots; // an empty slot holds nullptr
    std::size_t m_used = 0;
};

} // namespace numeric
