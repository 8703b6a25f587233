// The record that ties a cell of the recipe grid to a field of a recipe row (Fprop), and the
// collection of them keyed "R" + row + "C" + column (CellFields), in the order they were added.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace capture::recipe {

struct Fprop {
    int16_t Bnd = 0;
    int16_t Row = 0;
    int16_t Col = 0;
    int16_t Enabled = 0; // True = -1
    int16_t Locked = 0;
    std::string BndFieldName;
    std::string Tag;
    int16_t RW = 0;
    int16_t RSFtype = 0;
    int16_t XFtype = 0;
    int16_t LineNum = 0;
    int32_t RSCntID = 0;
};

class CellFields {
public:
    static std::string Key(int32_t row, int32_t col) {
        return "R" + std::to_string(row) + "C" + std::to_string(col);
    }
    // Adds under the cell's key; a second record for one cell raises error 457.
    void Add(const Fprop& prop);
    std::optional<Fprop> Find(int32_t row, int32_t col) const;
    bool Contains(int32_t row, int32_t col) const { return Find(row, col).has_value(); }
    // Removes, walking from the last to the first, every record for which the test holds.
    template <typename F> void RemoveIf(F&& test) {
        for (std::size_t i = m_items.size(); i-- > 0;)
            if (test(m_items[i]))
                m_items.erase(m_items.begin() + std::ptrdiff_t(i));
        reindex();
    }
    std::size_t Count() const { return m_items.size(); }
    const std::vector<Fprop>& Items() const { return m_items; }
    void Clear() {
        m_items.clear();
        m_index.clear();
    }

private:
    void reindex();
    std::vector<Fprop> m_items;
    std::map<std::string, std::size_t> m_index;
};

} // namespace capture::recipe
