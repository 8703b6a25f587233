#include "DataRed/numeric/AllocationRegistry.h"

#include <algorithm>
#include <new>

namespace numeric {

namespace {

// The slot array after growth: the old entries, then as many empty slots again (20 at first).
bool grow(std::vector<const void*>& slots) {
    const std::size_t newCapacity =
        slots.empty() ? AllocationRegistry::InitialSlots : slots.size() * 2;
    try {
        std::vector<const void*> bigger(newCapacity, nullptr);
        std::copy(slots.begin(), slots.end(), bigger.begin());
        slots.swap(bigger);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

} // namespace

bool AllocationRegistry::add(const void* block) {
    if (block == nullptr)
        return false;
    const std::lock_guard guard(m_lock);
    auto slot = std::find(m_slots.begin(), m_slots.end(), nullptr);
    if (slot == m_slots.end()) {
        const std::size_t firstNew = m_slots.size();
        if (!grow(m_slots))
            return false;
        slot = m_slots.begin() + static_cast<std::ptrdiff_t>(firstNew);
    }
    *slot = block;
    ++m_used;
    return true;
}

bool AllocationRegistry::remove(const void* block) {
    if (block == nullptr)
        return false;
    const std::lock_guard guard(m_lock);
    const auto slot = std::find(m_slots.begin(), m_slots.end(), block);
    if (slot == m_slots.end())
        return false;
    *slot = nullptr;
    --m_used;
    return true;
}

bool AllocationRegistry::contains(const void* block) const {
    if (block == nullptr)
        return false;
    const std::lock_guard guard(m_lock);
    return std::find(m_slots.begin(), m_slots.end(), block) != m_slots.end();
}

std::size_t AllocationRegistry::capacity() const {
    const std::lock_guard guard(m_lock);
    return m_slots.size();
}

std::size_t AllocationRegistry::size() const {
    const std::lock_guard guard(m_lock);
    return m_used;
}

} // namespace numeric
