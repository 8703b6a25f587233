// The fit variables of a fit manager: a growable array of engine parameters (not owned), in the
// order of the point vectors of the simplex.
#pragma once

#include <cstdint>
#include <vector>

namespace PKFIT {

class PkParam;

class PkReference {
public:
    explicit PkReference(int32_t capacity = 0);

    // Appends param. A full array grows by capacity / 4 when the capacity is 5 or more, else by 1.
    void Add(PkParam* param);
    // The item at index (0-based); out of range raises Exception "PkReference index out of range".
    PkParam* operator[](int32_t index) const;

    int32_t Count() const { return static_cast<int32_t>(m_items.size()); }
    int32_t Capacity() const { return m_capacity; }
    // The items in order, unchecked (the fit's hot path).
    PkParam* const* Items() const { return m_items.data(); }

private:
    int32_t m_capacity;
    std::vector<PkParam*> m_items;
};

} // namespace PKFIT
